// The link over a real pseudo-terminal, with the simulated controller at the other end: round trips,
// the reply time-outs and what the user is told when the controller is silent or the line vanishes.
#include "FakeLinkClock.h"
#include "LinkOnSimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vorix {
namespace {

using test::hexBytes;

using sim::Fault;
using sim::FaultMode;
using test::FakeLinkClock;
using test::ProcessExitRequested;

class LinkOverPty : public ::testing::Test, protected test::LinkOnSimulator {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    FakeLinkClock* useFakeClock()
    {
        auto clock = std::make_unique<FakeLinkClock>();
        FakeLinkClock* raw = clock.get();
        link.setClock(std::move(clock));
        return raw;
    }

    // Waits on the event loop for the completion byte of a move, as the window's waits do.
    bool waitForCompletion(int limitMs = 5000)
    {
        QEventLoop loop;
        bool arrived = false;
        QObject::connect(&link, &ControllerLink::completionArrived, &loop, [&] {
            arrived = true;
            loop.quit();
        });
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        link.startCompletionRead();
        if (!arrived)
            loop.exec();
        return arrived;
    }

};

TEST_F(LinkOverPty, positionRequestRoundTrip)
{
    device.setPosition({25, -25, 317500});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{25, -25, 317500}));
    EXPECT_EQ(received(), hexBytes("63 0D"));
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_F(LinkOverPty, moveEndsWithCompletionByteAndNewPosition)
{
    ASSERT_EQ(link.WriteBytes(protocol::move({-1, 0, 12700 * 25})), IoStatus::Ok);
    ASSERT_TRUE(waitForCompletion());
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{-1, 0, 12700 * 25}));
    EXPECT_EQ(received(), hexBytes("6D FFFFFFFF 00000000 3CD80400 0D 63 0D"));
}

TEST_F(LinkOverPty, velocityCommandReachesTheController)
{
    commands.SendVelocity(1000 + 0x8000);
    ASSERT_TRUE(device.waitForReceived(4, std::chrono::seconds(2)));
    EXPECT_EQ(received(), hexBytes("56 E8 83 0D"));
    EXPECT_EQ(device.velocityWord(), 1000 + 0x8000);
}

TEST_F(LinkOverPty, refreshReadsUpToTheCarriageReturn)
{
    commands.RefreshControllerDisplay();
    EXPECT_TRUE(prompter.shown().isEmpty());
    // Nothing of the display text is left behind for the next reply.
    device.setPosition({50, 0, 0});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{50, 0, 0}));
}

TEST_F(LinkOverPty, answerAfterFiveSecondsIsAccepted)
{
    FakeLinkClock* clock = useFakeClock();
    device.setFault({FaultMode::Hold});
    clock->onTick = [&](int elapsed) {
        if (elapsed == 5)
            device.releaseHeld();
    };
    device.setPosition({100, 200, 300});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{100, 200, 300}));
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_F(LinkOverPty, silentControllerGivesTheWarningAndNoEndsTheProgram)
{
    useFakeClock();
    device.setFault({FaultMode::Silent});
    prompter.answer(PromptAnswer::No);
    try {
        commands.ReadPosition();
        FAIL() << "the program should have ended";
    } catch (const ProcessExitRequested& exit) {
        EXPECT_EQ(exit.code, -1);
    }
    ASSERT_EQ(prompter.shown().size(), 1);
    const auto& warning = prompter.shown().first();
    EXPECT_EQ(warning.text,
              "Cannot communicate with the controller.\r Please make sure controller is turned on!\r Or reset "
              "communication?");
    EXPECT_EQ(warning.caption, "Warning");
    EXPECT_EQ(warning.icon, PromptIcon::Warning);
    EXPECT_EQ(warning.buttons, PromptButtons::YesNo);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkOverPty, requestAtSecond57TimesOutAtSecond4)
{
    auto clock = std::make_unique<FakeLinkClock>(57);
    FakeLinkClock* raw = clock.get();
    link.setClock(std::move(clock));
    device.setFault({FaultMode::Silent});
    int warnedAt = -1;
    prompter.onMessage([&](const test::ShownPrompt&) { warnedAt = raw->second(); });
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.ReadPosition(), ProcessExitRequested);
    EXPECT_EQ(warnedAt, 4);
}

