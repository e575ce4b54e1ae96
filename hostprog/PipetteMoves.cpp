#include "PipetteMoves.h"

#include "TimeText.h"
#include "link/ControllerCommands.h"
#include "settings/SafeTravel.h"

#include <algorithm>
#include <cmath>

namespace vorix {

namespace {

constexpr double kTravelLimitMicrosteps = double(kTravelLimitUm) * kMicrostepsPerUm;

// Micrometres from a far end in microsteps, as every refusal writes them (the end held within what
// the sentence can name: a number this far out is refused whatever its last digits).
QString umText(double microsteps)
{
    constexpr double kNamed = 1e15;
    return signedUmOfMicrosteps(std::llround(std::clamp(microsteps, -kNamed, kNamed)));
}

double axisOf(const Vector3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

Vector3 asVector(const StagePosition& p)
{
    return {double(p.X), double(p.Y), double(p.Z)};
}

StagePosition rounded(const Vector3& p)
{
    return {static_cast<int32_t>(std::llround(p.x)), static_cast<int32_t>(std::llround(p.y)),
            static_cast<int32_t>(std::llround(p.z))};
}

// How the messages name a part of a line.
QString partPhrase(LegKind kind)
{
    switch (kind) {
        case LegKind::Step:
            return {};
        case LegKind::Withdraw:
            return QStringLiteral(" on its way out along the pipette");
        case LegKind::Lift:
            return QStringLiteral(" as it rises");
        case LegKind::Travel:
            return QStringLiteral(" in its travel");
        case LegKind::Lower:
            return QStringLiteral(" as it comes down");
        case LegKind::Approach:
            return QStringLiteral(" on its way in along the pipette");
    }
    return {};
}

// The sentence that refuses a part from `at` to `to` (microsteps, not yet rounded) that would go beyond
// the stage's travel; a stage already beyond it may stay or come back on that axis.
std::optional<QString> beyondTravel(const PipettePlan& plan, LegKind kind, const Vector3& at,
                                    const Vector3& to)
{
    static const char kAxes[3] = {'X', 'Y', 'Z'};
    for (int axis = 0; axis < 3; ++axis) {
        const double target = axisOf(to, axis);
        const double from = axisOf(at, axis);
        if (!std::isfinite(target))
            return QStringLiteral("The %1 is too long to work out. Nothing was moved.").arg(plan.what);
        if (std::abs(target) <= kTravelLimitMicrosteps + 0.5)
            continue;
        if (std::abs(target) <= std::abs(from) && (target > 0) == (from > 0))
            continue;  // no further out than where the stage stands
        return QStringLiteral(
                   "The %1 would go beyond the stage's travel%2: %3 %4 \u00b5m is outside %5 to %6 "
                   "\u00b5m. Nothing was moved.")
            .arg(plan.what, partPhrase(kind), QChar::fromLatin1(kAxes[axis]), umText(target),
                 signedUm(-kTravelLimitUm), signedUm(kTravelLimitUm));
    }
    return std::nullopt;
}

// Adds a part ending at `to`, unless it is refused (beyond the travel) or goes nowhere.
void addPart(PipettePlan& plan, LegKind kind, const Vector3& to)
{
    if (plan.beyondTravel)
        return;
    const StagePosition at = plan.parts.empty() ? plan.from : plan.parts.back().target;
    if ((plan.beyondTravel = beyondTravel(plan, kind, asVector(at), to)))
        return;
    const StagePosition end = rounded(to);
    if (end != at)
        plan.parts.push_back({end, kind});
}

// Cuts the parts into legs: a part along the pipette into straight legs within the tolerance; a part
// in X and Y alone, or in Z alone, is one move, every corner of which lies in its plane or on its line.
void cutIntoLegs(PipettePlan& plan, double toleranceUm)
{
    plan.legs.clear();
    if (plan.beyondTravel)
        return;
    StagePosition at = plan.from;
    for (const PlannedLeg& part : plan.parts) {
        if (part.kind == LegKind::Travel || part.kind == LegKind::Lift || part.kind == LegKind::Lower) {
            plan.legs.push_back(part);
        } else {
            for (const StagePosition& end : straightLegs(at, part.target, toleranceUm))
                plan.legs.push_back({end, part.kind});
        }
        at = part.target;
    }
    // A plan that goes nowhere is still one move to where the stage stands, as any move is.
    if (plan.legs.empty())
        plan.legs.push_back({plan.from, plan.parts.empty() ? LegKind::Step : plan.parts.back().kind});
}

}  // namespace

PipettePlan planStep(const StagePosition& from, const PipetteSettings& pipette, double um,
                     const std::optional<PipetteLine>& line)
{
    PipettePlan plan{from, {}, {}, um < 0 ? QStringLiteral("withdrawal") : QStringLiteral("advance"), {}, {}};
    const PipetteDirection& direction = pipette.direction;
    const bool continuing = continuesLine(line, from, direction);
    const StagePosition start = continuing ? line->start : from;
    const double along = (continuing ? line->um : 0.0) + um;
    const Vector3 v = advanceVector(direction);
    const double steps = along * kMicrostepsPerUm;
    const Vector3 end{start.X + steps * v.x, start.Y + steps * v.y, start.Z + steps * v.z};
    addPart(plan, LegKind::Step, end);
    if (plan.beyondTravel)
        return plan;
    plan.line = PipetteLine{start, direction, along, rounded(end)};
    cutIntoLegs(plan, pipette.toleranceUm);
    return plan;
}

PipettePlan planRoute(const StagePosition& from, const StagePosition& target, const PipetteSettings& pipette)
{
    PipettePlan plan{from, {}, {}, QStringLiteral("route"), {}, {}};
    if (from == target) {
        plan.parts.push_back({target, LegKind::Travel});
        plan.legs.push_back({target, LegKind::Travel});
        return plan;
    }
    const Vector3 v = advanceVector(pipette.direction);
    const double withdraw = double(pipette.withdrawUm) * kMicrostepsPerUm;
    const Vector3 a = asVector(from);
    const Vector3 b = asVector(target);
    // Up is -Z: the shallower end has the smaller Z.
    if (pipette.direction.tiltDeg >= kFlatTiltDeg) {
        const double height = std::round(std::min(a.z, b.z) - withdraw * v.z);
        // Along the pipette from each end until the travel height: at least the withdraw distance.
        const double out = (a.z - height) / v.z;
        const double in = (b.z - height) / v.z;
        addPart(plan, LegKind::Withdraw, {a.x - out * v.x, a.y - out * v.y, height});
        addPart(plan, LegKind::Travel, {b.x - in * v.x, b.y - in * v.y, height});
    } else {
        const Vector3 out{a.x - withdraw * v.x, a.y - withdraw * v.y, a.z - withdraw * v.z};
        const Vector3 in{b.x - withdraw * v.x, b.y - withdraw * v.y, b.z - withdraw * v.z};
        const double height = std::round(std::min(out.z, in.z) - withdraw);
        addPart(plan, LegKind::Withdraw, out);
        addPart(plan, LegKind::Lift,
                {plan.parts.empty() ? a.x : double(plan.parts.back().target.X),
                 plan.parts.empty() ? a.y : double(plan.parts.back().target.Y), height});
        const StagePosition inAt = rounded(in);
        addPart(plan, LegKind::Travel, {double(inAt.X), double(inAt.Y), height});
        addPart(plan, LegKind::Lower, asVector(inAt));
    }
    addPart(plan, LegKind::Approach, b);
    cutIntoLegs(plan, pipette.toleranceUm);
    return plan;
}

std::optional<QString> planRefusal(SafeTravelGuard& guard, const PipettePlan& plan)
{
    if (plan.beyondTravel)
        return plan.beyondTravel;
    guard.refresh();
    if (guard.damaged())
        return guard.refusal(plan.from);
    StagePosition at = plan.from;
    for (const PlannedLeg& part : plan.parts) {
        // Each part from where the one before it ends: a stage outside the box may still come back.
        if (const std::optional<QString> where = guard.outside(part.target, at))
            return QStringLiteral("The %1 would leave the safe travel%2: %3. Nothing was moved.")
                .arg(plan.what, partPhrase(part.kind), *where);
        at = part.target;
    }
    return std::nullopt;
}

qint64 planCostMs(const PipettePlan& plan, int velocityUmPerS)
{
    const int velocity = std::max(1, velocityUmPerS);
    qint64 total = 0;
    StagePosition at = plan.from;
    for (const PlannedLeg& leg : plan.legs) {
        const StagePosition& to = leg.target;
        const int64_t steps =
            std::max<int64_t>({std::llabs(int64_t{to.X} - at.X), std::llabs(int64_t{to.Y} - at.Y),
                               std::llabs(int64_t{to.Z} - at.Z)});
        total += static_cast<qint64>(std::llround(double(steps) * 1000.0 / kMicrostepsPerUm / velocity)) +
                 kSettleMs;
        at = to;
    }
    return total;
}

QString legProgressText(int leg, int legs)
{
    return QStringLiteral("Leg %1 of %2").arg(leg).arg(legs);
}

QString planDurationNote(const PipettePlan& plan, int velocityUmPerS)
{
    const qint64 ms = planCostMs(plan, velocityUmPerS);
    if (ms <= kAnnouncedPlanMs)
        return {};
    const int legs = int(plan.legs.size());
    return QStringLiteral("The %1 takes %2 %3, about %4.")
        .arg(plan.what)
        .arg(legs)
        .arg(legs == 1 ? QStringLiteral("leg") : QStringLiteral("legs"))
        .arg(minutesText(ms + 999));
}

PlanRunResult runPlan(StageHost& host, const PipettePlan& plan, const std::function<bool()>& stopRequested,
                      const std::function<void(int leg, int legs)>& onLeg)
{
    PlanRunResult result;
    ControllerCommands& commands = host.commands();
    const ControllerCommands::RecoveryMark mark = commands.recoveryMark();
    const int legs = int(plan.legs.size());
    for (int i = 0; i < legs; ++i) {
        if ((stopRequested && stopRequested()) || host.closePending() || commands.recoveredSince(mark)) {
            result.stopped = true;
            result.lineLost = commands.recoveredSince(mark);
            return result;
        }
        if (onLeg)
            onLeg(i + 1, legs);
        const StagePosition& target = plan.legs[size_t(i)].target;
        host.MoveAndWait(target.X, target.Y, target.Z);
        if (commands.moveRefused()) {
            result.refused = true;
            return result;
        }
        ++result.legsDone;
        if (host.lastMoveStopped() || commands.recoveredSince(mark)) {
            result.stopped = true;
            result.lineLost = commands.recoveredSince(mark);
            return result;
        }
    }
    result.completed = true;
    return result;
}

QString planStoppedText(const PipettePlan& plan, const PlanRunResult& result, const UmPosition& atUm)
{
    return QStringLiteral(
               "The %1 was stopped in leg %2 of %3: the stage stopped at X %4, Y %5, Z %6 \u00b5m.")
        .arg(plan.what)
        .arg(std::max(result.legsDone, 1))
        .arg(plan.legs.size())
        .arg(atUm.X)
        .arg(atUm.Y)
        .arg(atUm.Z);
}

}  // namespace vorix
