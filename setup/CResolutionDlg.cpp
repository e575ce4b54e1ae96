/*
 * Builds a dialog with two radio buttons, one per resolution, and keeps the host's resolution in
 * step with the choice. showEvent checks the button whose id matches the host's stored resolution
 * each time the program shows the dialog. accept stores the chosen resolution and refuses high
 * resolution while the host's velocity is above the high-resolution limit. Otherwise it updates
 * the resolution text, status pane 0 and the note bar, then sends the velocity again, encoded for
 * the new resolution.
 */
#include "CResolutionDlg.h"

#include "CVelocityDlg.h"
#include "SpeedHost.h"
#include "geometry/Units.h"
#include "prompt/Prompter.h"
#include "res/DialogButtons.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vorix {

CResolutionDlg::CResolutionDlg(SpeedHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_host(host), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Resolution"));
    auto* layout = new QHBoxLayout(this);

    // The choices show their captions as plain text.
    auto* box = new QGroupBox(QStringLiteral("Resolution"), this);
    auto* column = new QVBoxLayout(box);
    m_group = new QButtonGroup(this);
    const struct {
        int id;
        QString text;
        QString tip;
    } choices[] = {
        {kResolutionHigh, QStringLiteral("High - 0.04 µm"), QStringLiteral("Step Size = High Resolution")},
        {kResolutionLow, QStringLiteral("Low  - 0.20 µm"), QStringLiteral("Step Size = Low Resolution")},
    };
    for (const auto& choice : choices) {
        auto* radio = new QRadioButton(choice.text, box);
        radio->setObjectName(QString::number(choice.id));
        radio->setToolTip(choice.tip);
        // The group id is the resolution constant itself, so checkedId() in accept and id() in
        // showEvent compare directly with the host's stored value.
        m_group->addButton(radio, choice.id);
        column->addWidget(radio);
    }
    layout->addWidget(box);

    res::addOkCancelColumn(this, layout);
}

void CResolutionDlg::showEvent(QShowEvent* event)
{
    // A non-spontaneous show comes from the program rather than the window system, so restoring a
    // minimised window keeps the user's unconfirmed choice.
    if (!event->spontaneous()) {
        // An exclusive group won't uncheck its checked button, so exclusivity is dropped while
        // syncing; a stored value matching neither id leaves both buttons unchecked.
        m_group->setExclusive(false);
        for (QAbstractButton* radio : m_group->buttons())
            radio->setChecked(m_group->id(radio) == m_host.resolution());
        m_group->setExclusive(true);
    }
    QDialog::showEvent(event);
}

void CResolutionDlg::accept()
{
    // checkedId() is -1 when no button is checked, which the test below treats as "close without a
    // change".
    const int chosen = m_group->checkedId();
    if (chosen != kResolutionHigh && chosen != kResolutionLow) {
        QDialog::accept();
        return;
    }
    // The choice is stored before the velocity check; a refusal overwrites it with low, not the
    // previous value, and the dialog stays open.
    m_host.setResolution(chosen);
    const bool high = chosen == kResolutionHigh;
    if (high && m_host.velocity() > kHighResolutionVelocityMax) {
        m_prompter.showMessage(this, QString::fromLatin1(kCannotSetHighResolution), QStringLiteral("Warning"),
                               PromptIcon::Error, PromptButtons::Ok);
        m_host.setResolution(kResolutionLow);
        return;
    }
    // The word is built from the unchanged velocity with the new resolution flag, so the
    // controller gets the same speed under the new step size.
    const uint16_t word = velocityWord(m_host.velocity(), high);
    const QString text = high ? QStringLiteral("Res:   HIGH") : QStringLiteral("Res:   LOW");
    m_host.setResolutionText(text);
    m_host.setStatusPaneText(0, QLatin1Char('\t') + text);
    m_host.drawNote(QString::fromLatin1(kResolutionNote));
    m_host.SendVelocity(word);
    QDialog::accept();
}

}  // namespace vorix
