/*
 * Builds a port radio group and a baud radio group, and fills both from the shared LinkSettings
 * whenever the program shows the dialog. On OK it writes the checked ids, with their port and baud
 * texts and the mode text built from the baud, back into those settings. When the dialog was not
 * opened for recovery and a ControllerCommands exists, OK also reopens the port if its radio
 * changed, then applies the mode to the link. Cancel during recovery ends the process.
 */
#include "CCommSetupDlg.h"

#include "link/ControllerCommands.h"
#include "link/ProcessExit.h"
#include "prompt/Prompter.h"
#include "res/DialogButtons.h"
#include "settings/LinkSettings.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace vorix {

namespace {

// A group box of radio buttons, one per (id, text), in a button group keyed by the ids.
QButtonGroup* addRadioGroup(QWidget* dialog, QBoxLayout* into, const QString& title,
                            std::initializer_list<std::pair<int, const char*>> radios)
{
    auto* box = new QGroupBox(title, dialog);
    auto* column = new QVBoxLayout(box);
    // QButtonGroup is not a widget, so it is parented to the dialog to share its lifetime. Each id
    // also becomes the radio's object name, for example "1023" for Com 1.
    auto* group = new QButtonGroup(dialog);
    for (const auto& [id, text] : radios) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), box);
        radio->setObjectName(QString::number(id));
        group->addButton(radio, id);
        column->addWidget(radio);
    }
    into->addWidget(box);
    return group;
}

// Checks the radio with the id; an id the group does not hold leaves the group without a choice.
void selectRadio(QButtonGroup* group, int id)
{
    if (QAbstractButton* radio = group->button(id)) {
        radio->setChecked(true);
        return;
    }
    // An exclusive group does not let its last checked button be unchecked, so exclusivity is
    // lifted while every radio is cleared and restored afterwards.
    group->setExclusive(false);
    for (QAbstractButton* radio : group->buttons())
        radio->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

CCommSetupDlg::CCommSetupDlg(LinkSettings& settings, ControllerCommands* commands, Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent), m_settings(settings), m_commands(commands), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("  Setup Communications"));
    auto* layout = new QHBoxLayout(this);
    m_portGroup = addRadioGroup(this, layout, QStringLiteral("Serial Port"),
                                {{1023, "Com 1"}, {1024, "Com 2"}, {1025, "Com 3"}, {1026, "Com 4"}});
    m_baudGroup = addRadioGroup(this, layout, QStringLiteral("Baud Rate"),
                                {{1027, "2400"}, {1028, "4800"}, {1029, "9600"}, {1030, "19200"}});

    res::addOkCancelColumn(this, layout);
    initControls();
}

void CCommSetupDlg::showEvent(QShowEvent* event)
{
    // Only shows that the program asks for reload the settings, so a window coming back from the
    // window system keeps the user's unconfirmed choice.
    if (!event->spontaneous())
        initControls();
    QDialog::showEvent(event);
}

void CCommSetupDlg::initControls()
{
    selectRadio(m_portGroup, m_settings.m_nPortRadio);
    selectRadio(m_baudGroup, m_settings.m_nBaudRadio);
}

void CCommSetupDlg::accept()
{
    const int oldPortRadio = m_settings.m_nPortRadio;
    // checkedId() is -1 when nothing is checked, which is stored as 0. The port text is replaced
    // only when portNameForRadio gives a non-empty name for the id.
    m_settings.m_nPortRadio = std::max(m_portGroup->checkedId(), 0);
    if (const QString port = portNameForRadio(m_settings.m_nPortRadio); !port.isEmpty())
        m_settings.m_strPort = port;
    m_settings.m_nBaudRadio = std::max(m_baudGroup->checkedId(), 0);
    if (const QString baud = baudTextForRadio(m_settings.m_nBaudRadio); !baud.isEmpty())
        m_settings.m_strBaud = baud;
    // The mode text is rebuilt from the baud on every OK, even when only the port radio changed.
    m_settings.m_strSettings = modeStringForBaud(m_settings.m_strBaud);

    // During recovery, or before any link exists, only the settings change and the port is left
    // untouched.
    if (!m_settings.m_bRecoveryOpen && m_commands) {
        if (m_settings.m_nPortRadio != oldPortRadio) {
            m_commands->link().close();
            m_commands->OpenPort();  // a port that cannot be opened is told and ends the program
        }
        // The mode is applied after any reopen, so a freshly opened port also runs at the chosen
        // baud. A failure only warns, and the dialog still closes as accepted.
        if (m_commands->link().applyMode(m_settings.m_strSettings) != ControllerLink::OpenResult::Ok)
            m_prompter.showMessage(nullptr, QString::fromLatin1(kCannotSetPort),
                                   QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                   PromptButtons::Ok);
    }
    QDialog::accept();
}

void CCommSetupDlg::reject()
{
    // Without a choice there is no link to go on with.
    if (m_settings.m_bRecoveryOpen)
        exitProcess(-1);
    QDialog::reject();
}

}  // namespace vorix
