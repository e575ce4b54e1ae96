// The serial line vanishing in the middle of a move, a hundred times over: an adapter pulled out and
// plugged in again. Each time the user must be told once; Yes must reopen the port once the device is
// back under its name; and the program must never send the move again. (How soon the user is told and
// what the program costs while the message waits are figures of bench_unplug.)
#include "StageFixture.h"
#include "WhenReady.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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

    int warnings = 0;
    int cutShort = 0;
    size_t backAt = 0;
    fx.prompter.onMessage([&](const ShownPrompt& prompt) {
        // After the recovery, the move is told cut short, with where the stage stopped.
        if (prompt.text.startsWith(QString::fromUtf8(kMoveCutShort).section(QLatin1String("%1"), 0, 0))) {
            ++cutShort;
            return;
        }
        ++warnings;
        EXPECT_EQ(prompt.text, QLatin1String(kCannotCommunicate));
        // The user reads the message while the line is still gone.
        QEventLoop loop;
        QTimer::singleShot(kReadingMs, &loop, &QEventLoop::quit);
        loop.exec();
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
        cutShort = 0;
        fx.prompter.answer(PromptAnswer::Yes);
        // 2 mm away, half a second at four times real speed. The end of the move is held back, so that the
        // window still waits for it however late the test looks: the line goes once the move has
        // reached the controller.
        fx.device.setFault({sim::FaultMode::Hold, 0, 1, 'm'});
        whenReady(
            frame, [&fx] { return fx.wire().size() >= 14 && fx.wire().startsWith('m'); },
            [&fx] { fx.device.closeLine(); });
        frame->controlsBar()->edit(res::IDC_EDIT_X)->setText(QStringLiteral("2000"));
        frame->controlsBar()->button(res::IDC_MOVE)->click();

        ASSERT_EQ(warnings, 1) << "wire " << bytesOf(fx.device.receivedBytes()).toHex(' ').toStdString();
        ASSERT_EQ(cutShort, 1);
        ASSERT_TRUE(frame->link().isOpen());
        ASSERT_FALSE(frame->isBusy());
        const QByteArray afterBack = bytesOf(fx.device.receivedBytes()).mid(qsizetype(backAt));
        // The stop is the first thing on the reopened port.
        ASSERT_TRUE(afterBack.startsWith(protocol::interrupt())) << afterBack.toHex(' ').toStdString();
        for (const QByteArray& command : commandsOnWire(afterBack))
            ASSERT_FALSE(command.startsWith('m'))
                << "moved again after the line came back: " << afterBack.toHex(' ').toStdString();
        // The stop has ended the move the controller still had.
        ASSERT_TRUE(waitUntil([&fx] { return !fx.device.moving(); }));
        // The position shown is the one read back after the recovery: on the way, never beyond.
        ASSERT_GE(frame->stage().position().X, 0);
        ASSERT_LE(frame->stage().position().X, 2000 * 25);
    }
    EXPECT_TRUE(fx.prompter.unexpected().isEmpty());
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
