/*
 * Shows one line edit for the stage velocity, filled from the host whenever the program shows the
 * dialog. On OK, checkVelocityEntry parses the text against the host's current resolution. A
 * rejected entry raises a warning and keeps the dialog open with the text selected. An accepted
 * entry goes to status pane 1 and the host, and is sent to the controller as a velocity word
 * carrying the resolution flag.
 */
#include "CVelocityDlg.h"

#include "SpeedHost.h"
#include "geometry/Units.h"
#include "prompt/Prompter.h"
#include "res/DialogButtons.h"
#include "res/Resources.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vorix {

CVelocityDlg::CVelocityDlg(SpeedHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_host(host), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("   Velocity"));
    auto* layout = new QHBoxLayout(this);

    auto* box = new QGroupBox(QStringLiteral("Velocity"), this);
    auto* row = new QHBoxLayout(box);
    m_edit = new QLineEdit(box);
    m_edit->setObjectName(QStringLiteral("1022"));
    row->addWidget(m_edit);
    row->addWidget(new QLabel(QStringLiteral("µm/sec"), box));
    layout->addWidget(box);

    res::addOkCancelColumn(this, layout, /*cancelIsDefault: Enter leaves the velocity as it was*/ true);
}

void CVelocityDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // Refilled on every programmatic show, so text left from a cancelled edit never survives
        // to the next opening.
        m_edit->setText(QString::number(m_host.velocity()));
        m_edit->setFocus();
    }
    QDialog::showEvent(event);
}

void CVelocityDlg::refuse(const char* text, const char* caption)
{
    m_prompter.showMessage(this, QString::fromLatin1(text), QString::fromLatin1(caption), PromptIcon::Warning,
                           PromptButtons::Ok);
    // Focus returns to the edit with everything selected, so the user can type a replacement
    // straight away after dismissing the message.
    m_edit->setFocus();
    m_edit->selectAll();
}

void CVelocityDlg::accept()
{
    const int resolution = m_host.resolution();
    const VelocityCheck check = checkVelocityEntry(m_edit->text(), resolution);
    switch (check.result) {
        case VelocityEntry::NotInteger:
            // Returning without calling QDialog::accept keeps the dialog open for another try.
            return refuse(kEnterInteger, res::kAppTitle);
        case VelocityEntry::OutOfRange:
            return refuse(kEnterVelocityInRange, res::kAppTitle);
        case VelocityEntry::TooFastForHighResolution:
            return refuse(kVelocityTooFastForHigh, "Warning");
        case VelocityEntry::Accepted:
            break;
    }
    // The parsed value check.velocity is shown rather than the raw text, so input such as
    // surrounding spaces, if the check accepts them, never reaches the pane.
    m_host.setStatusPaneText(1, QLatin1Char('\t') + m_host.velocityLabel() + QString::number(check.velocity));
    m_host.setVelocity(check.velocity);
    // The high flag comes from the resolution read when OK was pressed, the same one the entry was
    // checked against.
    m_host.SendVelocity(velocityWord(check.velocity, resolution == kResolutionHigh));
    QDialog::accept();
}

}  // namespace vorix
