// The stage as vorix-run owns it: the StageHost through which moves and runs reach the controller, and
// the CaptureHost through which the status request is made, when there is no window. Waits for the
// controller's completion byte sleep on the event loop; Ctrl+C runs the halt action of what is under
// way (a move, a run, a stored program), which ends the wait. Every wait has a bound: a move that has
// not ended long after it should have, or a program run past --timeout, is halted the same way.
#pragma once

#include "hostprog/CaptureHost.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "rig/Stage.h"
#include "runtime/TerminationSignals.h"

#include <QObject>
#include <functional>
#include <memory>

class QEventLoop;
class QTimer;

namespace vorix {
class Prompter;
}

namespace vorix::cli {

// How long a move from one position to another (microsteps) may take at a velocity before it is taken
// for one that did not end.
double moveBoundSeconds(const StagePosition& fromMicrosteps, const StagePosition& toMicrosteps,
                        int velocityUmPerS);

class ConsoleStage final : public QObject, public StageHost, public CaptureHost {
    Q_OBJECT
public:
    // The stored velocity and resolution come from the settings file; `prompter` tells a refused move.
    ConsoleStage(ControllerCommands& commands, Prompter& prompter, uint16_t storedVelocity,
                 int storedResolution, TerminationSignals* interrupts = nullptr);

    // The stage beneath: the position it believes and the move itself.
    Stage& stage() { return stage_; }

    // Moves and waits as the stage window does (Stage::move), its wait bounded; a refusal is told.
    // Nothing is sent once Ctrl+C has arrived.
    void MoveAndWait(int32_t x, int32_t y, int32_t z) override;
    bool lastMoveStopped() const override { return stage_.lastMoveStopped(); }
    ControllerCommands& commands() override { return commands_; }
    // The stored velocity alone, without the resolution bit, as the window sends it.
    void SendStoredVelocity() override;
    bool isBusy() const override { return stage_.busy(); }
    void setBusy(bool busy) override;
    // Ctrl+C has arrived: a run ends at its next step.
    bool closePending() const override;
    void refreshBars() override;
    uint16_t storedVelocityWord() const override;
    int selectedProgram() const override { return selectedProgram_; }
    void setSelectedProgram(int slot) override { selectedProgram_ = slot; }
    bool WaitForProgramEnd(const std::function<bool()>& stillRunning) override;
    void wakeWait() override;
    void ReadPositionAndMark() override { ReadPosition(); }

    // CaptureHost
    UmPosition readPositionUm() override { return positionToUm(ReadPosition()); }
    uint16_t velocity() const override { return storedVelocity_; }
    int resolution() const override { return storedResolution_; }
    void assignPathFile(const QString&) override {}

    // The position request; the reply is kept as the position.
    StagePosition ReadPosition() { return stage_.readPosition(); }
    StagePosition position() const { return stage_.position(); }  // microsteps, from the last request

    // What Ctrl+C does while something is under way (none: the work ends at its next step).
    void setHaltAction(std::function<void()> halt) { halt_ = std::move(halt); }

    // The bound of each move's wait: a fixed number of seconds (--timeout), or else reckoned from the
    // distance at `slowestVelocity` um/s (the slowest velocity the move can run at).
    void setMoveBound(double fixedSeconds, int slowestVelocity);
    // The bound of a stored program's wait; 0: none.
    void setProgramBound(double seconds) { programBoundSeconds_ = seconds; }
    // A wait outlived its bound and the work was halted.
    bool timedOut() const { return timedOut_; }
    double lastBoundSeconds() const { return lastBoundSeconds_; }

    // From here on a second Ctrl+C writes the interrupt to the line before the process ends: a move or
    // a run has started.
    void armStop();

    // Called after each line of a run (the bars refresh), and after each pass (the stored velocity).
    void setRunObservers(std::function<void()> lineDone, std::function<void()> passDone);

private:
    void onInterrupt();
    // Runs the halt action when the wait outlives `seconds`; the timer ends with the returned object.
    std::unique_ptr<QTimer> boundWait(double seconds);

    ControllerCommands& commands_;
    Prompter& prompter_;
    Stage stage_;
    uint16_t storedVelocity_;
    int storedResolution_;
    TerminationSignals* interrupts_;
    std::function<void()> halt_;
    int selectedProgram_ = -1;
    QEventLoop* wait_ = nullptr;
    double fixedMoveSeconds_ = 0;
    int slowestVelocity_ = 1;
    double programBoundSeconds_ = 0;
    bool timedOut_ = false;
    double lastBoundSeconds_ = 0;
    std::function<void()> lineDone_;
    std::function<void()> passDone_;
};

}  // namespace vorix::cli
