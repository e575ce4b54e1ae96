// The time to cut a straight line along the pipette into legs, and how many legs: across the whole
// travel (a 45-degree line in X-Z, and a line turned across all three axes) and a 100 um advance, at
// the finest tolerance and at 2 um. Each line is planned a few times; the slowest is shown.
//
// Above a few thousand legs the count is not searched: the bound that always holds is taken. How far
// it lies above a count found by searching the whole range (a count that holds, one fewer not), and
// above the fewest that holds (scanned up from the count below which none can, where that is quick),
// is printed for a few lines.
#include "geometry/PipetteGeometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vorix::StagePosition;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

StagePosition microsteps(int32_t xUm, int32_t yUm, int32_t zUm)
{
    return {xUm * vorix::kMicrostepsPerUm, yUm * vorix::kMicrostepsPerUm, zUm * vorix::kMicrostepsPerUm};
}

struct Line {
    const char* name;
    StagePosition from;
    StagePosition to;
};

bool holds(const Line& line, int64_t legs, double toleranceUm)
{
    return vorix::greatestDeviationUm(line.from, vorix::equalLegs(line.from, line.to, int(legs))) <=
           toleranceUm;
}

// Below this count no cut can hold: its legs stray by more than the tolerance even after rounding.
int64_t neverHolds(const Line& line, double toleranceUm)
{
    const double whole = vorix::greatestDeviationUm(line.from, {line.to}) * vorix::kMicrostepsPerUm;
    const int moving =
        int(line.from.X != line.to.X) + int(line.from.Y != line.to.Y) + int(line.from.Z != line.to.Z);
    const double rounding = std::sqrt(double(moving)) / 2.0;
    return std::max<int64_t>(
        1, int64_t(std::ceil(whole / (toleranceUm * vorix::kMicrostepsPerUm + rounding))) - 1);
}

// Halving between a count that fails and one that holds, however large.
int64_t searched(const Line& line, double toleranceUm, int64_t fails, int64_t holding)
{
    while (holding - fails > 1) {
        const int64_t legs = fails + (holding - fails) / 2;
        (holds(line, legs, toleranceUm) ? holding : fails) = legs;
    }
    return holding;
}

// Whether `legs` equal legs hold, leg by leg, stopping at the first corner that strays: the same leg
// ends as equalLegs and the same corners as greatestDeviationUm, without building the legs first.
bool holdsLegByLeg(const Line& line, int64_t legs, double toleranceUm)
{
    const StagePosition& a = line.from;
    const StagePosition& b = line.to;
    StagePosition start = a;
    for (int64_t k = 1; k <= legs; ++k) {
        const double t = double(k) / double(legs);
        const StagePosition end =
            k == legs ? b
                      : StagePosition{static_cast<int32_t>(std::llround(a.X + t * (double(b.X) - a.X))),
                                      static_cast<int32_t>(std::llround(a.Y + t * (double(b.Y) - a.Y))),
                                      static_cast<int32_t>(std::llround(a.Z + t * (double(b.Z) - a.Z)))};
        for (int moved = 0; moved < 8; ++moved) {
            const StagePosition corner{moved & 1 ? end.X : start.X, moved & 2 ? end.Y : start.Y,
                                       moved & 4 ? end.Z : start.Z};
            if (vorix::distanceFromLineUm(a, b, corner) > toleranceUm)
                return false;
        }
        start = end;
    }
    return true;
}

// The fewest count that holds, scanned up from one below which none can, to `holding`; nothing when
// the scan takes longer than `budgetMs`.
int64_t fewest(const Line& line, double toleranceUm, int64_t fails, int64_t holding, double budgetMs)
{
    const Clock::time_point start = Clock::now();
    for (int64_t legs = fails + 1; legs < holding; ++legs) {
        if (holdsLegByLeg(line, legs, toleranceUm))
            return holds(line, legs, toleranceUm) ? legs : -1;
        if (msSince(start) > budgetMs)
            return 0;
    }
    return holding;
}

}  // namespace

