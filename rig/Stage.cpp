#include "Stage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorix {

Stage::Stage(ControllerCommands& commands, const QString& bookPath, QObject* parent)
    : QObject(parent), commands_(commands), book_(bookPath)
{
}

const StagePosition& Stage::readPosition()
{
    position_ = commands_.ReadPosition();
    lastRead_ = position_;
    lastReadUm_ = positionToUm(position_);
    positionKnown_ = true;
    emit positionRead(position_);
    return position_;
}

const StagePosition& Stage::knownPosition()
{
    if (!positionKnown_)
        readPosition();
    return position_;
}

void Stage::coordinatesMoved(const std::optional<StagePosition>& originShiftMicrosteps)
{
    positionKnown_ = false;
    pipetteLine_.reset();
    if (!originShiftMicrosteps)
        return;
    // Each stored position keeps naming the place on the stage it named, in the new coordinates (to the
    // nearest micrometre, as positions are stored).
    const StagePosition shift = *originShiftMicrosteps;
    auto axis = [](int32_t um, int32_t by) {
        const int64_t microsteps = int64_t{um} * kMicrostepsPerUm - by;
        const double value = std::round(double(microsteps) / kMicrostepsPerUm);
        return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    };
    for (UmPosition& slot : presets_)
        slot = {axis(slot.X, shift.X), axis(slot.Y, shift.Y), axis(slot.Z, shift.Z)};
    // The book's positions too, with the same rounding.
    bookShiftProblem_.clear();
    if (book_.book().isEmpty())
        return;
    bookShiftProblem_ = book_
                            .change([&shift](PositionBook& book) {
                                book.shiftOriginMicrosteps(shift);
                                return BookAnswer{};
                            })
                            .refusal;
    emit bookChanged();
}

MarkOutcome Stage::markHere(const QString& name, const QString& note)
{
    MarkOutcome outcome;
    if (const QString problem = name.trimmed().isEmpty() ? QString() : book_.book().nameProblem(name);
        !problem.isEmpty()) {
        outcome.refusal = problem;
        outcome.nameRefused = true;
        return outcome;
    }
    readPosition();
    const BookAnswer answer =
        book_.change([&](PositionBook& book) { return book.mark(lastReadUm_, name, note); });
    if (!answer.accepted()) {
        outcome.refusal = answer.refusal;
        return outcome;
    }
    outcome.entry = book_.book().entries().constLast();
    emit bookChanged();
    return outcome;
}

void Stage::setPlanRunning(bool running)
{
    planRunning_ = running;
    if (running)
        planStopRequested_ = false;
}

void Stage::wake()
{
    if (wake_)
        wake_();
}

MoveOutcome Stage::move(const StagePosition& targetMicrosteps, const MoveWait& wait, const MoveHooks& hooks)
{
    MoveOutcome outcome;
    moveInProgress_ = true;
    busy_ = true;
    if (hooks.beforeSend)
        hooks.beforeSend();

    // The wait sleeps on events: it ends when the completion byte arrives, when Stop or a Halt clears
    // the busy flag, or when the line vanishes (the position request below then meets the recovery).
    bool arrived = false;
    const ControllerCommands::RecoveryMark mark = commands_.recoveryMark();
    const bool sent = commands_.SendMove(targetMicrosteps);
    if (sent)
        arrived = wait([this] { return busy_; });
    lastMoveStopped_ = sent && !arrived;
    busy_ = false;
    if (hooks.afterWait)
        hooks.afterWait();

    if (commands_.moveRefused()) {
        // Outside the safe travel: nothing went out, and the stage is where it was last reported.
        dropAim();
        outcome.ending = MoveOutcome::Ending::Refused;
        outcome.refusal = commands_.moveRefusal();
        outcome.atUm = lastReadUm_;
        moveInProgress_ = false;
        return outcome;
    }
    link().pause(kSettleMs);
    readPosition();
    readPosition();
    outcome.atUm = lastReadUm_;
    if (arrived) {
        outcome.ending = MoveOutcome::Ending::Completed;
    } else if (commands_.recoveredSince(mark)) {
        // The line was lost before the move's end came (perhaps while its command went out): the recovery
        // has stopped the controller on the reopened port, and the read-back says where.
        lastMoveStopped_ = true;
        outcome.ending = MoveOutcome::Ending::CutShort;
    } else {
        outcome.ending = sent ? MoveOutcome::Ending::Stopped : MoveOutcome::Ending::NotSent;
    }
    moveInProgress_ = false;
    return outcome;
}

void Stage::stop()
{
    if (planRunning_)
        planStopRequested_ = true;
    busy_ = false;
    commands_.SendInterrupt();
    // Again: a recovery inside the interrupt's write may have run the event loop meanwhile.
    busy_ = false;
    wake();
}

}  // namespace vorix
