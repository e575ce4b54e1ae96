// The pipette's direction and straight moves cut into legs: the direction for each tilt, pointing and
// turn, the count of legs for a tolerance, and the tip's greatest stray from the line for every way the
// controller may take its axes, walked microstep by microstep (or, for lines too long to walk, at the
// corners of each way's path).
#include "geometry/PipetteGeometry.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace vorix {

void PrintTo(const StagePosition& p, std::ostream* out)
{
    *out << '{' << p.X << ", " << p.Y << ", " << p.Z << '}';
}

namespace {

constexpr double kNear = 1e-9;

TEST(PipetteDirection, advanceGoesDownAndAlongThePointedWay)
{
    const double c30 = std::cos(30.0 * M_PI / 180.0);
    const double c45 = std::sqrt(0.5);
    const struct {
        double tilt;
        PipettePointing pointing;
        std::optional<double> turn;
        Vector3 expected;
    } rows[] = {
        {0.0, PipettePointing::PlusX, std::nullopt, {1, 0, 0}},
        {0.0, PipettePointing::MinusX, std::nullopt, {-1, 0, 0}},
        {90.0, PipettePointing::PlusX, std::nullopt, {0, 0, 1}},
        {90.0, PipettePointing::MinusX, std::nullopt, {0, 0, 1}},
        {30.0, PipettePointing::PlusX, std::nullopt, {c30, 0, 0.5}},
        {30.0, PipettePointing::MinusX, std::nullopt, {-c30, 0, 0.5}},
        {45.0, PipettePointing::PlusX, 90.0, {0, c45, c45}},
        {45.0, PipettePointing::MinusX, 0.0, {-c45, 0, c45}},
        {60.0, PipettePointing::PlusX, -30.0, {0.5 * c30, -0.25, std::sin(60.0 * M_PI / 180.0)}},
        // Turned at tilt 45, by hand: level part cos 45 = sqrt(2)/2, times cos 30 = sqrt(3)/2 along X
        // (sqrt(6)/4), times sin 30 = 1/2 along Y (sqrt(2)/4); the turn goes from the X direction the
        // tip points along towards +Y, so a -X pipette turned +30 moves to larger Y, as a +X one does.
        {45.0, PipettePointing::MinusX, 30.0, {-std::sqrt(6.0) / 4, std::sqrt(2.0) / 4, c45}},
        {45.0, PipettePointing::MinusX, -30.0, {-std::sqrt(6.0) / 4, -std::sqrt(2.0) / 4, c45}},
        {45.0, PipettePointing::PlusX, -30.0, {std::sqrt(6.0) / 4, -std::sqrt(2.0) / 4, c45}},
    };
    for (const auto& row : rows) {
        const Vector3 v = advanceVector({row.tilt, row.pointing, row.turn});
        const std::string where = "tilt " + std::to_string(row.tilt) +
                                  (row.pointing == PipettePointing::PlusX ? " +X" : " -X") + " turn " +
                                  (row.turn ? std::to_string(*row.turn) : "none");
        EXPECT_NEAR(v.x, row.expected.x, kNear) << where;
        EXPECT_NEAR(v.y, row.expected.y, kNear) << where;
        EXPECT_NEAR(v.z, row.expected.z, kNear) << where;
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0, kNear) << where;
    }
}