TEST_F(LinkOverPty, recoveryReopensTheChosenPortAndReadsTheRealPosition)
{
    useFakeClock();
    sim::SimulatedController other{{1000.0, false}};
    ASSERT_TRUE(other.start());
    other.setPosition({2500, 5000, 7500});
    link.ports().map("COM2", QString::fromStdString(other.devicePath()));
    device.setFault({FaultMode::Silent});
    prompter.answer(PromptAnswer::Yes);
    bool recoveryFlagSeen = false;
    commands.setCommChoice([&] {
        recoveryFlagSeen = settings.m_bRecoveryOpen;
        settings.m_strPort = "COM2";
        settings.m_nPortRadio = 1024;
    });
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{2500, 5000, 7500}));
    EXPECT_TRUE(recoveryFlagSeen);
    EXPECT_FALSE(settings.m_bRecoveryOpen);
    EXPECT_EQ(prompter.shown().size(), 1);
}

TEST_F(LinkOverPty, silentControllerOnOtherReadsGetsTheSameCourse)
{
    // A refresh whose reply never ends: the read gives up, the user is asked, and Yes reopens
    // the port so the next exchange works again.
    useFakeClock();
    device.setFault({FaultMode::Silent, 0, 1, 'n'});
    prompter.answer(PromptAnswer::Yes);
    commands.RefreshControllerDisplay();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().buttons, PromptButtons::YesNo);
    EXPECT_TRUE(link.isOpen());
    device.setFault({});
    device.setPosition({75, 0, 0});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{75, 0, 0}));
}

TEST_F(LinkOverPty, shortReplyTimesOutInsteadOfHanging)
{
    useFakeClock();
    device.setFault({FaultMode::Short, 0, 3, 'c'});
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.ReadPosition(), ProcessExitRequested);
    EXPECT_EQ(prompter.shown().size(), 1);
}

TEST_F(LinkOverPty, garbledReplyIsTakenAsItCame)
{
    // Replies are not validated: a garbled position is still 13 bytes and is read as a position.
    device.setFault({FaultMode::Garbage, 0, 1, 'c'});
    commands.ReadPosition();
    EXPECT_TRUE(prompter.shown().isEmpty());
    device.setFault({});
    device.setPosition({0, 25, 0});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{0, 25, 0}));
}

TEST_F(LinkOverPty, vanishedLineIsToldOnceAndNeverHangs)
{
    int lost = 0;
    QObject::connect(&link, &ControllerLink::lineLost, [&] { ++lost; });
    device.closeLine();
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.ReadPosition(), ProcessExitRequested);
    EXPECT_EQ(prompter.shown().size(), 1);
    EXPECT_LE(lost, 1);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkOverPty, vanishedLineEndsAWaitingMove)
{
    device.setSpeedFactor(0.001);
    ASSERT_EQ(link.WriteBytes(protocol::move({317500, 0, 0})), IoStatus::Ok);
    QEventLoop loop;
    QObject::connect(&link, &ControllerLink::lineLost, &loop, &QEventLoop::quit);
    QTimer::singleShot(50, [&] { device.closeLine(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    link.startCompletionRead();
    loop.exec();
    EXPECT_TRUE(link.lineGone());
    EXPECT_FALSE(link.completionPending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkOverPty, traceRecordsEveryByteWithDirection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    ASSERT_TRUE(link.trace().open(path));
    device.setPosition({25, 0, 0});
    commands.ReadPosition();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("> 63 0D")) << text.toStdString();
    EXPECT_TRUE(text.contains("< 19 00 00 00 00 00 00 00 00 00 00 00 0D")) << text.toStdString();
}

TEST(LinkExit, unopenablePortEndsTheProcessWithStatus255)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/link_exit_probe", {"/dev/vorix-no-such-device"});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 255);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "Warning: Cannot open serial port. Please check hardware.");
}

// The same link, but opened by each test itself, since opening is what fails.
class LinkOpenFailures : public ::testing::Test, protected test::LinkOnSimulator {};

TEST_F(LinkOpenFailures, missingDeviceIsToldAndEndsTheProgram)
{
    link.ports().map("COM1", "/dev/vorix-no-such-device");
    try {
        commands.OpenPort();
        FAIL() << "the program should have ended";
    } catch (const ProcessExitRequested& exit) {
        EXPECT_EQ(exit.code, -1);
    }
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, "Cannot open serial port. Please check hardware.");
    EXPECT_EQ(prompter.shown().first().caption, "Warning");
    EXPECT_EQ(prompter.shown().first().icon, PromptIcon::Warning);
}

TEST_F(LinkOpenFailures, settingsThePortCannotTakeAreTold)
{
    settings.m_strSettings = "fast,N,8,1";
    EXPECT_THROW(open(), ProcessExitRequested);
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, "Cannot set serial port properly. Please check hardware.");
    EXPECT_FALSE(link.isOpen());
}

}  // namespace
}  // namespace vorix
