// The serial line vanishing in the middle of a move, twenty times over: how soon the user is told
// (target: well under the 6 to 7 s after which a silent controller is given up on, 1000 ms at worst)
// and what the program costs while the message waits for an answer (target: below 10 % of a core; a
// read notifier left firing on the dead line would take a whole core).
//   bench_unplug [CYCLES]   (20 by default)
#include "CpuMeter.h"
#include "StageFixture.h"
#include "WhenReady.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorix;
using namespace vorix::test;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    constexpr int kReadingMs = 200;  // the user reads the message while the line is still gone

    StageFixture fx(4.0);
    fx.pointPortAtDevice();
    fx.writeSettings(kExampleLine);
    QElapsedTimer sinceUnplug;
    std::vector<qint64> toldAfterMs;
    double worstCpuShare = 0;
    fx.prompter.onMessage([&](const ShownPrompt&) {
        toldAfterMs.push_back(sinceUnplug.elapsed());
        const bench::CpuMeter reading;
        QEventLoop loop;
        QTimer::singleShot(kReadingMs, &loop, &QEventLoop::quit);
        loop.exec();
        worstCpuShare = std::max(worstCpuShare, reading.share());
    });
    fx.onCommChoice = [&](LinkSettings&) {
        fx.device.start();
        fx.pointPortAtDevice();
    };
    CMainFrame* frame = fx.start();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        fx.device.setPosition({0, 0, 0});
        fx.prompter.answer(PromptAnswer::Yes);
        whenReady(
            frame, [&fx] { return fx.device.moving(); },
            [&] {
                sinceUnplug.start();
                fx.device.closeLine();
            });
        frame->controlsBar()->edit(res::IDC_EDIT_X)->setText(QStringLiteral("2000"));
        frame->controlsBar()->button(res::IDC_MOVE)->click();
        if (!waitUntil([&fx] { return !fx.device.moving(); }))
            return 1;
    }
    if (toldAfterMs.size() != size_t(cycles)) {
        std::printf("told %zu times in %d unplugs\n", toldAfterMs.size(), cycles);
        return 1;
    }
    std::sort(toldAfterMs.begin(), toldAfterMs.end());
    std::printf("%d unplugs: told after %lld ms median, %lld ms at worst (target 1000 ms): %s\n", cycles,
                static_cast<long long>(toldAfterMs[toldAfterMs.size() / 2]),
                static_cast<long long>(toldAfterMs.back()), toldAfterMs.back() < 1000 ? "met" : "NOT MET");
    std::printf("while the message waited: at most %.2f %% of a core (target below 10 %%): %s\n",
                worstCpuShare * 100, worstCpuShare < 0.10 ? "met" : "NOT MET");
    return 0;
}
