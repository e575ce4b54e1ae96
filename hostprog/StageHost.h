// What a run of a command list or of a stored program needs from whoever owns the stage: the stage
// window, or a command-line runner. A run knows the stage only through this.
#pragma once

#include "RunProgress.h"
#include "geometry/PlanPath.h"

#include <cstdint>
#include <functional>

namespace vorix {

class ControllerCommands;

class StageHost {
public:
    virtual ~StageHost() = default;

    // Moves to an absolute position in microsteps. Returns when the controller reports the move done
    // or when the busy flag is cleared (Stop, Halt); afterwards the position has been read back.
    virtual void MoveAndWait(int32_t x, int32_t y, int32_t z) = 0;
    // The last move ended without the controller's completion byte: Stop, a Halt, Ctrl+C, a bound
    // that ran out, or a lost line.
    virtual bool lastMoveStopped() const = 0;
    // The controller's commands (velocity, continue, the interrupt) and, through them, the link.
    virtual ControllerCommands& commands() = 0;
    // The velocity command with the stored velocity and resolution.
    virtual void SendStoredVelocity() = 0;
    // The stage is busy: a move is in progress (or a program run, or a continued pause).
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
    // The owner was asked to close while a run was on its stack: the run ends at its next step.
    virtual bool closePending() const = 0;
    // Applies the enable rules to the bars and repaints them (after every line of a run).
    virtual void refreshBars() = 0;

    // The stored velocity word: m_wVelocity, with bit 15 set when m_nResolution is high.
    virtual uint16_t storedVelocityWord() const = 0;
    // m_nSelectedProgram: the slot chosen for a stored-program run, -1 for none.
    virtual int selectedProgram() const = 0;
    virtual void setSelectedProgram(int slot) = 0;
    // Waits for the byte that ends a stored-program run, keeping the window alive and sleeping on
    // events. A read that a purge abandoned (Continue) is started again. Ends when the byte arrives
    // (true), when stillRunning() is false once the wait is woken (Halt), or when the line is gone.
    virtual bool WaitForProgramEnd(const std::function<bool()>& stillRunning) = 0;
    // Makes a wait under way look again at its condition and at its read.
    virtual void wakeWait() = 0;
    // Reads the position back, shows it and moves the marker there.
    virtual void ReadPositionAndMark() = 0;
    // Where the stage stood at the last position read, in microsteps (a run's estimate starts there).
    virtual StagePosition lastPosition() const { return {}; }
    // Where a command-list run stands, before each of its lines; a line of 0 when it has ended.
    virtual void runProgress(const RunProgress& progress) { Q_UNUSED(progress); }
    // The path of the command list a run window has in view or a run reads, for the owner's plan to
    // draw; an empty path when there is none any more.
    virtual void showRunList(const PlanPath& path) { Q_UNUSED(path); }
};

}  // namespace vorix
