// Wall and process CPU time over a stretch of work, printed as the share of one core it cost.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vorix::bench {

class CpuMeter {
public:
    CpuMeter() : wall_(std::chrono::steady_clock::now()), cpu_(cpuSeconds()) {}

    void report(const char* what, double targetPercent) const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        const double cpu = cpuSeconds() - cpu_;
        const double percent = wall > 0 ? 100.0 * cpu / wall : 0;
        std::printf("%s: wall %.3f s, process CPU %.4f s, %.3f %% of wall time (target below %.0f %%): %s\n", what,
                    wall, cpu, percent, targetPercent, percent < targetPercent ? "met" : "NOT MET");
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
