// The link over a real pseudo-terminal, with the simulated controller at the other end: round trips,
// the reply time-outs and what the user is told when the controller is silent or the line vanishes.
#include "FakeLinkClock.h"
#include "LinkOnSimulator.h"
#include "TestFiles.h"
#include "Watchdog.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace vorix {
namespace {

using test::hexBytes;

using sim::Fault;
using sim::FaultMode;
using test::FakeLinkClock;
using test::ProcessExitRequested;

// Passes the system calls behind writes and purges on, and records their order.
class RecordingLineOps final : public SerialLineOps {
public:
    RecordingLineOps(QStringList* log, bool drains) : log_(log), drains_(drains) {}
    qint64 write(QSerialPort& port, const QByteArray& bytes) override
    {
        log_->append("write " + QString::fromLatin1(bytes.toHex(' ').toUpper()));
        return SerialLineOps::write(port, bytes);
    }
    bool drain(QSerialPort& port, QDeadlineTimer limit) override
    {
        log_->append("drain");
        return drains_ && SerialLineOps::drain(port, limit);
    }
    bool discard(QSerialPort& port, QSerialPort::Directions directions) override
    {
        log_->append(directions == QSerialPort::AllDirections ? "purge all" : "purge input");
        return SerialLineOps::discard(port, directions);
    }

private:
    QStringList* log_;
    bool drains_;
};

// A UART that takes no rate above 19200 baud: it refuses it as QSerialPort reports a refusal, with
// an error signal, and keeps its current setting.
class SlowUartLineOps final : public SerialLineOps {
public:
    bool configure(QSerialPort& port, const LineMode& mode) override
    {
        if (mode.baud > 19200) {
            emit port.errorOccurred(QSerialPort::UnsupportedOperationError);
            return false;
        }
        return SerialLineOps::configure(port, mode);
    }
};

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

    // Feeds the held replies to a request of `requestSize` bytes to the link on the fake clock's ticks:
    // `bytes` every `ticks` ticks. The reply is held before the first is let go, and the clock stands
    // still until the link has taken in what was released, so no tick overtakes bytes on their way and
    // the seconds between bytes are exactly `ticks`.
    FakeLinkClock* trickleHeldReplies(int requestSize, int bytes, int ticks)
    {
        FakeLinkClock* clock = useFakeClock();
        device.clearReceived();
        released_ = 0;
        clock->onTick = [this, requestSize, bytes, ticks](int elapsed) {
            if (elapsed % ticks == 0) {
                ASSERT_TRUE(
                    device.waitForReceived(static_cast<size_t>(requestSize), std::chrono::seconds(5)));
                released_ += static_cast<qint64>(device.releaseHeld(static_cast<size_t>(bytes)));
            }
        };
        clock->mayTick = [this] { return link.bytesWaiting() >= released_; };
        return clock;
    }

    // Reads the trace written so far.
    static QString traceText(const QString& path) { return QString::fromUtf8(test::readFile(path)); }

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

    qint64 released_ = 0;
};

// The real clock slices a wait so that it wakes just after the seconds field ticks: a slice is never
// more than a second, and sleeping one always sees the field move on (the time-out tests all step a
// fake clock instead).
TEST(SystemClock, aSliceEndsJustPastTheNextTick)
{
    SystemLinkClock clock;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int before = clock.second();
        const int slice = clock.sliceMs();
        ASSERT_GE(slice, 1);
        ASSERT_LE(slice, 1001);
        QThread::msleep(static_cast<unsigned long>(slice));
        EXPECT_NE(clock.second(), before);
    }
}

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

TEST_F(LinkOverPty, refreshReadsUpToTheCarriageReturnAndNoFurther)
{
    // A byte follows the display text's CR: the refresh takes the text and its CR, not that byte.
    FakeLinkClock* clock = useFakeClock();
    clock->onPause = [&](int) {
        ASSERT_TRUE(device.waitForReceived(2, std::chrono::seconds(5)));
        device.sendUnasked({0x55});
    };
    commands.RefreshControllerDisplay();
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(received(), hexBytes("6E 0D"));
    QByteArray next;
    ASSERT_EQ(link.ReadBytes(1, &next), IoStatus::Ok);
    EXPECT_EQ(next, hexBytes("55"));
}

