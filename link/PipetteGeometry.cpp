#include "PipetteGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorix {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// How far a leg end may lie from the point it rounds: half a microstep on each of three axes.
const double kRoundingMicrosteps = std::sqrt(3.0) / 2.0;

int32_t roundedMicrosteps(double value)
{
    return static_cast<int32_t>(std::llround(value));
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
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (length2 == 0.0)
        return std::sqrt(v2);
    const double along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    return std::sqrt(std::max(0.0, v2 - along * along / length2));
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
    // Without rounding every leg strays as far as the whole move does, divided by the count; rounding
    // moves each corner by at most half a microstep per axis. No count below this one can hold.
    const double whole = farthestCorner(from, to, from, to);
    if (whole <= tolerance)
        return {to};
    const auto fewest = static_cast<int64_t>(std::floor(whole / (tolerance + kRoundingMicrosteps)));
    // Beyond one microstep per leg on the longest axis, more legs only repeat the same points.
    const int64_t most =
        std::max<int64_t>({std::llabs(int64_t{to.X} - from.X), std::llabs(int64_t{to.Y} - from.Y),
                           std::llabs(int64_t{to.Z} - from.Z), int64_t{1}});
    for (int64_t legs = std::max<int64_t>(fewest, 1); legs < most; ++legs) {
        std::vector<StagePosition> ends = equalLegs(from, to, static_cast<int>(legs));
        if (greatestDeviationUm(from, ends) * kMicrostepsPerUm <= tolerance)
            return ends;
    }
    return equalLegs(from, to, static_cast<int>(most));
}

}  // namespace vorix
