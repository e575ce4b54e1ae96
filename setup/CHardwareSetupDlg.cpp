#include "CHardwareSetupDlg.h"

#include "prompt/Prompter.h"
#include "link/ControllerCommands.h"
#include "link/Protocol.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix {

namespace {

QPushButton* addButtonGroup(QWidget* dialog, QBoxLayout* into, const QString& title, int id,
                            const QString& text, const QString& tip)
{
    auto* box = new QGroupBox(title, dialog);
    auto* column = new QVBoxLayout(box);
    auto* button = new QPushButton(text, box);
    button->setObjectName(QString::number(id));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    column->addWidget(button);
    into->addWidget(box);
    return button;
}

}  // namespace

CHardwareSetupDlg::CHardwareSetupDlg(ControllerCommands& commands, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_commands(commands), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("  Hardware Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    QPushButton* reset = addButtonGroup(this, groups, QStringLiteral("Controller"), 1031,
                                        QStringLiteral("Reset"), QStringLiteral("Reset Controller"));
    QPushButton* origin = addButtonGroup(this, groups, QStringLiteral("Origin"), 1032, QStringLiteral("Set"),
                                         QStringLiteral("Set Origin to Current Position"));
    layout->addLayout(groups);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* caution = new QLabel(QStringLiteral("Consult Manual Before Changing Origin"), frame);
    caution->setObjectName(QStringLiteral("1068"));
    caution->setAlignment(Qt::AlignCenter);
    caution->setAutoFillBackground(true);
    QPalette colours = caution->palette();
    colours.setColor(QPalette::WindowText, QColor(128, 0, 0));
    colours.setColor(QPalette::Window, QColor(192, 192, 192));
    caution->setPalette(colours);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(caution);
    layout->addWidget(frame);

    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("2"));
    exit->setDefault(true);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(exit);
    layout->addLayout(exitRow);

    connect(reset, &QPushButton::clicked, this, &CHardwareSetupDlg::OnReset);
    connect(origin, &QPushButton::clicked, this, &CHardwareSetupDlg::OnSetOrigin);
    connect(exit, &QPushButton::clicked, this, &CHardwareSetupDlg::reject);
}

bool CHardwareSetupDlg::ask(const char* question)
{
    return m_prompter.showMessage(this, QString::fromLatin1(question),
                                  QString::fromLatin1(kHardwareSetupCaption), PromptIcon::Question,
                                  PromptButtons::YesNo)
           == PromptAnswer::Yes;
}

void CHardwareSetupDlg::OnReset()
{
    if (ask(kAskReset))
        m_commands.SendAndSettle(protocol::reset());
}

void CHardwareSetupDlg::OnSetOrigin()
{
    if (ask(kAskSetOrigin))
        m_commands.SendAndSettle(protocol::setOrigin());
}

}  // namespace vorix
