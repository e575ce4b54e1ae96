// Programs in the controller: how closely a download keeps to its pacing of 100 ms after the header
// and after each step, and how much CPU the wait for the end of a stored-program run costs.
//   bench_controller_program [STEPS]   (default 100 steps, about 10 s)
#include "BenchStage.h"
#include "CpuMeter.h"
#include "ctrlprog/ProgramTransfers.h"
#include "ctrlprog/StoredProgramRun.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop
constexpr double kBaud = 9600.0;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    vorix::bench::BenchStage stage;
    if (!stage.open())
        return 1;
    vorix::CMainFrame& frame = *stage.frame;

    // The download: (n + 2) x 100 ms of pacing, plus the time the bytes take on the line at 9600 baud
    // (header, steps and the refresh out; the controller's display text back).
    std::vector<vorix::ProgramStep> program;
    for (int i = 0; i < steps; ++i)
        program.push_back({1000, 25 * (i % 2), 0, 0});
    vorix::ProgramTransfers transfers(frame.commands());
    stage.device.clearReceived();
    const auto start = std::chrono::steady_clock::now();
    transfers.Download(1, program);
    const double took = seconds(std::chrono::steady_clock::now() - start);
    const double replyBytes = 30;  // "X 0.00 Y 0.00 Z 0.00" and its CR, about
    const double wire =
        (static_cast<double>(stage.device.receivedBytes().size()) + replyBytes) * kBitsPerByte / kBaud;
    const double expected = (steps + 2) * 0.1 + wire;
    const double ratio = took / expected;
    std::printf(
        "download of %d steps: %.3f s against (n + 2) x 100 ms + %.3f s on the line = %.3f s, ratio %.4f "
        "(target at most 1.01): %s\n",
        steps, took, wire, expected, ratio, ratio <= 1.01 ? "met" : "NOT MET");
    // A write that returns before its bytes have left spends no line time of its own: then the pacing
    // alone is what the download can be held to.
    std::printf("  the same against the pacing alone, (n + 2) x 100 ms = %.3f s: ratio %.4f\n",
                (steps + 2) * 0.1, took / ((steps + 2) * 0.1));

    // The stored-program run: one move of 5000 um at 1000 um/s, the window waiting for its end byte.
    stage.device.setProgram(2, {{1000, 5000 * 25, 0, 0}});
    frame.m_nSelectedProgram = 2;
    vorix::StoredProgramRun run(frame, stage.prompter);
    vorix::bench::CpuMeter meter;
    run.Execute(vorix::ExecutionMode::Absolute);
    meter.report("5-second stored-program run", 1.0);
    const bool ok = stage.device.program(1).size() == static_cast<size_t>(steps) &&
                    frame.stage().position().X == 5000 * 25;
    return ok ? 0 : 1;
}
