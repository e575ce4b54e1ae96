// The hardware dialog: reset the controller, or make the stage's current position its origin.
// Both ask first; neither reads a reply nor refreshes anything, and the dialog stays open until Exit.
#pragma once

#include <QDialog>

namespace vorix {

class ControllerCommands;
class Prompter;

inline const char* const kHardwareSetupCaption = "Hardware Setup";
inline const char* const kAskReset = "Do You Want to Reset the Controller?";
inline const char* const kAskSetOrigin = "Set Origin to the Current Position?";

class CHardwareSetupDlg : public QDialog {
    Q_OBJECT
public:
    CHardwareSetupDlg(ControllerCommands& commands, Prompter& prompter, QWidget* parent = nullptr);

public slots:
    void OnReset();      // button 1031
    void OnSetOrigin();  // button 1032

private:
    bool ask(const char* question);

    ControllerCommands& m_commands;
    Prompter& m_prompter;
};

}  // namespace vorix
