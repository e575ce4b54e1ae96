// What a run of a command list or of a stored program needs from whoever owns the stage: the stage
// window, or a command-line runner. A run knows the stage only through this.
#pragma once

#include <cstdint>

namespace vorix {

class ControllerCommands;

class StageHost {
public:
    virtual ~StageHost() = default;

    // Moves to an absolute position in microsteps. Returns when the controller reports the move done
    // or when the busy flag is cleared (Stop, Halt); afterwards the position has been read back.
    virtual void MoveAndWait(int32_t x, int32_t y, int32_t z) = 0;
    // The controller's commands (velocity, continue, the interrupt) and, through them, the link.
    virtual ControllerCommands& commands() = 0;
    // The velocity command with the stored velocity and resolution.
    virtual void SendStoredVelocity() = 0;
    // m_bBusy: a move is in progress (or a program run, or a continued pause).
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
    // The owner was asked to close while a run was on its stack: the run ends at its next step.
    virtual bool closePending() const = 0;
    // Applies the enable rules to the bars and repaints them (after every line of a run).
    virtual void refreshBars() = 0;
};

}  // namespace vorix