TEST(PipetteDirection, stepsRoundToTheNearestMicrostepAndStopAtTheEndsOfThe32Bits)
{
    const StagePosition from{1000, 2000, 3000};
    const PipetteDirection tilted{30.0, PipettePointing::PlusX, std::nullopt};
    const PipetteDirection level{0.0, PipettePointing::PlusX, std::nullopt};
    const struct {
        const char* name;
        StagePosition from;
        PipetteDirection direction;
        double um;
        StagePosition expected;
    } rows[] = {
        // 10 um: 250 microsteps; 216.506 along X and 125 down (+Z, since up is -Z).
        {"tilt 30 advance", from, tilted, 10.0, {1217, 2000, 3125}},
        {"tilt 30 withdrawal", from, tilted, -10.0, {783, 2000, 2875}},
        {"tilt 30 -X advance", from, {30.0, PipettePointing::MinusX, std::nullopt}, 10.0, {783, 2000, 3125}},
        {"straight down", from, {90.0, PipettePointing::MinusX, std::nullopt}, 4.0, {1000, 2000, 3100}},
        {"no move", from, tilted, 0.0, from},
        {"onto the top of the 32 bits", {INT32_MAX - 100, 0, 0}, level, 4.0, {INT32_MAX, 0, 0}},
        {"a microstep past the top", {INT32_MAX - 100, 0, 0}, level, 4.04, {INT32_MAX, 0, 0}},
        {"far past the top", {0, 5, 0}, level, 1e9, {INT32_MAX, 5, 0}},
        {"far past the bottom",
         {0, 5, 0},
         {0.0, PipettePointing::MinusX, std::nullopt},
         1e9,
         {INT32_MIN, 5, 0}},
        {"a withdrawal past the ends on two axes",
         {0, 5, 0},
         {45.0, PipettePointing::PlusX, std::nullopt},
         -1e12,
         {INT32_MIN, 5, INT32_MIN}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(alongPipette(row.from, row.direction, row.um), row.expected) << row.name;
}

// A -X pipette at tilt 45 turned 30 degrees: 10 um is 250 microsteps, 250 * sqrt(6)/4 = 153.09 towards
// -X, 250 * sqrt(2)/4 = 88.39 on Y (towards +Y for a positive turn) and 250 * sqrt(2)/2 = 176.78 down.
TEST(PipetteDirection, aTurnedMinusXPipetteAdvancesToTheSideOfItsTurnAndWithdrawsBack)
{
    const StagePosition from{1000, 2000, 3000};
    const struct {
        double turn;
        StagePosition advanced;
    } rows[] = {
        {30.0, {847, 2088, 3177}},
        {-30.0, {847, 1912, 3177}},
    };
    for (const auto& row : rows) {
        const PipetteDirection turned{45.0, PipettePointing::MinusX, row.turn};
        const StagePosition advanced = alongPipette(from, turned, 10.0);
        EXPECT_EQ(advanced, row.advanced) << "turn " << row.turn;
        EXPECT_EQ(alongPipette(advanced, turned, -10.0), from) << "turn " << row.turn;
    }
}

// The tip's path through the leg ends when the controller moves one microstep at a time on the axis it
// is moving (or, together, along the straight line), and the farthest it strays from the line.
double walkedDeviationUm(const StagePosition& from, const std::vector<StagePosition>& ends, AxisOrder order)
{
    const StagePosition& to = ends.back();
    double farthest = 0.0;
    StagePosition at = from;
    for (const StagePosition& end : ends) {
        const std::vector<StagePosition> corners = legPath(at, end, order);
        for (size_t i = 1; i < corners.size(); ++i) {
            const StagePosition a = corners[i - 1];
            const StagePosition b = corners[i];
            const int64_t span =
                std::max<int64_t>({std::llabs(int64_t{b.X} - a.X), std::llabs(int64_t{b.Y} - a.Y),
                                   std::llabs(int64_t{b.Z} - a.Z), int64_t{1}});
            for (int64_t s = 0; s <= span; ++s) {
                const double t = double(s) / double(span);
                const StagePosition p{static_cast<int32_t>(std::lround(a.X + t * (b.X - a.X))),
                                      static_cast<int32_t>(std::lround(a.Y + t * (b.Y - a.Y))),
                                      static_cast<int32_t>(std::lround(a.Z + t * (b.Z - a.Z)))};
                farthest = std::max(farthest, distanceFromLineUm(from, to, p));
            }
        }
        at = end;
    }
    return farthest;
}

struct LegCase {
    const char* name;
    PipetteDirection direction;
    double um;         // along the pipette
    double tolerance;  // um
    int legs;          // 0: only checked against the tolerance and the count below it
};

void PrintTo(const LegCase& c, std::ostream* out)
{
    *out << c.name;
}

class StraightLegs : public testing::TestWithParam<LegCase> {};

TEST_P(StraightLegs, fewestLegsKeepTheTipWithinTheToleranceForEveryAxisOrder)
{
    const LegCase& c = GetParam();
    const StagePosition from{-12345, 678, 2500};
    const StagePosition to = alongPipette(from, c.direction, c.um);
    const std::vector<StagePosition> ends = straightLegs(from, to, c.tolerance);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), to);
    if (c.legs) {
        EXPECT_EQ(int(ends.size()), c.legs);
    }
    const double bound = greatestDeviationUm(from, ends);
    EXPECT_LE(bound, c.tolerance);
    for (const AxisOrder order : kAxisOrders) {
        const double walked = walkedDeviationUm(from, ends, order);
        EXPECT_LE(walked, c.tolerance) << axisOrderName(order);
        // The bound over all orders holds for every path, a together-move in whole microsteps too.
        EXPECT_LE(walked, bound + 1e-9) << axisOrderName(order);
        // One axis at a time stays on whole microsteps: its corners are the whole story.
        if (order != AxisOrder::Together) {
            EXPECT_NEAR(walked, greatestDeviationUm(from, ends, order), 1e-9) << axisOrderName(order);
        }
    }
    // One leg fewer lets the tip stray beyond the tolerance in some order.
    if (ends.size() > 1) {
        const std::vector<StagePosition> fewer = equalLegs(from, to, int(ends.size()) - 1);
        double worst = 0.0;
        for (const AxisOrder order : kAxisOrders)
            worst = std::max(worst, walkedDeviationUm(from, fewer, order));
        EXPECT_GT(worst, c.tolerance);
    }
}