int main()
{
    const vorix::PipetteDirection turned{35.0, vorix::PipettePointing::PlusX, 25.0};
    const vorix::PipetteDirection tilted45{45.0, vorix::PipettePointing::PlusX, std::nullopt};
    const Line lines[] = {
        {"whole travel, 45 degrees in X-Z", microsteps(-12700, 0, -12700), microsteps(12700, 0, 12700)},
        {"whole travel, turned on three axes", microsteps(-12700, -12700, -12700),
         vorix::alongPipette(microsteps(-12700, -12700, -12700), turned, 34000.0)},
        {"100 um advance, tilt 45", microsteps(100, 200, 300),
         vorix::alongPipette(microsteps(100, 200, 300), tilted45, 100.0)},
        {"100 um advance, turned", microsteps(100, 200, 300),
         vorix::alongPipette(microsteps(100, 200, 300), turned, 100.0)},
        {"500 um advance, tilt 45 (searched, near the most)", microsteps(0, 0, 0),
         vorix::alongPipette(microsteps(0, 0, 0), tilted45, 500.0)},
    };
    constexpr int kRuns = 5;
    int failures = 0;
    std::printf("Planning a straight line along the pipette (slowest of %d):\n", kRuns);
    for (const Line& line : lines) {
        for (const double tolerance : {0.1, 2.0}) {
            double slowestMs = 0.0;
            std::vector<StagePosition> ends;
            for (int run = 0; run < kRuns; ++run) {
                const Clock::time_point start = Clock::now();
                ends = vorix::straightLegs(line.from, line.to, tolerance);
                slowestMs = std::max(slowestMs, msSince(start));
            }
            double worst = 0.0;
            for (const vorix::AxisOrder order : vorix::kAxisOrders)
                worst = std::max(worst, vorix::greatestDeviationUm(line.from, ends, order));
            const bool within = worst <= tolerance && ends.back() == line.to;
            failures += within ? 0 : 1;
            std::printf("  %-50s %5.2f um: %7zu legs in %8.3f ms, the tip within %.4f um%s\n", line.name,
                        tolerance, ends.size(), slowestMs, worst, within ? "" : "  BEYOND THE TOLERANCE");
        }
    }

    std::printf("\nThe count taken above the searched count and the fewest that holds:\n");
    const Line measured[] = {
        lines[0],
        lines[1],
        {"2000 um advance, tilt 45", microsteps(0, 0, 0),
         vorix::alongPipette(microsteps(0, 0, 0), tilted45, 2000.0)},
        {"2000 um advance, turned", microsteps(0, 0, 0),
         vorix::alongPipette(microsteps(0, 0, 0), turned, 2000.0)},
        {"10 mm advance, tilt 45", microsteps(0, 0, 0),
         vorix::alongPipette(microsteps(0, 0, 0), tilted45, 10000.0)},
    };
    for (const Line& line : measured) {
        for (const double tolerance : {0.1, 0.5, 2.0}) {
            const auto taken = int64_t(vorix::straightLegs(line.from, line.to, tolerance).size());
            const int64_t below = neverHolds(line, tolerance);
            const Clock::time_point start = Clock::now();
            const int64_t search = searched(line, tolerance, below, taken);
            const double searchMs = msSince(start);
            const Clock::time_point scanStart = Clock::now();
            const int64_t first = fewest(line, tolerance, below, search, 3000.0);
            const double scanMs = msSince(scanStart);
            std::printf("  %-36s %4.1f um: taken %7lld, searched %7lld (%.3fx, %.0f ms to search), ",
                        line.name, tolerance, static_cast<long long>(taken), static_cast<long long>(search),
                        double(taken) / double(search), searchMs);
            if (first > 0)
                std::printf("fewest %7lld (%.3fx, %.0f ms to scan leg by leg)\n",
                            static_cast<long long>(first), double(taken) / double(first), scanMs);
            else
                std::printf("fewest %s\n", first < 0 ? "found leg by leg does not hold: a fault of the bench"
                                                     : "not found in 3 s");
        }
    }
    return failures;
}
