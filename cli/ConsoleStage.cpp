#include "ConsoleStage.h"

#include "Interrupts.h"
#include "hostprog/CompletionWait.h"

#include <QEventLoop>

namespace vorix::cli {

ConsoleStage::ConsoleStage(ControllerCommands& commands, uint16_t storedVelocity, int storedResolution,
                           Interrupts* interrupts)
    : commands_(commands),
      storedVelocity_(storedVelocity),
      storedResolution_(storedResolution),
      interrupts_(interrupts)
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
    if (commands_.SendMove({x, y, z}))
        waitForCompletionByte(
            link, wait_, [this] { return busy_; }, false);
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
    if (!busy_)
        wakeWait();
}

bool ConsoleStage::closePending() const
{
    return interrupts_ && interrupts_->requested();
}

uint16_t ConsoleStage::storedVelocityWord() const
{
    return velocityWord(storedVelocity_, storedResolution_ == kResolutionHigh);
}

bool ConsoleStage::WaitForProgramEnd(const std::function<bool()>& stillRunning)
{
    return waitForCompletionByte(commands_.link(), wait_, stillRunning, true);
}

void ConsoleStage::wakeWait()
{
    if (wait_)
        wait_->quit();
}

StagePosition ConsoleStage::ReadPosition()
{
    position_ = commands_.ReadPosition();
    return position_;
}

void ConsoleStage::onInterrupt()
{
    if (halt_)
        halt_();
}

}  // namespace vorix::cli