// Tilt 30, 100 um: the worst corner lies 100 * sin 30 * cos 30 = 43.3 um off the line, so 18 legs hold
// 2.5 um (2.41 each) and 17 do not (2.55). Tilt 45: 50 um off, 17 legs for 3 um (2.94; 16 give 3.13).
const LegCase kLegCases[] = {
    {"level_plusX", {0.0, PipettePointing::PlusX, std::nullopt}, 500.0, 2.0, 1},
    {"level_minusX", {0.0, PipettePointing::MinusX, std::nullopt}, 500.0, 2.0, 1},
    {"vertical_plusX", {90.0, PipettePointing::PlusX, std::nullopt}, 500.0, 2.0, 1},
    {"vertical_minusX_withdraw", {90.0, PipettePointing::MinusX, std::nullopt}, -500.0, 2.0, 1},
    {"tilt30_plusX", {30.0, PipettePointing::PlusX, std::nullopt}, 100.0, 2.5, 18},
    {"tilt30_minusX", {30.0, PipettePointing::MinusX, std::nullopt}, 100.0, 2.5, 18},
    {"tilt30_withdraw", {30.0, PipettePointing::PlusX, std::nullopt}, -100.0, 2.5, 18},
    {"tilt45_plusX", {45.0, PipettePointing::PlusX, std::nullopt}, 100.0, 3.0, 17},
    {"tilt45_minusX", {45.0, PipettePointing::MinusX, std::nullopt}, 100.0, 3.0, 17},
    {"short_within_tolerance", {45.0, PipettePointing::PlusX, std::nullopt}, 5.0, 3.0, 1},
    {"tilt20_tol2", {20.0, PipettePointing::PlusX, std::nullopt}, 300.0, 2.0, 0},
    {"tilt70_minusX_tol1", {70.0, PipettePointing::MinusX, std::nullopt}, 250.0, 1.0, 0},
    {"turned_three_axes", {35.0, PipettePointing::PlusX, 25.0}, 200.0, 2.0, 0},
    {"turned_minusX_tight", {50.0, PipettePointing::MinusX, -60.0}, 80.0, 0.5, 0},
    {"barely_over_the_tolerance", {10.0, PipettePointing::PlusX, std::nullopt}, 3.0, 0.5, 0},
    {"long_tilt45_tol0_5", {45.0, PipettePointing::PlusX, std::nullopt}, 2000.0, 0.5, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, StraightLegs, testing::ValuesIn(kLegCases),
                         [](const testing::TestParamInfo<LegCase>& info) {
                             return std::string(info.param.name);
                         });

// Lines too long to walk microstep by microstep in a test: every order's corners, and the bound over
// any path within each leg, keep within the tolerance. A line of more than a few thousand legs takes
// the count that always holds without searching; a shorter one is searched, and one leg fewer strays.
struct LongLegCase {
    const char* name;
    StagePosition from;
    StagePosition to;
    double tolerance;  // um
    bool searched;     // one leg fewer strays beyond the tolerance
};

void PrintTo(const LongLegCase& c, std::ostream* out)
{
    *out << c.name;
}

class LongStraightLegs : public testing::TestWithParam<LongLegCase> {};

TEST_P(LongStraightLegs, everyAxisOrderKeepsTheTipWithinTheTolerance)
{
    const LongLegCase& c = GetParam();
    const std::vector<StagePosition> ends = straightLegs(c.from, c.to, c.tolerance);
    ASSERT_GT(ends.size(), 1u);
    EXPECT_EQ(ends.back(), c.to);
    EXPECT_LE(greatestDeviationUm(c.from, ends), c.tolerance);
    for (const AxisOrder order : kAxisOrders)
        EXPECT_LE(greatestDeviationUm(c.from, ends, order), c.tolerance) << axisOrderName(order);
    if (c.searched) {
        const std::vector<StagePosition> fewer = equalLegs(c.from, c.to, int(ends.size()) - 1);
        double worst = 0.0;
        for (const AxisOrder order : kAxisOrders)
            worst = std::max(worst, greatestDeviationUm(c.from, fewer, order));
        EXPECT_GT(worst, c.tolerance);
    }
}

const StagePosition kLongFrom{-250000, 678, -250000};
const PipetteDirection kTilt45{45.0, PipettePointing::PlusX, std::nullopt};
const PipetteDirection kTurnedMinusX{35.0, PipettePointing::MinusX, 25.0};

const LongLegCase kLongLegCases[] = {
    {"tilt45_2mm_tol0_1", kLongFrom, alongPipette(kLongFrom, kTilt45, 2000.0), 0.1, false},
    {"turned_minusX_2mm_tol0_1", kLongFrom, alongPipette(kLongFrom, kTurnedMinusX, 2000.0), 0.1, false},
    {"turned_minusX_2mm_tol0_5", kLongFrom, alongPipette(kLongFrom, kTurnedMinusX, 2000.0), 0.5, true},
    {"tilt45_10mm_tol0_1", kLongFrom, alongPipette(kLongFrom, kTilt45, 10000.0), 0.1, false},
    {"tilt45_10mm_tol2", kLongFrom, alongPipette(kLongFrom, kTilt45, 10000.0), 2.0, true},
    {"whole_travel_diagonal_tol0_1",
     {-kTravelLimitUm * kMicrostepsPerUm, 0, -kTravelLimitUm* kMicrostepsPerUm},
     {kTravelLimitUm * kMicrostepsPerUm, 0, kTravelLimitUm* kMicrostepsPerUm},
     0.1,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, LongStraightLegs, testing::ValuesIn(kLongLegCases),
                         [](const testing::TestParamInfo<LongLegCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StraightLegsEnds, legEndsLieOnTheLineToWithinRounding)
{
    const StagePosition from{0, 0, 0};
    const StagePosition to = alongPipette(from, {40.0, PipettePointing::MinusX, 15.0}, 400.0);
    const std::vector<StagePosition> ends = straightLegs(from, to, 2.0);
    ASSERT_GT(ends.size(), 1u);
    for (const StagePosition& end : ends)
        EXPECT_LE(distanceFromLineUm(from, to, end), std::sqrt(3.0) / 2.0 / kMicrostepsPerUm + kNear);
}

TEST(StraightLegsEnds, noMoveIsOneLegToWhereTheStageStands)
{
    const StagePosition at{10, -20, 30};
    EXPECT_EQ(straightLegs(at, at, 2.0), std::vector<StagePosition>{at});
}

}  // namespace
}  // namespace vorix
