// The communications dialog: which serial port the controller is on and at what baud rate.
// Opened from the menu it applies the choice to the open link at once (reopening it when the port
// changed). Opened for start-up or to recover a lost link (m_bRecoveryOpen set) it only records the
// choice, which the caller then opens, and its Cancel ends the program.
#pragma once

#include <QDialog>

class QButtonGroup;
class QPushButton;

namespace vorix {

struct LinkSettings;
class ControllerCommands;
class Prompter;

class CCommSetupDlg : public QDialog {
    Q_OBJECT
public:
    // commands may be null while no port is open yet (start-up); the port is then left alone.
    CCommSetupDlg(LinkSettings& settings, ControllerCommands* commands, Prompter& prompter,
                  QWidget* parent = nullptr);

    QButtonGroup* portGroup() const { return m_portGroup; }
    QButtonGroup* baudGroup() const { return m_baudGroup; }

public slots:
    void accept() override;  // OK
    void reject() override;  // Cancel, Esc, the close box

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initControls();

    LinkSettings& m_settings;
    ControllerCommands* m_commands;
    Prompter& m_prompter;
    QButtonGroup* m_portGroup = nullptr;
    QButtonGroup* m_baudGroup = nullptr;
};

}  // namespace vorix
