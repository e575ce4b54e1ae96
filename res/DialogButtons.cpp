/*
 * Builds the OK and Cancel column beside a dialog's content. Both buttons are parented to the
 * dialog, stacked above a stretch so they stay at the top, and wired to accept() and reject(); the
 * caller gets both buttons back.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix::res {

OkCancel addOkCancelColumn(QDialog* dialog, QBoxLayout* layout, bool cancelIsDefault)
{
    auto* column = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("2"));
    (cancelIsDefault ? cancel : ok)->setDefault(true);
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addStretch();
    layout->addLayout(column);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel};
}

}  // namespace vorix::res
