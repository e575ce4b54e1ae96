// Moves along the pipette: an Advance or a Withdraw step, and the safe route between two positions
// (back out along the pipette, travel above the sample, go in along it). Each is planned as a few
// straight parts, checked against the stage's travel before any leg is cut and against the safe travel
// as a whole before the first leg goes (both are boxes, so the ends of each straight part decide), then
// cut into legs and run leg by leg through the owner's one move (MoveAndWait), so each leg is an
// ordinary move with its settling pause and its read-back. The window and vorix-run both drive it
// through StageHost.
#pragma once

#include "StageHost.h"
#include "settings/PipetteSettings.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vorix {

class SafeTravelGuard;

enum class LegKind {
    Step,      // a straight step along the pipette (Advance, Withdraw)
    Withdraw,  // a route backing out along the pipette
    Lift,      // a route rising in Z alone, for a pipette too flat to rise by withdrawing
    Travel,    // a route's move in X and Y alone, at the travel height, to above the target
    Lower,     // a route going down in Z alone to where its approach starts (a flat pipette)
    Approach   // a route going in along the pipette to the target
};

// Below this tilt a pipette is too flat to rise by withdrawing (the withdraw distance raises the tip by
// less than a sixth of itself), so a route lifts it in Z alone after the withdrawal and lowers it in Z
// alone before the approach.
constexpr double kFlatTiltDeg = 10.0;

struct PlannedLeg {
    StagePosition target;  // microsteps
    LegKind kind = LegKind::Step;
    friend bool operator==(const PlannedLeg&, const PlannedLeg&) = default;
};

struct PipettePlan {
    StagePosition from;                   // microsteps, where the stage stands
    std::vector<PlannedLeg> parts;        // the ends of its straight parts, in order
    std::vector<PlannedLeg> legs;         // the parts cut into legs; none when it would leave the travel
    QString what;                         // "advance", "withdrawal", "route": what the messages call it
    std::optional<QString> beyondTravel;  // the sentence that refuses a plan leaving the stage's travel
    std::optional<PipetteLine> line;      // a step's line as it stands once the step has ended
};

// A step of `um` micrometres along the pipette (positive advances, negative withdraws), in the fewest
// legs that keep the tip within the tolerance of the line. A step from where `line` ended continues that
// line: its end is worked out from the line's start, so many small steps end where one long one would.
PipettePlan planStep(const StagePosition& from, const PipetteSettings& pipette, double um,
                     const std::optional<PipetteLine>& line = std::nullopt);

// The safe route to `target`. Below the travel height the tip moves only along the pipette: out along
// the line through where it stands, and in along the line through the target. The travel height lies
// the withdraw distance (along the pipette) above the shallower of the two ends; the deeper end's way
// out or in is lengthened along the pipette until it reaches that height, so the travel is a move in X
// and Y alone and no corner of it, whatever order the controller takes its axes in, is any deeper. A
// pipette flatter than kFlatTiltDeg withdraws the withdraw distance, then rises and later comes down in
// Z alone, travelling the withdraw distance above the shallower withdrawn end. A target where the
// stage stands is one move, as always.
PipettePlan planRoute(const StagePosition& from, const StagePosition& target, const PipetteSettings& pipette);

// The whole plan against the stage's travel and the box (the guard's file read again first): nothing
// when it may go, otherwise the sentence that refuses it, naming the part and the axis that would leave.
// Each part is checked by its ends (the legs between them stay within the box they span).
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
    QString refusal;         // the box refused the whole plan before any leg went: why (refused then)
};

// Runs the legs through host.MoveAndWait. Before each leg stopRequested(), the owner's close and the
// link's recovery are looked at; after each, whether the move was stopped or refused. No further leg
// goes once any of these says so. onLeg hears (leg, legs), 1-based, before each leg goes.
PlanRunResult runPlan(StageHost& host, const PipettePlan& plan, const std::function<bool()>& stopRequested,
                      const std::function<void(int leg, int legs)>& onLeg = {});

// "The advance was stopped after leg 3 of 12: the stage stopped at X 1, Y 2, Z 3 µm."
QString planStoppedText(const PipettePlan& plan, const PlanRunResult& result, const UmPosition& atUm);

}  // namespace vorix
