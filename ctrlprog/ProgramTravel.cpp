/*
 * Checks a stored program's steps against the safe travel before a run, walking them in order from
 * where the stage stands as the run starts. Each moving step gets a target on every axis: its
 * fields as given in an Absolute run, or added to the previous target in a Relative run. The
 * target is checked against the 32-bit range, then passed with the previous position to the guard.
 * The first refusal gives the step number and its sentence. The other two methods only word
 * refusals.
 */
#include "ProgramTravel.h"

#include <QDir>

namespace vorix {

namespace {

const char kAxisNames[3] = {'X', 'Y', 'Z'};

// Beyond the 32 bits of a target the controller's own count wraps: no such step is safe.
bool fits(int64_t microsteps)
{
    // Callers work in 64 bits, so a relative sum past INT32_MAX shows up here instead of wrapping
    // first.
    return microsteps >= INT32_MIN && microsteps <= INT32_MAX;
}

}  // namespace

std::optional<ProgramTravelFinding> ProgramTravel::firstStepLeaving(
    const std::vector<protocol::ProgramStep>& steps, bool relative,
    const StagePosition& startMicrosteps) const
{
    // A damaged limits file refuses with step 0, which names no step, before the enabled flag is
    // even looked at.
    if (guard_.damaged())
        return ProgramTravelFinding{0, damagedFile()};
    if (!guard_.travel().enabled)
        return std::nullopt;
    // 64-bit running position. In a Relative run each target becomes the next standing: a standing
    // X of 1000 and a field of 500 give 1500, and the next step adds to 1500.
    int64_t standing[3] = {startMicrosteps.X, startMicrosteps.Y, startMicrosteps.Z};
    for (size_t index = 0; index < steps.size(); ++index) {
        const protocol::ProgramStep& step = steps[index];
        // Skipped before the standing is updated, so a relative step after a pause adds to the
        // position from before the pause.
        if (step.velocityWord == 0)
            continue;  // a pause step holds the stage where it is
        const int64_t fields[3] = {step.X, step.Y, step.Z};
        int64_t target[3] = {};
        for (int axis = 0; axis < 3; ++axis)
            target[axis] = relative ? standing[axis] + fields[axis] : fields[axis];
        // Numbered from 1 for the user; 0 is kept for the damaged-file refusal.
        const int number = static_cast<int>(index) + 1;
        if (!fits(target[0]) || !fits(target[1]) || !fits(target[2]))
            return ProgramTravelFinding{
                number, QStringLiteral("Step %1 of program %2 goes beyond the controller's count of "
                                       "microsteps, so the program was not started.")
                            .arg(number)
                            .arg(slot_)};
        // Each target passed fits() above, and the standing is either the start or an earlier
        // target, so these casts keep their values.
        const StagePosition to{static_cast<int32_t>(target[0]), static_cast<int32_t>(target[1]),
                               static_cast<int32_t>(target[2])};
        const StagePosition from{static_cast<int32_t>(standing[0]), static_cast<int32_t>(standing[1]),
                                 static_cast<int32_t>(standing[2])};
        // The guard alone decides the refusal; the loop below only finds which axis to name and
        // how far past it goes.
        if (guard_.outside(to, from)) {
            // The first axis that leaves, and how far past its nearer bound the step takes it.
            for (int axis = 0; axis < 3; ++axis) {
                const AxisRange& range = guard_.travel().axes[static_cast<size_t>(axis)];
                const int64_t low = int64_t{range.minUm} * kMicrostepsPerUm;
                const int64_t high = int64_t{range.maxUm} * kMicrostepsPerUm;
                const int64_t at = standing[axis];
                // Positive only when the target lies past its nearer bound. With high H, a target
                // of H+30 gives 30; a target inside the bounds gives 0 or less.
                const int64_t beyond = target[axis] < low ? low - target[axis] : target[axis] - high;
                // The rule of a move: inside, staying put, or coming closer without passing the box.
                if (beyond <= 0 || target[axis] == at ||
                    (at < low && target[axis] > at && target[axis] < low) ||
                    (at > high && target[axis] < at && target[axis] > high))
                    continue;
                // With the decimals the values need: a step a fraction of a micrometre past is named so.
                return ProgramTravelFinding{
                    number, QStringLiteral("Step %1 of program %2 would take %3 to %4 \u00b5m, %5 \u00b5m "
                                           "past the safe travel (%6 to %7 \u00b5m), so the program was not "
                                           "started. Nothing was moved.")
                                .arg(number)
                                .arg(slot_)
                                .arg(QLatin1Char(kAxisNames[axis]))
                                .arg(signedUmOfMicrosteps(target[axis]), signedUmOfMicrosteps(beyond),
                                     signedUm(range.minUm), signedUm(range.maxUm))};
            }
        }
        // The standing advances only after the step is accepted, so the next relative step adds to
        // this target.
        for (int axis = 0; axis < 3; ++axis)
            standing[axis] = target[axis];
    }
    return std::nullopt;
}

QString ProgramTravel::unreadableSteps() const
{
    return QStringLiteral(
               "The steps of program %1 could not be read from the controller, so it is not run "
               "while the safe travel is on: where it would take the stage is not known. Nothing "
               "was moved.")
        .arg(slot_);
}

QString ProgramTravel::damagedFile() const
{
    // The path is shown with the platform's separators so the user can find the file.
    return QStringLiteral(
               "The safe travel file %1 cannot be read, so no program is run until the safe travel "
               "is set again (Setup > Safe Travel). Nothing was moved.")
        .arg(QDir::toNativeSeparators(guard_.followedPath()));
}

}  // namespace vorix
