// The hardware dialog: reset the controller, or make the stage's current position its origin.
// Both ask first; neither reads a reply nor refreshes anything, and the dialog stays open until Exit.
// With a safe travel kept on disk, Set Origin moves the box with the coordinates, so it fences the same
// place on the stage: the position is read first, the box is written in the new coordinates, and the
// user is told where it now lies.
#pragma once

#include "geometry/Units.h"
#include "prompt/Prompter.h"

#include <QDialog>
#include <optional>

namespace vorix {

class ControllerCommands;

inline const char* const kHardwareSetupCaption = "Hardware Setup";
inline const char* const kAskReset = "Do You Want to Reset the Controller?";
inline const char* const kAskSetOrigin = "Set Origin to the Current Position?";

class CHardwareSetupDlg : public QDialog {
    Q_OBJECT
public:
    CHardwareSetupDlg(ControllerCommands& commands, Prompter& prompter, QWidget* parent = nullptr);

    // Set Origin moved the safe travel: the coordinates the window shows are those before the origin.
    bool safeTravelMoved() const { return m_bSafeTravelMoved; }
    // Reset or Set Origin was sent: the controller's coordinates may no longer be those the window shows.
    bool coordinatesChanged() const { return m_bCoordinatesChanged; }
    // How far the origin moved, in microsteps of the old coordinates (summed over each Set Origin),
    // when every origin that was sent is known; nothing otherwise.
    std::optional<StagePosition> originShift() const { return m_originShift; }

public slots:
    void OnReset();      // button 1031
    void OnSetOrigin();  // button 1032

private:
    bool ask(const char* question);
    void tell(const QString& text, PromptIcon icon);
    // An origin at `origin` (old coordinates) was sent; `known`: it surely went out as read.
    void originSent(const StagePosition& origin, bool known);

    ControllerCommands& m_commands;
    Prompter& m_prompter;
    bool m_bSafeTravelMoved = false;
    bool m_bCoordinatesChanged = false;
    std::optional<StagePosition> m_originShift;
    bool m_bOriginShiftLost = false;  // an origin was sent whose place could not be read
};

}  // namespace vorix