TEST_F(LinkOverPty, answerAfterFiveSecondsIsAccepted)
{
    // The reply is let go in the fifth second, and the clock stands there until it is in.
    FakeLinkClock* clock = useFakeClock();
    device.setFault({FaultMode::Hold});
    clock->onTick = [&](int elapsed) {
        if (elapsed == 5)
            device.releaseHeld();
    };
    clock->mayTick = [&] { return clock->elapsed() < 5; };
    device.setPosition({100, 200, 300});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{100, 200, 300}));
    EXPECT_EQ(clock->elapsed(), 5);
    EXPECT_TRUE(prompter.shown().isEmpty());
}

// The two deadline rules, with replies that trickle in on the clock's ticks.
TEST_F(LinkOverPty, positionReplyTricklingPastSevenSecondsTimesOut)
{
    // One byte a second: the 13 bytes would take 13 s, but the position reply counts from the request.
    FakeLinkClock* clock = trickleHeldReplies(2, 1, 1);
    device.setFault({FaultMode::Hold, 0, 1, 'c'});
    int warnedAt = -1;
    prompter.onMessage([&](const test::ShownPrompt&) { warnedAt = clock->elapsed(); });
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.ReadPosition(), ProcessExitRequested);
    EXPECT_EQ(warnedAt, 7);
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, kCannotCommunicate);
}

struct TrickleCase {
    const char* name;
    int bytes;  // released together ...
    int ticks;  // ... every this many seconds
    IoStatus expected;
};

void PrintTo(const TrickleCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkLastByteDeadline : public LinkOverPty, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(LinkLastByteDeadline, otherRepliesCountFromTheirLastByte)
{
    // An upload reply of four records, 2 + 4 x 16 + 1 bytes, trickling in.
    device.setProgram(2, {{500, 250, -500, 750}, {0, 0, 0, 0}, {0x8000 | 200, 0, 0, 25}, {1, 2, 3, 4}});
    const int replySize = 2 + 4 * protocol::kUploadRecordSize + 1;
    FakeLinkClock* clock = trickleHeldReplies(4, GetParam().bytes, GetParam().ticks);
    device.setFault({FaultMode::Hold, 0, 1, 'u'});
    ASSERT_EQ(link.WriteBytes(protocol::uploadRequest(2)), IoStatus::Ok);
    QByteArray reply;
    EXPECT_EQ(link.ReadBytes(replySize, &reply), GetParam().expected);
    if (GetParam().expected == IoStatus::Ok) {
        EXPECT_EQ(reply.size(), replySize);
        EXPECT_EQ(protocol::decodeInt16(reply), 4);
        EXPECT_GT(clock->elapsed(), 7);  // far past the position reply's limit
    } else {
        EXPECT_EQ(clock->elapsed(), 7);  // given up before the first byte, due at 8
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, LinkLastByteDeadline,
                         ::testing::Values(TrickleCase{"OneByteASecond", 1, 1, IoStatus::Ok},
                                           TrickleCase{"ThreeBytesEverySixSeconds", 3, 6, IoStatus::Ok},
                                           TrickleCase{"AByteEveryEightSeconds", 1, 8, IoStatus::TimedOut}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(
        warning.text,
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
    {
        const test::Watchdog bound(20, "the refresh's read up to CR never returned from a silent controller");
        commands.RefreshControllerDisplay();
    }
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

TEST_F(LinkOverPty, replyNotEndingInCRIsNotTakenForAPosition)
{
    // Garbled on the line, the 13 bytes still come but the last is not CR: that is a failed exchange,
    // not a position to show and move from. Yes reopens the port and the position is read again.
    device.setPosition({0, 25, 0});
    device.setFault({FaultMode::Garbage, 0, 1, 'c'});
    prompter.answer(PromptAnswer::Yes);
    commands.setCommChoice([&] { device.setFault({}); });
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{0, 25, 0}));
    EXPECT_EQ(prompter.texts(), QStringList{kCannotCommunicate});
    EXPECT_TRUE(link.isOpen());
}

TEST_F(LinkOverPty, vanishedLineIsToldOnceAndNeverHangs)
{
    int lost = 0;
    QObject::connect(&link, &ControllerLink::lineLost, [&] { ++lost; });
    device.closeLine();
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.ReadPosition(), ProcessExitRequested);
    EXPECT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(lost, 1);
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

TEST_F(LinkOverPty, writtenBytesLeaveTheLineBeforeAnyPurge)
{
    // A Halt as the program dialogs send it: velocity 1, then e, 03 and e with purges right behind
    // them. Each write is drained before the purge that follows it, and every byte reaches the
    // controller (a pseudo-terminal keeps written bytes in transit, where a purge of the output used
    // to drop the first e).
    QStringList log;
    link.setLineOps(std::make_unique<RecordingLineOps>(&log, true));
    commands.SendVelocity(1);
    ASSERT_EQ(link.WriteBytes(protocol::continueCommand()), IoStatus::Ok);
    link.purgeAll();
    ASSERT_EQ(link.WriteBytes(protocol::interrupt()), IoStatus::Ok);
    link.pause(kSettleMs);
    link.purgeAll();
    ASSERT_EQ(link.WriteBytes(protocol::continueCommand()), IoStatus::Ok);
    link.purgeAll();
    // Nothing is left unsent for the purges to drop, so they drop received bytes only.
    EXPECT_EQ(log,
              QStringList({"write 56 01 00 0D", "drain", "purge input", "write 65 0D", "drain", "purge input",
                           "write 03 0D", "drain", "purge input", "write 65 0D", "drain", "purge input"}));
    ASSERT_TRUE(device.waitForReceived(10, std::chrono::seconds(5))) << received().toHex(' ').toStdString();
    EXPECT_EQ(received(), hexBytes("56 01 00 0D 65 0D 03 0D 65 0D"));
}

TEST_F(LinkOverPty, writeThatNeverLeavesTheLineIsAFailedWrite)
{
    // A stuck adapter: the bytes stay in its queue past the write limit. The write fails, no purge
    // follows it, and the user gets the communication warning.
    QStringList log;
    link.setLineOps(std::make_unique<RecordingLineOps>(&log, false));
    prompter.answer(PromptAnswer::No);
    EXPECT_THROW(commands.SendContinue(), ProcessExitRequested);
    EXPECT_EQ(log, QStringList({"write 65 0D", "drain"}));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, kCannotCommunicate);
}

TEST_F(LinkOverPty, fullPurgeDropsWhatAFailedWriteLeftUnsent)
{
    QStringList log;
    link.setLineOps(std::make_unique<RecordingLineOps>(&log, false));
    EXPECT_EQ(link.WriteBytes(protocol::continueCommand()), IoStatus::TimedOut);
    link.purgeAll();
    link.purgeAll();
    EXPECT_EQ(log, QStringList({"write 65 0D", "drain", "purge all", "purge input"}));
}

TEST_F(LinkOverPty, deviceThatNeverSendsACarriageReturnIsGivenUpOn)
{
    // A wrong device, or a wrong baud rate: bytes without end and no CR. The refresh reads a bounded
    // number of them, then the user gets the silent controller's warning, and Yes reopens the port.
    device.setFault({FaultMode::Chatter});
    prompter.answer(PromptAnswer::Yes);
    {
        const test::Watchdog bound(20,
                                   "the refresh's read up to CR never returned from a stream without a CR");
        commands.RefreshControllerDisplay();
    }
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, kCannotCommunicate);
    EXPECT_TRUE(link.isOpen());
    device.setFault({});
    device.setPosition({125, 0, 0});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{125, 0, 0}));
    EXPECT_EQ(prompter.shown().size(), 1);
}

