// The host's own time per leg of a line along the pipette, beyond the controller's move and the
// settling pause: an Advance of many legs through the stage window, on a controller whose moves end at
// once and whose replies leave at the line's speed. Also the same legs sent as bare moves, so the share
// of the line's own work (the progress, the checks between legs) shows, and the CPU per leg.
#include "BenchStage.h"
#include "CpuMeter.h"
#include "hostprog/PipetteMoves.h"
#include "settings/PipetteSettings.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    for (int baud : {9600, 19200}) {
        vorix::bench::BenchStage stage({0, true, 0}, vorix::bench::settingsAtBaud(baud));
        if (!stage.open())
            return 1;
        // Tilted 30 degrees, 2 um from the line: 300 um in 66 legs.
        const vorix::PipetteSettings pipette{
            {30.0, vorix::PipettePointing::PlusX, std::nullopt}, 2.0, 200, false};
        stage.frame->setPipette(pipette);
        const vorix::PipettePlan plan = vorix::planStep(stage.frame->stage().position(), pipette, 300);
        const int legs = int(plan.legs.size());

        const vorix::bench::CpuMeter cpu;
        const Clock::time_point start = Clock::now();
        const vorix::PlanRunResult result = stage.frame->runPipettePlan(plan);
        const double lineMs = msSince(start);
        const double cpuPerLeg = 1000.0 * cpu.cpuSecondsSpent() / legs;
        failures += result.completed && stage.frame->stage().position() == plan.legs.back().target ? 0 : 1;

        // The same targets as bare moves, back from where the line ended.
        const Clock::time_point bareStart = Clock::now();
        for (auto it = plan.legs.rbegin(); it != plan.legs.rend(); ++it)
            stage.frame->MoveAndWait(it->target.X, it->target.Y, it->target.Z);
        const double bareMs = msSince(bareStart);

        const double byteMs = 10.0 * 1000.0 / baud;
        // The simulated line paces what the controller sends: the completion byte and two 13-byte
        // replies per leg. The controller's move itself takes no time here.
        const double floorMs = vorix::kSettleMs + (1 + 2 * 13) * byteMs;
        const double perLegMs = lineMs / legs;
        std::printf("%d baud, an Advance of 300 um in %d legs: %.2f ms per leg\n", baud, legs, perLegMs);
        std::printf(
            "    floor (settling pause and the controller's bytes) %.2f ms: the host's own time %.2f ms "
            "per leg\n",
            floorMs, perLegMs - floorMs);
        std::printf(
            "    the same legs as bare moves: %.2f ms per move; the line's own share %.2f ms per leg\n",
            bareMs / legs, perLegMs - bareMs / legs);
        std::printf("    CPU %.2f ms per leg; planning the line %s\n", cpuPerLeg, [&] {
            const Clock::time_point planned = Clock::now();
            for (int i = 0; i < 100; ++i)
                (void)vorix::planStep(stage.frame->stage().position(), pipette, 300);
            static char text[64];
            std::snprintf(text, sizeof text, "%.3f ms", msSince(planned) / 100);
            return text;
        }());
    }
    return failures;
}
