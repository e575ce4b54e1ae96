// The stage as vorix-run owns it: the StageHost through which moves and runs reach the controller
// when there is no window. A move waits for the controller's completion byte on the event loop
// (sleeping, not polling); Ctrl+C during a move runs the halt action, which clears the busy flag and so
// ends the wait.
#pragma once

#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"

#include <QObject>
#include <functional>

class QEventLoop;

namespace vorix::cli {

class Interrupts;

class ConsoleStage final : public QObject, public StageHost {
    Q_OBJECT
public:
    ConsoleStage(ControllerCommands& commands, uint16_t storedVelocity, Interrupts* interrupts = nullptr);

    // Moves and waits as the stage window does: the move, the wait for its completion byte, 100 ms,
    // and two position requests. Nothing is sent once Ctrl+C has arrived.
    void MoveAndWait(int32_t x, int32_t y, int32_t z) override;
    ControllerCommands& commands() override { return commands_; }
    void SendStoredVelocity() override;
    bool isBusy() const override { return busy_; }
    void setBusy(bool busy) override;
    // Ctrl+C has arrived: a run ends at its next step.
    bool closePending() const override;
    void refreshBars() override {}

    // The position request; the reply is kept as the position.
    StagePosition ReadPosition();
    StagePosition position() const { return position_; }  // microsteps, from the last request

    // What Ctrl+C does while the busy flag is set; by default the halt sequence of a host run.
    void setHaltAction(std::function<void()> halt) { halt_ = std::move(halt); }
    // The halt sequence of a host run: velocity 1, 'e' CR and a full purge, the busy flag cleared,
    // then the interrupt 0x03 CR.
    void Halt();

private:
    void onInterrupt();

    ControllerCommands& commands_;
    uint16_t storedVelocity_;
    Interrupts* interrupts_;
    std::function<void()> halt_;
    bool busy_ = false;
    QEventLoop* moveLoop_ = nullptr;
    StagePosition position_;
};

}  // namespace vorix::cli
