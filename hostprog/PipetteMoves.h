// Moves along the pipette: an Advance or a Withdraw step, and the safe route between two positions
// (back out along the pipette, travel, go in along it). Each is planned as a list of legs, checked
// against the safe travel as a whole before the first leg goes, then run leg by leg through the
// owner's one move (MoveAndWait), so each leg is an ordinary move with its settling pause and its
// read-back. The window and vorix-run both drive it through StageHost.
#pragma once

#include "StageHost.h"
#include "link/PipetteSettings.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vorix {

class SafeTravelGuard;

enum class LegKind {
    Step,      // a straight step along the pipette (Advance, Withdraw)
    Withdraw,  // a route backing out along the pipette
    Travel,    // a route's move from above the start to above the target
    Approach   // a route going in along the pipette to the target
};

struct PlannedLeg {
    StagePosition target;  // microsteps
    LegKind kind = LegKind::Step;
    friend bool operator==(const PlannedLeg&, const PlannedLeg&) = default;
};

struct PipettePlan {
    StagePosition from;  // microsteps, where the stage stands
    std::vector<PlannedLeg> legs;
    QString what;  // "advance", "withdrawal", "route": what the messages call it
};

// A step of `um` micrometres along the pipette (positive advances, negative withdraws), in the fewest
// legs that keep the tip within the tolerance of the line.
PipettePlan planStep(const StagePosition& from, const PipetteSettings& pipette, double um);

// The safe route to `target`: straight back out along the pipette by the withdraw distance, one move to
// the point the same distance back along the pipette from the target, then straight in to it. A target
// where the stage stands is one move, as always.
PipettePlan planRoute(const StagePosition& from, const StagePosition& target, const PipetteSettings& pipette);

// The whole plan against the box (the guard's file read again first): nothing when every leg may go,
// otherwise the sentence that refuses it, naming the leg and the axis that would leave the box.
std::optional<QString> planRefusal(SafeTravelGuard& guard, const PipettePlan& plan);

// How long the plan takes by the controller's own arithmetic: each leg its longest axis's distance at
// `velocityUmPerS`, plus the settling pause after it.
qint64 planCostMs(const PipettePlan& plan, int velocityUmPerS);

// "Leg 3 of 12".
QString legProgressText(int leg, int legs);
// "The advance takes 12 legs, about 0:25." for a plan that takes more than a few seconds; empty
// otherwise.
QString planDurationNote(const PipettePlan& plan, int velocityUmPerS);
// Plans that take longer than this are announced before they start.
constexpr qint64 kAnnouncedPlanMs = 3000;

struct PlanRunResult {
    int legsDone = 0;        // legs whose move was sent and ended (or was stopped)
    bool completed = false;  // every leg ran to its end
    bool refused = false;    // a leg was refused by the box (it changed during the run)
    bool stopped = false;    // Stop, a close, Ctrl+C or a lost line ended it
    bool lineLost = false;   // the link was set up again during the run (the user has been told)
};

// Runs the legs through host.MoveAndWait. Before each leg stopRequested(), the owner's close and the
// link's recovery are looked at; after each, whether the move was stopped or refused. No further leg
// goes once any of these says so. onLeg hears (leg, legs), 1-based, before each leg goes.
PlanRunResult runPlan(StageHost& host, const PipettePlan& plan, const std::function<bool()>& stopRequested,
                      const std::function<void(int leg, int legs)>& onLeg = {});

// "The advance was stopped after leg 3 of 12: the stage stopped at X 1, Y 2, Z 3 µm."
QString planStoppedText(const PipettePlan& plan, const PlanRunResult& result, const StagePosition& atUm);

}  // namespace vorix
