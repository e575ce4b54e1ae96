/*
 * Carries out moves and stored-program runs for vorix-run without a window, as the StageHost and
 * CaptureHost the rest of the program drives. Each wait for the controller's completion byte first
 * arms the stop bytes for a second Ctrl+C, then starts a single-shot timer whose timeout marks
 * timedOut_ and runs the halt action. Ctrl+C runs the same halt action through onInterrupt. Once a
 * timeout has happened, every later MoveAndWait sends nothing and reports the move as stopped.
 */
#include "ConsoleStage.h"

#include "hostprog/CompletionWait.h"
#include "prompt/Prompter.h"
#include "runtime/TerminationSignals.h"

#include "link/Protocol.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorix::cli {

ConsoleStage::ConsoleStage(ControllerCommands& commands, Prompter& prompter, uint16_t storedVelocity,
                           int storedResolution, TerminationSignals* interrupts)
    : commands_(commands),
      prompter_(prompter),
      stage_(commands),
      storedVelocity_(storedVelocity),
      storedResolution_(storedResolution),
      interrupts_(interrupts)
{
    // With no TerminationSignals, Ctrl+C has no hook here, and only the bound timers can end a
    // wait.
    if (interrupts_)
        connect(interrupts_, &TerminationSignals::terminationRequested, this, &ConsoleStage::onInterrupt);
    // A vanished line closes the port: its number may be taken by the next file opened.
    connect(&commands_.link(), &ControllerLink::lineLost, this, [] { TerminationSignals::disarmStop(); });
    // The stage calls wakeWait when it leaves a wait, which quits whatever loop is running.
    stage_.setWake([this] { wakeWait(); });
}

namespace {

// A move is given this many times the time it should take at the slowest velocity, plus the seconds
// below for starting, stopping and the controller's own pauses.
constexpr double kMoveBoundFactor = 3.0;
constexpr double kMoveBoundExtraSeconds = 10.0;

}  // namespace

double moveBoundSeconds(const StagePosition& fromMicrosteps, const StagePosition& toMicrosteps,
                        int velocityUmPerS)
{
    // The axes are taken one after the other: a controller that moves them together is only quicker.
    const double microsteps = std::abs(double(toMicrosteps.X) - fromMicrosteps.X) +
                              std::abs(double(toMicrosteps.Y) - fromMicrosteps.Y) +
                              std::abs(double(toMicrosteps.Z) - fromMicrosteps.Z);
    // The velocity is floored at 1 to avoid dividing by zero. For example, 500 um on X at 100 um/s
    // is 5 s, so the bound is 3 × 5 + 10 = 25 s.
    const double seconds = microsteps / kMicrostepsPerUm / std::max(1, velocityUmPerS);
    return kMoveBoundFactor * seconds + kMoveBoundExtraSeconds;
}

void ConsoleStage::setMoveBound(double fixedSeconds, int slowestVelocity)
{
    fixedMoveSeconds_ = fixedSeconds;
    // A fixed bound above 0 replaces the distance-based estimate in MoveAndWait; the slowest
    // velocity gets the same floor of 1 as moveBoundSeconds.
    slowestVelocity_ = std::max(1, slowestVelocity);
}

void ConsoleStage::armStop()
{
    // Static, so the buffer whose pointer TerminationSignals keeps stays valid for the life of the
    // process.
    static const QByteArray stop = protocol::interrupt();
    TerminationSignals::armStop(commands_.link().nativeHandle(), stop.constData(),
                                static_cast<int>(stop.size()));
}

void ConsoleStage::setRunObservers(std::function<void()> lineDone, std::function<void()> passDone)
{
    lineDone_ = std::move(lineDone);
    passDone_ = std::move(passDone);
}

std::unique_ptr<QTimer> ConsoleStage::boundWait(double seconds)
{
    lastBoundSeconds_ = seconds;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::CoarseTimer);
    // On timeout with no halt action, clearing busy wakes the wait through setBusy instead.
    connect(timer.get(), &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (halt_)
            halt_();
        else
            setBusy(false);
    });
    // Seconds become whole milliseconds, so a 25 s bound starts a 25000 ms timer.
    timer->start(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    return timer;
}

void ConsoleStage::MoveAndWait(int32_t x, int32_t y, int32_t z)
{
    // The flag is cleared first, so a stale stop from the last move is not reported for this one.
    stage_.setLastMoveStopped(false);
    // timedOut_ is never cleared here, so after one timed-out wait every later move is skipped.
    if (closePending() || timedOut_) {
        stage_.setLastMoveStopped(true);
        return;
    }
    armStop();
    const StagePosition target{x, y, z};
    // The distance estimate starts from the last position the stage was told, not a fresh reading.
    const double bound = fixedMoveSeconds_ > 0
                             ? fixedMoveSeconds_
                             : moveBoundSeconds(stage_.position(), target, slowestVelocity_);
    const MoveOutcome outcome = stage_.move(target, [this, bound](const std::function<bool()>& keepWaiting) {
        // The timer lives only as long as this lambda, so the bound covers this move's wait and no
        // more.
        const std::unique_ptr<QTimer> limit = boundWait(bound);
        return waitForCompletionByte(commands_.link(), wait_, keepWaiting, false);
    });
    // A target outside the safe travel was refused before anything went out: nothing to wait for.
    if (outcome.refused())
        prompter_.showMessage(nullptr, outcome.refusal, QString::fromLatin1(kWarningCaption),
                              PromptIcon::Warning, PromptButtons::Ok);
}

void ConsoleStage::SendStoredVelocity()
{
    // Sent at the end of each pass of a run, followed by the pass observer.
    commands_.SendVelocity(storedVelocity_);
    if (passDone_)
        passDone_();
}

void ConsoleStage::refreshBars()
{
    if (lineDone_)
        lineDone_();
}

void ConsoleStage::setBusy(bool busy)
{
    stage_.setBusy(busy);
    if (!busy)
        wakeWait();
}

bool ConsoleStage::closePending() const
{
    return interrupts_ && interrupts_->requested();
}

uint16_t ConsoleStage::storedVelocityWord() const
{
    // Folds the resolution into the velocity word, unlike SendStoredVelocity, which sends the
    // velocity alone.
    return velocityWord(storedVelocity_, storedResolution_ == kResolutionHigh);
}

bool ConsoleStage::WaitForProgramEnd(const std::function<bool()>& stillRunning)
{
    armStop();
    std::unique_ptr<QTimer> limit;
    // Without a program bound, the program's wait ends only on completion or through halt.
    if (programBoundSeconds_ > 0)
        limit = boundWait(programBoundSeconds_);
    return waitForCompletionByte(commands_.link(), wait_, stillRunning, true);
}

void ConsoleStage::wakeWait()
{
    // A null check, since no wait may be running when the stage or a timeout calls this.
    if (wait_)
        wait_->quit();
}

void ConsoleStage::onInterrupt()
{
    // With no halt action, Ctrl+C only sets the flag that closePending reports, and the work stops
    // at its next step.
    if (halt_)
        halt_();
}

}  // namespace vorix::cli
