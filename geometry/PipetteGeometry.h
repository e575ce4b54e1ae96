// The pipette's direction on the stage, and straight moves along it cut into legs the controller can
// make without the tip straying from the line.
//
// The pipette lies in the X-Z plane, tilted down from the horizontal by its tilt (0 to 90 degrees),
// its tip pointing along +X or -X; it may also be turned in the X-Y plane (the angle from the X axis
// it points along, towards +Y). On this stage "Up" is -Z, so the tip goes down as Z grows. Advancing
// moves the tip towards the sample: down, and along the way it points. Withdrawing is the reverse.
//
// The controller moves to each target in its own way: all axes together, or one after another in any
// order. A long diagonal move sent as one command can therefore sweep the tip far off the pipette's
// axis, which in tissue tears it. A straight move is cut into equal legs, each short enough that
// whichever way the controller takes, no point of the tip's path lies farther from the straight line
// than the tolerance. Everything is worked in microsteps, as the wire carries it; leg ends are whole
// microsteps, and the deviation counts that rounding.
#pragma once

#include "Units.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorix {

enum class PipettePointing { PlusX, MinusX };

struct PipetteDirection {
    double tiltDeg = 0.0;  // to the horizontal, in the X-Z plane: 0 horizontal, 90 straight down
    PipettePointing pointing = PipettePointing::PlusX;
    std::optional<double> turnDeg;  // in the X-Y plane, from the X axis it points along towards +Y
    friend bool operator==(const PipetteDirection&, const PipetteDirection&) = default;
};

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The unit vector of an advance, in stage axes (+Z is down).
Vector3 advanceVector(const PipetteDirection& direction);

// Where a move of `um` micrometres along the pipette from `fromMicrosteps` ends, to the nearest whole
// microstep: positive advances, negative withdraws. An axis that would pass the 32 bits of a position
// stops at their end instead of wrapping round.
StagePosition alongPipette(const StagePosition& fromMicrosteps, const PipetteDirection& direction, double um);

// How the controller may take its axes within one leg: together (a straight line from the leg's start
// to its end), or one axis after another.
enum class AxisOrder { Together, XYZ, XZY, YXZ, YZX, ZXY, ZYX };
inline constexpr std::array<AxisOrder, 7> kAxisOrders = {AxisOrder::Together, AxisOrder::XYZ, AxisOrder::XZY,
                                                         AxisOrder::YXZ,      AxisOrder::YZX, AxisOrder::ZXY,
                                                         AxisOrder::ZYX};
const char* axisOrderName(AxisOrder order);

// The corners of the path the controller takes from `from` to `to` in `order` (both ends included).
std::vector<StagePosition> legPath(const StagePosition& from, const StagePosition& to, AxisOrder order);

// The distance, in micrometres, of a point (in microsteps) from the straight line through `lineFrom`
// and `lineTo`.
double distanceFromLineUm(const StagePosition& lineFrom, const StagePosition& lineTo,
                          const StagePosition& point);

// The ends of `legs` equal legs from `from` to `to`, each rounded to whole microsteps; the last is `to`.
std::vector<StagePosition> equalLegs(const StagePosition& from, const StagePosition& to, int legs);

// The farthest the tip strays from the line `from`-`to` while the controller takes the leg ends `ends`
// (from `from` on) in `order`: the corners of its path (for Together, the leg ends). With nothing for
// the order, the farthest any path within each leg's span can stray (its farthest corner), which also
// holds for a together-move that steps in whole microsteps beside its straight line.
double greatestDeviationUm(const StagePosition& from, const std::vector<StagePosition>& ends,
                           std::optional<AxisOrder> order = std::nullopt);

// Equal legs from `from` to `to` such that, whichever way the controller takes each, the tip stays
// within `toleranceUm` of the line. The leg ends, the last `to`. A move along one axis, or none, is one
// leg. The count holds while one leg fewer does not; for a line of more than a few thousand legs it is
// instead the count that holds by the bound on rounding, taken unchecked, which may lie a little above
// the fewest. `toleranceUm` must be positive, and above the rounding bound (0.87 microsteps, 0.035 um)
// for that count to exist; the settings allow 0.1 um at least.
std::vector<StagePosition> straightLegs(const StagePosition& from, const StagePosition& to,
                                        double toleranceUm);

}  // namespace vorix
