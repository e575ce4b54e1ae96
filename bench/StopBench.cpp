// From Stop to the interrupt on the wire: the stage window on a simulated controller starts a long move,
// Stop is pressed while the stage travels, and the time runs until the controller has received the
// interrupt byte 0x03.
//   bench_stop [ROUNDS]   (20 by default)
#include "BenchStage.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr uint8_t kInterrupt = 0x03;

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    vorix::bench::BenchStage stage;
    if (!stage.open())
        return 1;
    vorix::CMainFrame& frame = *stage.frame;
    QAction* stop = frame.action(vorix::res::ID_STOP);
    if (!stop)
        return 1;

    std::vector<double> latencies;
    for (int round = 0; round < rounds; ++round) {
        // From 0 to 20 mm (20 s at 1000 um/s); Stop comes 300 ms into it. The stage is put back at 0
        // first, so that every round's move is a long one.
        stage.device.setPosition({});
        frame.controlsBar()->edit(1001)->setText("20000");
        stage.device.clearReceived();
        std::optional<std::chrono::steady_clock::time_point> pressed;
        QTimer::singleShot(300, &frame, [&] {
            if (!stage.device.moving())
                return;  // the move has not started: no figure this round
            pressed = std::chrono::steady_clock::now();
            stop->trigger();
        });
        frame.controlsBar()->button(1000)->click();
        if (!pressed)
            continue;
        for (const vorix::sim::ReceivedByte& received : stage.device.received())
            if (received.byte == kInterrupt && received.at >= *pressed) {
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(received.at - *pressed).count());
                break;
            }
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "no round reached the interrupt\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    std::printf(
        "Stop to the interrupt on the wire, %zu of %d rounds: median %.3f ms, worst %.3f ms "
        "(target <= 5 ms) %s\n",
        latencies.size(), rounds, median, latencies.back(), median <= 5.0 ? "met" : "MISSED");
    return 0;
}
