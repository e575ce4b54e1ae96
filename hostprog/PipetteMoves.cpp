#include "PipetteMoves.h"

#include "TimeText.h"
#include "link/ControllerCommands.h"
#include "link/SafeTravel.h"

#include <algorithm>
#include <cmath>

namespace vorix {

namespace {

void appendStraight(std::vector<PlannedLeg>& legs, const StagePosition& from, const StagePosition& to,
                    double toleranceUm, LegKind kind)
{
    for (const StagePosition& end : straightLegs(from, to, toleranceUm))
        legs.push_back({end, kind});
}

}  // namespace

PipettePlan planStep(const StagePosition& from, const PipetteSettings& pipette, double um)
{
    PipettePlan plan{from, {}, um < 0 ? QStringLiteral("withdrawal") : QStringLiteral("advance")};
    appendStraight(plan.legs, from, alongPipette(from, pipette.direction, um), pipette.toleranceUm,
                   LegKind::Step);
    return plan;
}

PipettePlan planRoute(const StagePosition& from, const StagePosition& target, const PipetteSettings& pipette)
{
    PipettePlan plan{from, {}, QStringLiteral("route")};
    if (from == target) {
        plan.legs.push_back({target, LegKind::Travel});
        return plan;
    }
    const double back = -double(pipette.withdrawUm);
    const StagePosition out = alongPipette(from, pipette.direction, back);
    const StagePosition above = alongPipette(target, pipette.direction, back);
    appendStraight(plan.legs, from, out, pipette.toleranceUm, LegKind::Withdraw);
    plan.legs.push_back({above, LegKind::Travel});
    appendStraight(plan.legs, above, target, pipette.toleranceUm, LegKind::Approach);
    return plan;
}

std::optional<QString> planRefusal(SafeTravelGuard& guard, const PipettePlan& plan)
{
    guard.refresh();
    if (guard.damaged())
        return guard.refusal(plan.from);
    StagePosition at = plan.from;
    const int legs = int(plan.legs.size());
    for (int i = 0; i < legs; ++i) {
        const StagePosition& target = plan.legs[size_t(i)].target;
        // Each leg from where the one before it ends: a stage outside the box may still come back.
        if (const std::optional<QString> where = guard.outside(target, at))
            return QStringLiteral(
                       "The %1 would leave the safe travel at leg %2 of %3: %4. Nothing was moved.")
                .arg(plan.what)
                .arg(i + 1)
                .arg(legs)
                .arg(*where);
        at = target;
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

QString planStoppedText(const PipettePlan& plan, const PlanRunResult& result, const StagePosition& atUm)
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