// A device streaming at the line's own pace, 9600 baud, without a CR: the 1 MiB bound alone would
// hold the window for 18 minutes. No CR within 6 to 7 s of the read's start is a silent controller.
TEST_F(LinkOverPty, streamWithoutACarriageReturnIsGivenUpOnInSevenSeconds)
{
    struct Case {
        const char* what;
        std::function<IoStatus()> read;
    };
    const Case cases[] = {
        {"a read up to CR", [this] { return link.ReadUntilCR(); }},
        {"the refresh's answer, with the warning",
         [this] {
             prompter.answer(PromptAnswer::Yes);
             commands.RefreshControllerDisplay();
             return prompter.shown().size() == 1 && prompter.shown().first().text == kCannotCommunicate
                        ? IoStatus::TimedOut
                        : IoStatus::Ok;
         }},
    };
    device.setPacing(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.clear();
        FakeLinkClock* clock = useFakeClock();
        device.setFault({FaultMode::Chatter});
        ASSERT_TRUE(device.waitForSent(1, std::chrono::seconds(5)));
        {
            const test::Watchdog bound(20, "a read up to CR never returned from a paced stream without a CR");
            EXPECT_EQ(c.read(), IoStatus::TimedOut);
        }
        // The ticks are the sleeps for more data: a second each, seven of them at most.
        EXPECT_LE(clock->elapsed(), kReplyTimeoutTicks + 1);
        device.setFault({});
        link.purgeAll();
    }
    link.setClock(std::make_unique<SystemLinkClock>());
    device.setPosition({125, 0, 0});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{125, 0, 0}));
}

