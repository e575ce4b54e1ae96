// Wall and process CPU time over a stretch of work: the share of one core it cost, and a line that
// prints it against a target. The fault tests use it too, to see that a wait sleeps.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vorix::bench {

class CpuMeter {
public:
    CpuMeter() : wall_(std::chrono::steady_clock::now()), cpu_(cpuSeconds()) {}

    double wallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    }
    double cpuSecondsSpent() const { return cpuSeconds() - cpu_; }
    // CPU time over wall time since the start: 1 is a whole core.
    double share() const
    {
        const double wall = wallSeconds();
        return wall > 0 ? cpuSecondsSpent() / wall : 0;
    }

    void report(const char* what, double targetPercent) const
    {
        const double wall = wallSeconds();
        const double cpu = cpuSecondsSpent();
        const double percent = 100.0 * share();
        std::printf("%s: wall %.3f s, process CPU %.4f s, %.3f %% of wall time (target below %.0f %%): %s\n",
                    what, wall, cpu, percent, targetPercent, percent < targetPercent ? "met" : "NOT MET");
    }

private:
    static double cpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

}  // namespace vorix::bench
