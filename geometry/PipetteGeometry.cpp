#include "PipetteGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorix {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Above this many legs the count is not searched: the upper bound, which always holds, is taken. A
// search tries at most 12 counts of up to this many legs, eight corners each, in about 2 ms; across the
// whole travel at the finest tolerance it would take some 200 ms. A line of this many legs keeps the
// stage busy for minutes anyway (each leg waits at least the settling pause of 100 ms, nearly seven
// minutes for 4096), and on the lines bench_pipette_plan measures the bound lies less than a fifth
// above the fewest.
constexpr int64_t kSearchedLegs = 4096;

// The nearest whole microstep, held within the 32 bits of a position rather than wrapping.
int32_t roundedMicrosteps(double value)
{
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(std::llround(value));
}

// How far a leg end may lie from the point it rounds: half a microstep on each axis that moves. An axis
// that does not move keeps its value exactly.
double roundingBound(const StagePosition& from, const StagePosition& to)
{
    const int moving = int(from.X != to.X) + int(from.Y != to.Y) + int(from.Z != to.Z);
    return std::sqrt(double(moving)) / 2.0;
}

double axis(const StagePosition& p, int index)
{
    return index == 0 ? p.X : index == 1 ? p.Y : p.Z;
}

void setAxis(StagePosition& p, int index, int32_t value)
{
    (index == 0 ? p.X : index == 1 ? p.Y : p.Z) = value;
}

double distanceInMicrosteps(const StagePosition& a, const StagePosition& b, const StagePosition& point)
{
    const double d[3] = {double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z};
    const double v[3] = {double(point.X) - a.X, double(point.Y) - a.Y, double(point.Z) - a.Z};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (length2 == 0.0)
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The cross product's length over the line's: within the travel every product of two differences
    // is a whole number below 2^53, exact, so a point far along a long line loses no precision (the
    // square of its distance along the line minus the square of its distance from the start would).
    const double c[3] = {v[1] * d[2] - v[2] * d[1], v[2] * d[0] - v[0] * d[2], v[0] * d[1] - v[1] * d[0]};
    return std::sqrt((c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / length2);
}

// The farthest corner of the box spanned by `p` and `q` from the line `a`-`b`. Each corner is where one
// of the axis orders stands after moving some of its axes, and the distance from a line is convex, so
// no point of any path within the leg lies farther out than this.
double farthestCorner(const StagePosition& a, const StagePosition& b, const StagePosition& p,
                      const StagePosition& q)
{
    double farthest = 0.0;
    for (int moved = 0; moved < 8; ++moved) {
        StagePosition corner = p;
        for (int i = 0; i < 3; ++i)
            if (moved & (1 << i))
                setAxis(corner, i, static_cast<int32_t>(axis(q, i)));
        farthest = std::max(farthest, distanceInMicrosteps(a, b, corner));
    }
    return farthest;
}

}  // namespace

Vector3 advanceVector(const PipetteDirection& direction)
{
    const double tilt = std::clamp(direction.tiltDeg, 0.0, 90.0) * kDegree;
    const double turn = direction.turnDeg.value_or(0.0) * kDegree;
    const double sign = direction.pointing == PipettePointing::PlusX ? 1.0 : -1.0;
    const double level = std::cos(tilt);
    // Down is +Z on this stage.
    return {sign * level * std::cos(turn), level * std::sin(turn), std::sin(tilt)};
}

StagePosition alongPipette(const StagePosition& fromMicrosteps, const PipetteDirection& direction, double um)
{
    const Vector3 v = advanceVector(direction);
    const double steps = um * kMicrostepsPerUm;
    return {roundedMicrosteps(fromMicrosteps.X + steps * v.x),
            roundedMicrosteps(fromMicrosteps.Y + steps * v.y),
            roundedMicrosteps(fromMicrosteps.Z + steps * v.z)};
}

const char* axisOrderName(AxisOrder order)
{
    switch (order) {
        case AxisOrder::Together:
            return "together";
        case AxisOrder::XYZ:
            return "XYZ";
        case AxisOrder::XZY:
            return "XZY";
        case AxisOrder::YXZ:
            return "YXZ";
        case AxisOrder::YZX:
            return "YZX";
        case AxisOrder::ZXY:
            return "ZXY";
        case AxisOrder::ZYX:
            return "ZYX";
    }
    return "";
}

