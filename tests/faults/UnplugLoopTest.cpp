// The serial line vanishing in the middle of a move, a hundred times over: an adapter pulled out and
// plugged in again. Each time the user must be told once, and at once (not after the 6 to 7 s a silent
// controller is given); the program must sleep while the message waits for an answer; Yes must reopen
// the port once the device is back under its name; and the program must never send the move again.
#include "StageFixture.h"
#include "WhenReady.h"
#include "bench/CpuMeter.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace vorix;
using namespace vorix::test;

namespace {

constexpr int kCycles = 100;
// How long the user reads the message before answering; the program's event loop runs meanwhile, as
// it does under a real message box.
constexpr int kReadingMs = 200;

TEST(UnplugLoop, EveryCycleIsToldOnceRecoversAndNeverMovesAgain)
{
    StageFixture fx(4.0);
    fx.pointPortAtDevice();
    fx.writeSettings(kExampleLine);

    QElapsedTimer sinceUnplug;
    std::vector<qint64> toldAfterMs;
    double worstCpuShare = 0;
    int warnings = 0;
    size_t backAt = 0;
    fx.prompter.onMessage([&](const ShownPrompt& prompt) {
        ++warnings;
        toldAfterMs.push_back(sinceUnplug.elapsed());
        EXPECT_EQ(prompt.text, QLatin1String(kCannotCommunicate));
        // The user reads the message while the line is still gone.
        const bench::CpuMeter reading;
        QEventLoop loop;
        QTimer::singleShot(kReadingMs, &loop, &QEventLoop::quit);
        loop.exec();
        worstCpuShare = std::max(worstCpuShare, reading.share());
    });
    // In the communications dialog the adapter is back, under the same name.
    fx.onCommChoice = [&](LinkSettings&) {
        fx.device.start();
        fx.pointPortAtDevice();
        backAt = fx.device.receivedBytes().size();
    };
    CMainFrame* frame = fx.start();

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        fx.device.setPosition({0, 0, 0});
        fx.device.clearReceived();
        warnings = 0;
        fx.prompter.answer(PromptAnswer::Yes);
        // 2 mm away: half a second at four times real speed; the line goes as soon as the stage moves.
        whenReady(
            frame, [&fx] { return fx.device.moving(); },
            [&] {
                sinceUnplug.start();
                fx.device.closeLine();
            });
        frame->controlsBar()->edit(res::IDC_EDIT_X)->setText(QStringLiteral("2000"));
        frame->controlsBar()->button(res::IDC_MOVE)->click();

        ASSERT_EQ(warnings, 1) << "unplugged " << sinceUnplug.isValid() << " wire "
                               << bytesOf(fx.device.receivedBytes()).toHex(' ').toStdString();
        ASSERT_TRUE(frame->link().isOpen());
        ASSERT_FALSE(frame->isBusy());
        const QByteArray afterBack = bytesOf(fx.device.receivedBytes()).mid(qsizetype(backAt));
        for (const QByteArray& command : commandsOnWire(afterBack))
            ASSERT_FALSE(command.startsWith('m'))
                << "moved again after the line came back: " << afterBack.toHex(' ').toStdString();
        // The controller finishes the move it had (on its own, as a real one does) before the next cycle.
        QElapsedTimer settling;
        settling.start();
        while (fx.device.moving() && settling.elapsed() < 5000)
            QThread::msleep(5);
        ASSERT_FALSE(fx.device.moving());
    }
    EXPECT_TRUE(fx.prompter.unexpected().isEmpty());

    std::sort(toldAfterMs.begin(), toldAfterMs.end());
    std::printf(
        "%d unplugs: told after %lld ms median, %lld ms at worst (target 1000 ms); "
        "while the message waited, at most %.1f %% of a core\n",
        kCycles, static_cast<long long>(toldAfterMs[toldAfterMs.size() / 2]),
        static_cast<long long>(toldAfterMs.back()), worstCpuShare * 100);
    // Told by the hang-up itself: a silent controller is only given up on after 6 s.
    EXPECT_LT(toldAfterMs.back(), 6000);
    // Sleeping under a message costs next to nothing; a read notifier left firing on the dead line
    // would take a whole core.
    EXPECT_LT(worstCpuShare, 0.5);
}

}  // namespace

int main(int argc, char** argv)
{
    // Also when ctest lists the tests, which it does without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
