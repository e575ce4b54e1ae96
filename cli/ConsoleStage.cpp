#include "ConsoleStage.h"

#include "Interrupts.h"

#include <QEventLoop>

namespace vorix::cli {

ConsoleStage::ConsoleStage(ControllerCommands& commands, uint16_t storedVelocity, Interrupts* interrupts)
    : commands_(commands), storedVelocity_(storedVelocity), interrupts_(interrupts), halt_([this] { Halt(); })
{
    if (interrupts_)
        connect(interrupts_, &Interrupts::interruptRequested, this, &ConsoleStage::onInterrupt);
}

void ConsoleStage::MoveAndWait(int32_t x, int32_t y, int32_t z)
{
    if (closePending())
        return;
    ControllerLink& link = commands_.link();
    busy_ = true;
    if (commands_.Check(link.WriteBytes(protocol::move({x, y, z})))) {
        QEventLoop loop;
        moveLoop_ = &loop;
        const auto arrived = connect(&link, &ControllerLink::completionArrived, &loop, [this, &loop] {
            busy_ = false;
            loop.quit();
        });
        const auto lost = connect(&link, &ControllerLink::lineLost, &loop, &QEventLoop::quit);
        link.startCompletionRead();
        // A Ctrl+C that came while the move went out is taken up here, before the wait.
        if (closePending())
            onInterrupt();
        while (busy_ && link.completionPending() && !link.lineGone())
            loop.exec();
        disconnect(arrived);
        disconnect(lost);
        moveLoop_ = nullptr;
    }
    busy_ = false;
    link.pause(kSettleMs);
    ReadPosition();
    ReadPosition();
}

void ConsoleStage::SendStoredVelocity()
{
    commands_.SendVelocity(storedVelocity_);
}

void ConsoleStage::setBusy(bool busy)
{
    busy_ = busy;
    if (!busy_ && moveLoop_)
        moveLoop_->quit();
}

bool ConsoleStage::closePending() const
{
    return interrupts_ && interrupts_->requested();
}

StagePosition ConsoleStage::ReadPosition()
{
    position_ = commands_.ReadPosition();
    return position_;
}

void ConsoleStage::Halt()
{
    if (!busy_)
        return;
    ControllerLink& link = commands_.link();
    commands_.SendVelocity(1);
    if (commands_.Check(link.WriteBytes(protocol::continueCommand())))
        link.purgeAll();
    setBusy(false);
    commands_.SendInterrupt();
    setBusy(false);
}

void ConsoleStage::onInterrupt()
{
    if (busy_ && halt_)
        halt_();
}

}  // namespace vorix::cli