std::vector<StagePosition> legPath(const StagePosition& from, const StagePosition& to, AxisOrder order)
{
    static constexpr int kOrders[7][3] = {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (order == AxisOrder::Together)
        return {from, to};
    std::vector<StagePosition> path{from};
    StagePosition at = from;
    for (const int i : kOrders[static_cast<int>(order)]) {
        setAxis(at, i, static_cast<int32_t>(axis(to, i)));
        path.push_back(at);
    }
    return path;
}

double distanceFromLineUm(const StagePosition& lineFrom, const StagePosition& lineTo,
                          const StagePosition& point)
{
    return distanceInMicrosteps(lineFrom, lineTo, point) / kMicrostepsPerUm;
}

std::vector<StagePosition> equalLegs(const StagePosition& from, const StagePosition& to, int legs)
{
    std::vector<StagePosition> ends;
    ends.reserve(static_cast<size_t>(std::max(legs, 1)));
    for (int k = 1; k < legs; ++k) {
        const double t = double(k) / legs;
        ends.push_back({roundedMicrosteps(from.X + t * (double(to.X) - from.X)),
                        roundedMicrosteps(from.Y + t * (double(to.Y) - from.Y)),
                        roundedMicrosteps(from.Z + t * (double(to.Z) - from.Z))});
    }
    ends.push_back(to);
    return ends;
}

double greatestDeviationUm(const StagePosition& from, const std::vector<StagePosition>& ends,
                           std::optional<AxisOrder> order)
{
    if (ends.empty())
        return 0.0;
    const StagePosition& to = ends.back();
    double farthest = 0.0;
    StagePosition start = from;
    for (const StagePosition& end : ends) {
        if (order) {
            for (const StagePosition& corner : legPath(start, end, *order))
                farthest = std::max(farthest, distanceInMicrosteps(from, to, corner));
        } else {
            farthest = std::max(farthest, farthestCorner(from, to, start, end));
        }
        start = end;
    }
    return farthest / kMicrostepsPerUm;
}

std::vector<StagePosition> straightLegs(const StagePosition& from, const StagePosition& to,
                                        double toleranceUm)
{
    const double tolerance = toleranceUm * kMicrostepsPerUm;
    const double whole = farthestCorner(from, to, from, to);
    if (whole <= tolerance)
        return {to};
    // With n equal legs each leg's box is the whole move's box shrunk n times and moved along the line,
    // so before rounding its corners stray at most whole / n; rounding moves each corner by at most
    // `rounding`. So a count below whole / (tolerance + rounding) never holds, and one above
    // whole / (tolerance - rounding) always does.
    const double rounding = roundingBound(from, to);
    // Beyond one microstep per leg on the longest axis, more legs only repeat the same points.
    const int64_t most =
        std::max<int64_t>({std::llabs(int64_t{to.X} - from.X), std::llabs(int64_t{to.Y} - from.Y),
                           std::llabs(int64_t{to.Z} - from.Z), int64_t{1}});
    // One leg is the whole move, which strays beyond the tolerance.
    int64_t fails = std::max<int64_t>(static_cast<int64_t>(std::ceil(whole / (tolerance + rounding))) - 1, 1);
    int64_t holds = most;
    if (tolerance > rounding)
        holds = std::min(holds, static_cast<int64_t>(std::floor(whole / (tolerance - rounding))) + 1);
    // Between the two, a count that holds while one fewer does not, by halving: `fails` never holds and
    // `holds` always does. The stray need not shrink with every added leg, so this may lie above the
    // fewest that holds. Above kSearchedLegs the upper bound is taken as it is.
    std::vector<StagePosition> found;
    if (holds <= kSearchedLegs) {
        while (holds - fails > 1) {
            const int64_t legs = fails + (holds - fails) / 2;
            std::vector<StagePosition> ends = equalLegs(from, to, static_cast<int>(legs));
            if (greatestDeviationUm(from, ends) <= toleranceUm) {
                holds = legs;
                found = std::move(ends);
            } else {
                fails = legs;
            }
        }
    }
    return found.empty() ? equalLegs(from, to, static_cast<int>(holds)) : found;
}

}  // namespace vorix
