// The stage as vorix-run owns it: the StageHost through which moves and runs reach the controller, and
// the CaptureHost through which the status request is made, when there is no window. Waits for the
// controller's completion byte sleep on the event loop; Ctrl+C runs the halt action of what is under
// way (a move, a run, a stored program), which ends the wait.
#pragma once

#include "hostprog/CaptureHost.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"

#include <QObject>
#include <functional>

class QEventLoop;

namespace vorix::cli {

class Interrupts;

class ConsoleStage final : public QObject, public StageHost, public CaptureHost {
    Q_OBJECT
public:
    // The stored velocity and resolution come from the settings file.
    ConsoleStage(ControllerCommands& commands, uint16_t storedVelocity, int storedResolution,
                 Interrupts* interrupts = nullptr);

    // Moves and waits as the stage window does: the move, the wait for its completion byte, 100 ms,
    // and two position requests. Nothing is sent once Ctrl+C has arrived.
    void MoveAndWait(int32_t x, int32_t y, int32_t z) override;
    ControllerCommands& commands() override { return commands_; }
    // The stored velocity alone, without the resolution bit, as the window sends it.
    void SendStoredVelocity() override;
    bool isBusy() const override { return busy_; }
    void setBusy(bool busy) override;
    // Ctrl+C has arrived: a run ends at its next step.
    bool closePending() const override;
    void refreshBars() override {}
    uint16_t storedVelocityWord() const override;
    int selectedProgram() const override { return selectedProgram_; }
    void setSelectedProgram(int slot) override { selectedProgram_ = slot; }
    bool WaitForProgramEnd(const std::function<bool()>& stillRunning) override;
    void wakeWait() override;
    void ReadPositionAndMark() override { ReadPosition(); }

    // CaptureHost
    StagePosition readPositionUm() override { return positionToUm(ReadPosition()); }
    uint16_t velocity() const override { return storedVelocity_; }
    int resolution() const override { return storedResolution_; }
    void assignPathFile(const QString&) override {}

    // The position request; the reply is kept as the position.
    StagePosition ReadPosition();
    StagePosition position() const { return position_; }  // microsteps, from the last request

    // What Ctrl+C does while something is under way (none: the work ends at its next step).
    void setHaltAction(std::function<void()> halt) { halt_ = std::move(halt); }

private:
    void onInterrupt();

    ControllerCommands& commands_;
    uint16_t storedVelocity_;
    int storedResolution_;
    Interrupts* interrupts_;
    std::function<void()> halt_;
    bool busy_ = false;
    int selectedProgram_ = -1;
    QEventLoop* wait_ = nullptr;
    StagePosition position_;
};

}  // namespace vorix::cli
