// A push button of the command-list windows: its control id as object name, and the text a person
// reads on it as its accessible name.
#pragma once

#include <QBoxLayout>
#include <QPushButton>

namespace vorix {

inline QPushButton* addNamedButton(QWidget* owner, QBoxLayout* into, int id, const QString& text)
{
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QString::number(id));
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    into->addWidget(button);
    return button;
}

}  // namespace vorix