TEST_F(LinkOverPty, readUpToCRSaysHowManyBytesCameBeforeIt)
{
    const struct {
        const char* bytes;
        qint64 skipped;
    } cases[] = {{"0D", 0}, {"41 0D", 1}, {"00 FF 0D 00", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray sent = hexBytes(c.bytes);
        device.sendUnasked({sent.begin(), sent.end()});
        ASSERT_TRUE(device.waitForSent(static_cast<size_t>(sent.size()), std::chrono::seconds(5)));
        qint64 skipped = -1;
        EXPECT_EQ(link.ReadUntilCR(&skipped), IoStatus::Ok);
        EXPECT_EQ(skipped, c.skipped);
        link.purgeAll();
        device.clearReceived();
    }
}

TEST_F(LinkOverPty, refusedLineSettingLeavesThePortOpenAsItWas)
{
    // The communications dialog applies a rate the port refuses; it goes on at its current setting.
    link.setLineOps(std::make_unique<SlowUartLineOps>());
    int lost = 0;
    QObject::connect(&link, &ControllerLink::lineLost, [&] { ++lost; });
    EXPECT_EQ(link.applyMode("115200,N,8,1"), ControllerLink::OpenResult::CannotConfigure);
    QCoreApplication::processEvents();
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.lineGone());
    EXPECT_EQ(lost, 0);
    device.setPosition({0, 0, 50});
    EXPECT_EQ(commands.ReadPosition(), (StagePosition{0, 0, 50}));
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(device.lineBaud(), 9600);
}

TEST_F(LinkOverPty, aReadTakesNoByteOfItsReplyForACompletion)
{
    // A completion read left pending, then a read with no purge before it: the reply is whole.
    int completions = 0;
    QObject::connect(&link, &ControllerLink::completionArrived, [&] { ++completions; });
    useFakeClock();
    device.setPosition({25, 50, 75});
    link.startCompletionRead();
    ASSERT_TRUE(link.completionPending());
    ASSERT_EQ(link.WriteBytes(protocol::positionRequest()), IoStatus::Ok);
    QByteArray reply;
    ASSERT_EQ(link.ReadBytes(protocol::kPositionReplySize, &reply), IoStatus::Ok);
    EXPECT_EQ(protocol::decodePosition(reply), (StagePosition{25, 50, 75}));
    EXPECT_FALSE(link.completionPending());
    EXPECT_EQ(completions, 0);
}

TEST_F(LinkOverPty, commandAnswersAreGoneAfterThePauseAndPurge)
{
    // The controller answers e, V, r and o with a byte during the settling pause. The purge drops it
    // (the trace shows it), abandons a pending completion read, and the next reply starts clean.
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    ASSERT_TRUE(link.trace().open(path));
    FakeLinkClock* clock = useFakeClock();
    int completions = 0;
    QObject::connect(&link, &ControllerLink::completionArrived, [&] { ++completions; });
    const struct {
        const char* name;
        std::function<void()> send;
        QByteArray bytes;
    } cases[] = {
        {"continue", [&] { commands.SendContinue(); }, hexBytes("65 0D")},
        {"velocity", [&] { commands.SendVelocity(1000); }, hexBytes("56 E8 03 0D")},
        {"reset", [&] { commands.SendAndSettle(protocol::reset()); }, hexBytes("72 0D")},
        {"set origin", [&] { commands.SendAndSettle(protocol::setOrigin()); }, hexBytes("6F 0D")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.clearReceived();
        // The answer has left the device before the pause is over.
        clock->onPause = [&](int) { ASSERT_TRUE(device.waitForSent(1, std::chrono::seconds(5))); };
        const qsizetype traced = traceText(path).size();
        link.startCompletionRead();
        c.send();
        EXPECT_FALSE(link.completionPending());
        EXPECT_EQ(received(), c.bytes);
        EXPECT_TRUE(traceText(path).mid(traced).contains(" x 0D\n")) << traceText(path).toStdString();

        clock->onPause = nullptr;
        device.setPosition({250, 0, 0});
        ASSERT_EQ(link.WriteBytes(protocol::positionRequest()), IoStatus::Ok);
        QByteArray reply;
        ASSERT_EQ(link.ReadBytes(protocol::kPositionReplySize, &reply), IoStatus::Ok);
        EXPECT_EQ(protocol::decodePosition(reply), (StagePosition{250, 0, 0}));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_F(LinkOverPty, shortFormBaudOpensAtTheRateItStandsFor)
{
    settings.m_strSettings = "24,N,8,1";
    commands.OpenPort();
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(device.lineBaud(), 2400);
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
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(),
              "Warning: Cannot open serial port. Please check hardware.");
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
