// The simulated device through its pseudo-terminal, as a host program sees it: plain POSIX I/O on the
// slave side in raw mode.

#include "ProtocolBytes.h"
#include "SimulatedController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

// posix_spawn takes the environment explicitly; passing this gives the child the test's own.
extern char** environ;

namespace vorix::sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only stops a hang; no test depends on it being this long.
constexpr auto kHangGuard = 5s;

// Milliseconds left for poll(), clamped at zero: once the deadline has passed, poll returns at
// once, whereas a negative timeout would make it wait without limit.
int pollMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// The host's end of the line.
class HostPort {
public:
    // Opens the slave side without making it the controlling terminal. Raw mode keeps the line
    // discipline from translating CR or acting on control bytes such as 0x03, so bytes pass both
    // ways unchanged; the speed set here is what lineBaud reports. If open fails, fd_ stays -1 and
    // isOpen tells the caller.
    explicit HostPort(const std::string& path, speed_t baud = B9600)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, baud);
        ::cfsetospeed(&tio, baud);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~HostPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Loops because write may take only part of the buffer; a failed write ends this helper with a
    // fatal test failure.
    void write(const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << "write failed: " << errno;
            done += static_cast<size_t>(n);
        }
    }

    // Reads until `count` bytes came or the hang guard ran out; returns what came.
    Bytes read(size_t count)
    {
        Bytes out;
        const auto deadline = Clock::now() + kHangGuard;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout, error or hangup ends the read early, so the caller gets fewer bytes than
            // it asked for and its size check fails rather than the test hanging.
            if (::poll(&p, 1, pollMs(deadline)) <= 0 || !(p.revents & POLLIN))
                break;
            uint8_t buffer[256];
            // Never asks for more than is still missing, so bytes past `count` stay on the line
            // for the next read; several tests rely on that to show that no extra byte came.
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0)
                break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

    Bytes ask(const Bytes& command, size_t replySize)
    {
        write(command);
        return read(replySize);
    }

private:
    int fd_ = -1;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp skips the test body, so no test runs against a device that did not
        // start or a port that did not open.
        ASSERT_TRUE(device.start());
        host = std::make_unique<HostPort>(device.devicePath());
        ASSERT_TRUE(host->isOpen()) << device.devicePath();
    }

    Position askPosition()
    {
        // Three little-endian 32-bit words and a CR.
        const Bytes reply = host->ask(cmd('c'), 13);
        EXPECT_EQ(reply.size(), 13u);
        // On a short reply the failure is recorded and a zero position returned, since get32 would
        // throw on the missing bytes.
        if (reply.size() != 13)
            return {};
        EXPECT_EQ(reply.back(), kCr);
        return {get32(reply, 0), get32(reply, 4), get32(reply, 8)};
    }

    // Speed factor 1000 runs device time a thousand times faster, so the moves here end in
    // milliseconds; with pacing off, replies go out as fast as the pseudo-terminal takes them.
    SimulatedController device{{.speedFactor = 1000.0, .pacing = false}};
    std::unique_ptr<HostPort> host;
};

TEST_F(DeviceTest, AnswersPositionRequest)
{
    EXPECT_FALSE(device.devicePath().empty());
    device.setPosition({1, -2, 0x01020304});
    EXPECT_EQ(host->ask(cmd('c'), 13), positionReply({1, -2, 0x01020304}));
}

// Positions count 25 units per micrometre: the target x of 250000 is the 10000 um below.
TEST_F(DeviceTest, MoveSendsOneCompletionByteAndEndsAtTarget)
{
    // 10000 um at 1000 um/s is ten seconds, 10 ms at speed factor 1000.
    EXPECT_EQ(host->ask(move({250000, -25000, 7}), 1), Bytes{kCr});
    // Had a second completion byte come, this reply would be shifted by one.
    EXPECT_EQ(askPosition(), (Position{250000, -25000, 7}));
    // The move has ended by the time its completion byte arrived.
    EXPECT_FALSE(device.moving());
}

TEST_F(DeviceTest, InterruptKeepsTheInterpolatedPosition)
{
    // Real time, so the 100 s move is still under way when the interrupt comes.
    device.setSpeedFactor(1.0);
    host->write(move({2500000, 0, 0}));  // 100 s
    // All 14 bytes of the move are in before moving() is checked.
    ASSERT_TRUE(device.waitForReceived(14, kHangGuard));
    EXPECT_TRUE(device.moving());
    // Under way before it is stopped: a microstep takes 40 us, less than a quick interrupt needs.
    const auto guard = Clock::now() + kHangGuard;
    while (device.position().x == 0 && Clock::now() < guard)
        std::this_thread::sleep_for(1ms);
    // 0x03 interrupts the move and is answered by one CR.
    EXPECT_EQ(host->ask(cmd(0x03), 1), Bytes{kCr});
    const Position stopped = askPosition();
    EXPECT_GT(stopped.x, 0);
    EXPECT_LT(stopped.x, 2500000);
    EXPECT_FALSE(device.moving());
    device.skipAhead(10s);  // a move still running would show
    EXPECT_EQ(askPosition(), stopped);
}

TEST_F(DeviceTest, VelocityWordAndSetOrigin)
{
    device.setPosition({500, 600, 700});
    // Each answers with a CR, which the host purges in normal use.
    EXPECT_EQ(host->ask(concat({velocity(0x8000 | 321), cmd('o')}), 2), (Bytes{kCr, kCr}));
    // After 'o' the position reads zero on every axis.
    EXPECT_EQ(askPosition(), Position{});
    // The velocity word keeps its top bit as sent.
    EXPECT_EQ(device.velocityWord(), 0x8000 | 321);
    EXPECT_EQ(device.position(), Position{});
}

TEST_F(DeviceTest, StatusReplyIs33Bytes)
{
    const Bytes status = host->ask(cmd('s'), 33);
    ASSERT_EQ(status.size(), 33u);
    EXPECT_EQ(status.back(), kCr);
    EXPECT_EQ(askPosition(), Position{});  // nothing more came after it
}

TEST_F(DeviceTest, DisplayRefreshEndsInCr)
{
    // The reply to 'n' has no fixed length, so it is read one byte at a time up to the CR, which
    // leaves nothing after it consumed.
    host->write(cmd('n'));
    Bytes text;
    while (text.empty() || text.back() != kCr) {
        const Bytes b = host->read(1);
        ASSERT_EQ(b.size(), 1u);
        text.push_back(b[0]);
    }
    // At least one byte of text comes before the CR.
    EXPECT_GT(text.size(), 1u);
}

TEST_F(DeviceTest, DownloadWithPausesThenUploadRoundTrips)
{
    const std::vector<StoredStep> steps{{0x8000 + 200, 25, -50, 75}, {0, 0, 0, 0}};
    host->write(downloadHeader(3, 2));
    for (const StoredStep& s : steps)
        host->write(downloadRecord(s));
    // The upload reply: a 16-bit step count, 16 bytes per step (four 32-bit words) and a CR, 2 +
    // 32 + 1 = 35 bytes; steps go down as 14 bytes but come back as 16.
    const Bytes reply = host->ask(slotCmd('u', 3), 2 + 2 * 16 + 1);
    ASSERT_EQ(reply.size(), 35u);
    EXPECT_EQ(get16(reply, 0), 2);
    // The 16-bit word 0x80C8 has its top bit set, so it comes back sign-extended as 0xFFFF80C8.
    EXPECT_EQ(get32(reply, 2), static_cast<int32_t>(0xFFFF0000u | (0x8000 + 200)));
    EXPECT_EQ(get32(reply, 6), 25);
    EXPECT_EQ(get32(reply, 10), -50);
    EXPECT_EQ(get32(reply, 14), 75);
    // The second step's velocity word starts at 2 + 16 = 18.
    EXPECT_EQ(get32(reply, 18), 0);
    EXPECT_EQ(reply.back(), kCr);
    EXPECT_EQ(device.program(3), steps);
}

TEST_F(DeviceTest, ProgramPausesUntilContinue)
{
    device.setSpeedFactor(0.0);  // instant moves: the run is at the pause as soon as 'k' is handled
    // Steps are velocity word, x, y, z; the run halts at the all-zero middle step.
    device.setProgram(4, {{1000, 2500, 0, 0}, {0, 0, 0, 0}, {1000, 2500, 5000, 0}});
    host->write(slotCmd('k', 4));
    const Bytes status = host->ask(cmd('s'), 33);  // comes first: the run has not ended
    ASSERT_EQ(status.size(), 33u);
    EXPECT_EQ(status[14], 4);
    EXPECT_EQ(status[15], 1);
    // Only the first step has been made: x is 2500, y still 0.
    EXPECT_EQ(device.position(), (Position{2500, 0, 0}));

    // 'e' lets the run go on to its end, and the single CR marks that end.
    EXPECT_EQ(host->ask(cmd('e'), 1), Bytes{kCr});  // the end byte
    // The last step's position, reached with no further halt.
    EXPECT_EQ(askPosition(), (Position{2500, 5000, 0}));
    EXPECT_FALSE(device.programRunning());
}

TEST_F(DeviceTest, RelativeModeProgram)
{
    device.setPosition({100, 100, 100});
    device.setProgram(1, {{2000, 2500, -100, 0}, {2000, 2500, 0, 50}});
    // 'b' switches to relative mode and 'a' back; each is answered by a CR.
    EXPECT_EQ(host->ask(cmd('b'), 1), Bytes{kCr});
    EXPECT_TRUE(device.relativeMode());
    // The run is answered with one CR.
    EXPECT_EQ(host->ask(slotCmd('k', 1), 1), Bytes{kCr});
    // In relative mode each step adds to the position: x 100 + 2500 + 2500 = 5100, y 100 - 100 + 0
    // = 0, z 100 + 0 + 50 = 150.
    EXPECT_EQ(askPosition(), (Position{5100, 0, 150}));
    EXPECT_EQ(host->ask(cmd('a'), 1), Bytes{kCr});
    EXPECT_FALSE(device.relativeMode());
}

TEST_F(DeviceTest, NoiseBeforeCommandIsSkipped)
{
    device.setPosition({9, 8, 7});
    // The 'c' inside the noise is followed by 'q', not a CR, so it is not taken as a command; the
    // first 13 bytes back answer the real one.
    const Bytes noise{0xFF, 0x42, 'z', 0x00, 'c', 'q'};
    EXPECT_EQ(host->ask(concat({noise, cmd('c')}), 13), positionReply({9, 8, 7}));
}

TEST_F(DeviceTest, RecordsEveryReceivedByteWithItsTime)
{
    // Times are taken before each write, so no logged byte may be earlier than the write that sent
    // it.
    const auto beforeFirst = Clock::now();
    host->write(cmd('a'));
    ASSERT_EQ(host->read(1), Bytes{kCr});
    const auto beforeSecond = Clock::now();
    host->write(Bytes{0xFE, 'e', kCr});
    ASSERT_EQ(host->read(1), Bytes{kCr});

    // Noise bytes such as 0xFE are logged too: five bytes for two commands.
    const std::vector<ReceivedByte> log = device.received();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(device.receivedBytes(), (Bytes{'a', kCr, 0xFE, 'e', kCr}));
    EXPECT_GE(log[0].at, beforeFirst);
    EXPECT_GE(log[2].at, beforeSecond);
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].at, log[i - 1].at);

    device.clearReceived();
    EXPECT_TRUE(device.received().empty());
    host->write(cmd('a'));
    // The count starts again from the cleared log, so two bytes are enough.
    EXPECT_TRUE(device.waitForReceived(2, kHangGuard));
}

TEST_F(DeviceTest, HostCanCloseAndReopenThePort)
{
    // Closing the host end does not end the device's line; a fresh open is served.
    host.reset();
    host = std::make_unique<HostPort>(device.devicePath());
    ASSERT_TRUE(host->isOpen());
    EXPECT_EQ(askPosition(), Position{});
}

TEST_F(DeviceTest, ReopeningThePortDropsADownloadCutShort)
{
    // The host sent a header and part of a record, then gave up and opened the port again: the next
    // command is a command, not record data.
    device.setProgram(4, {{1, 1, 1, 1}});
    // The 6-byte header and 3 bytes of a 14-byte record make 9 bytes, all received before the port
    // is closed.
    host->write(concat({downloadHeader(4, 3), Bytes{0xE8, 0x03, 0x19}}));
    ASSERT_TRUE(device.waitForReceived(9, kHangGuard));
    host.reset();
    host = std::make_unique<HostPort>(device.devicePath());
    ASSERT_TRUE(host->isOpen());
    // The 'c' sent after reopening is answered as a command, and slot 4 keeps its old program.
    EXPECT_EQ(askPosition(), Position{});
    EXPECT_EQ(device.program(4), (std::vector<StoredStep>{{1, 1, 1, 1}}));
}

// ---- The device's clock ---------------------------------------------------------------------------

// What waits on the device's time comes once the clock is skipped past it, with no time passing: a
// test whose link runs on a fake clock relies on that. Each wait is an hour long, which the real clock
// does not reach while the test runs, so what comes before the last skip came too early.
struct SkipCase {
    std::string name;
    // Runs before the command is sent; the bytes it exchanges are cleared from the log.
    std::function<void(SimulatedController&, HostPort&)> arrange;
    Bytes sent;
    std::chrono::milliseconds due;  // how far the device's clock must be skipped for the reply
    Bytes reply;
};

void PrintTo(const SkipCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkipAheadTest : public DeviceTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipAheadTest, RepliesComeWhenTheClockIsSkippedPastTheirTime)
{
    const SkipCase& c = GetParam();
    device.setPosition({7, 8, 9});
    c.arrange(device, *host);
    // Cleared after arrange, so waitForReceived below counts only the bytes of `sent`.
    device.clearReceived();
    host->write(c.sent);
    ASSERT_TRUE(device.waitForReceived(c.sent.size(), kHangGuard));
    // Stops one second short of due: no byte may come within 50 ms, and the last second then
    // brings the reply.
    device.skipAhead(c.due - 1s);
    EXPECT_FALSE(device.waitForSent(1, 50ms)) << "a second early";
    device.skipAhead(1s);
    EXPECT_EQ(host->read(c.reply.size()), c.reply);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceClock, SkipAheadTest,
    ::testing::Values(SkipCase{"LateReply",
                               [](SimulatedController& device, HostPort&) {
                                   // 3600 * 1000 ms is the hour this case waits for.
                                   device.setFault({.mode = FaultMode::Late, .delayMs = 3600 * 1000});
                               },
                               cmd('c'), 1h, positionReply({7, 8, 9})},
                      // 3600 um at 1 um/s: the completion byte.
                      SkipCase{"Move",
                               [](SimulatedController& device, HostPort& host) {
                                   // Device time runs at real rate, so only the skips reach the
                                   // hour; the target x of 7 + 3600 * 25 is 3600 um away, an hour
                                   // at 1 um/s.
                                   device.setSpeedFactor(1.0);
                                   EXPECT_EQ(host.ask(velocity(1), 1), Bytes{kCr});
                               },
                               move({7 + 3600 * 25, 8, 9}), 1h, Bytes{kCr}},
                      // A stray 'm' claims 14 bytes; a gap in the input later, the position request behind it
                      // is answered all the same.
                      SkipCase{
                          "InputGap", [](SimulatedController&, HostPort&) {}, concat({Bytes{'m'}, cmd('c')}),
                          std::chrono::duration_cast<std::chrono::milliseconds>(ControllerModel::kInputGap),
                          positionReply({7, 8, 9})}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, StartsAgainAfterItsLineWasClosed)
{
    const std::string first = device.devicePath();
    // Closing the line ends the serving thread; lineBaud reads 0 while there is no line.
    device.closeLine();
    EXPECT_FALSE(device.running());
    EXPECT_EQ(device.lineBaud(), 0);
    // The serving thread has ended on its own; start() serves again on a new line.
    ASSERT_TRUE(device.start());
    EXPECT_TRUE(device.running());
    // The new pseudo-terminal gets a new path.
    EXPECT_NE(device.devicePath(), first);
    host = std::make_unique<HostPort>(device.devicePath());
    ASSERT_TRUE(host->isOpen());
    device.setPosition({1, 2, 3});
    EXPECT_EQ(askPosition(), (Position{1, 2, 3}));
}

TEST_F(DeviceTest, ReportsTheBaudRateTheHostSet)
{
    // 9600 is the speed SetUp's HostPort set.
    EXPECT_EQ(device.lineBaud(), 9600);
    // A second open of the same slave changes the line speed, and the device reports it without
    // any byte being sent.
    HostPort slow(device.devicePath(), B2400);
    EXPECT_EQ(device.lineBaud(), 2400);
}

// ---- Faults ---------------------------------------------------------------------------------------

using FaultTest = DeviceTest;

TEST_F(FaultTest, SilentIgnoresEverythingButRecordsIt)
{
    device.setPosition({3, 3, 3});
    // Silent: bytes are logged, but nothing is answered and no command acts.
    device.setFault({.mode = FaultMode::Silent});
    const Bytes sent = concat({cmd('c'), move({2500, 0, 0}), cmd('s')});
    host->write(sent);
    // The fault is cleared only after all of these bytes have arrived.
    ASSERT_TRUE(device.waitForReceived(sent.size(), kHangGuard));
    EXPECT_EQ(device.receivedBytes(), sent);

    device.setFault({});
    // The first byte to arrive answers this: nothing was sent for the commands before it.
    EXPECT_EQ(host->ask(cmd('a'), 1), Bytes{kCr});
    EXPECT_EQ(askPosition(), (Position{3, 3, 3}));  // and the move was not made
}

TEST_F(FaultTest, SilentForOneCommandStillAnswersOthers)
{
    device.setFault({.mode = FaultMode::Silent, .onlyCommand = 'c'});
    // Only 'c' goes unanswered, so the one byte read is the CR for 'a'.
    EXPECT_EQ(host->ask(concat({cmd('c'), cmd('a')}), 1), Bytes{kCr});
    device.setPosition({4, 5, 6});
    device.setFault({});
    // With the fault cleared, 'c' is answered again.
    EXPECT_EQ(askPosition(), (Position{4, 5, 6}));
}

TEST_F(FaultTest, ShortReplyLosesItsLastBytes)
{
    device.setPosition({0x11111111, 0x22222222, 0x33333333});
    device.setFault({.mode = FaultMode::Short, .dropBytes = 3, .onlyCommand = 'c'});
    // Ten bytes of the position, then the CR answering 'a'.
    const Bytes full = positionReply({0x11111111, 0x22222222, 0x33333333});
    // 13 - 3 = 10 bytes of the position reply; its own CR is among the dropped ones.
    Bytes expected(full.begin(), full.begin() + 10);
    expected.push_back(kCr);
    EXPECT_EQ(host->ask(concat({cmd('c'), cmd('a')}), 11), expected);
}

TEST_F(FaultTest, GarbageReplacesEveryByte)
{
    device.setPosition({10, 20, 30});
    device.setFault({.mode = FaultMode::Garbage});
    const Bytes garbled = host->ask(cmd('c'), 13);
    const Bytes good = positionReply({10, 20, 30});
    ASSERT_EQ(garbled.size(), good.size());
    // Every byte differs, the CR included.
    for (size_t i = 0; i < good.size(); ++i)
        EXPECT_NE(garbled[i], good[i]) << i;
    device.setFault({});
    // Clearing the fault brings correct replies back.
    EXPECT_EQ(askPosition(), (Position{10, 20, 30}));
}

TEST_F(FaultTest, HeldRepliesComeOnReleaseInOrder)
{
    device.setPosition({1, 2, 3});
    device.setFault({.mode = FaultMode::Hold, .onlyCommand = 'c'});
    // The CR answering 'a' overtakes the held position reply.
    EXPECT_EQ(host->ask(concat({cmd('c'), cmd('a')}), 1), Bytes{kCr});

    // Every reply is held now, the one to 'e' as well.
    device.setFault({.mode = FaultMode::Hold});
    host->write(cmd('e'));
    // 'c', 'a' and 'e', each with its CR: 6 bytes.
    ASSERT_TRUE(device.waitForReceived(6, kHangGuard));
    device.releaseHeld();
    // Released in the order the replies were made: the 13-byte position, then the CR for 'e'.
    EXPECT_EQ(host->read(14), concat({positionReply({1, 2, 3}), Bytes{kCr}}));
}

TEST_F(FaultTest, HeldRepliesCanBeLetGoAFewBytesAtATime)
{
    device.setPosition({1, 2, 3});
    device.setFault({.mode = FaultMode::Hold});
    host->write(concat({cmd('c'), cmd('a')}));
    ASSERT_TRUE(device.waitForReceived(4, kHangGuard));
    const Bytes position = positionReply({1, 2, 3});
    // releaseHeld(n) lets n bytes go and returns how many it let go; with no argument it lets all
    // held bytes go.
    EXPECT_EQ(device.releaseHeld(5), 5u);
    EXPECT_EQ(host->read(5), Bytes(position.begin(), position.begin() + 5));
    // The 8 remaining bytes of the position reply and the CR for 'a'.
    EXPECT_EQ(device.releaseHeld(), 9u);
    EXPECT_EQ(host->read(9), concat({Bytes(position.begin() + 5, position.end()), Bytes{kCr}}));
    // Nothing is held any more, so 0.
    EXPECT_EQ(device.releaseHeld(), 0u);
}

TEST_F(FaultTest, ChatterStreamsWithoutACarriageReturnUntilCleared)
{
    device.setFault({.mode = FaultMode::Chatter});
    // 20000 bytes come and not one of them is a CR.
    const Bytes stream = host->ask(cmd('c'), 20000);
    ASSERT_EQ(stream.size(), 20000u);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), kCr), 0);
    // Clearing the fault stops the stream; what is already on the line the host drops.
    device.setFault({});
    ::tcflush(host->fd(), TCIFLUSH);
    device.setPosition({4, 4, 4});
    EXPECT_EQ(askPosition(), (Position{4, 4, 4}));
}

TEST_F(FaultTest, FaultOnMoveCommandAppliesToItsCompletionByte)
{
    // The garbage falls on the completion byte, which the move sends once it ends.
    device.setFault({.mode = FaultMode::Garbage, .onlyCommand = 'm'});
    const Bytes completion = host->ask(move({2500, 0, 0}), 1);
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_NE(completion[0], kCr);
    // The move is still made.
    EXPECT_EQ(askPosition(), (Position{2500, 0, 0}));
}

TEST_F(FaultTest, CloseLineHangsUpTheHost)
{
    device.closeLine();
    pollfd p{host->fd(), POLLIN, 0};
    // poll returns 1 as soon as the hangup is flagged, well before the guard runs out.
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangGuard).count())), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
    uint8_t b = 0;
    const ssize_t n = ::read(host->fd(), &b, 1);
    // A read on a hung-up pseudo-terminal gives either end of file or EIO, and both are accepted.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
    EXPECT_FALSE(device.running());
}

// ---- Pacing ---------------------------------------------------------------------------------------

struct PacingCase {
    std::string name;
    // The termios speed constant that HostPort sets.
    speed_t baud;
    // The same rate as a number, for the line-time estimate.
    int bitsPerSecond;
};

void PrintTo(const PacingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, ReplyTakesAtLeastItsLineTime)
{
    // Pacing on, unlike the DeviceTest fixture.
    SimulatedController device({.speedFactor = 1000.0, .pacing = true});
    ASSERT_TRUE(device.start());
    HostPort host(device.devicePath(), GetParam().baud);
    ASSERT_TRUE(host.isOpen());

    const auto sentAt = Clock::now();
    const Bytes status = host.ask(cmd('s'), 33);
    const auto took = Clock::now() - sentAt;
    EXPECT_EQ(status.size(), 33u);
    // Ten bits per byte on the line: 33 bytes take 34375 us at 9600 and 275000 us at 1200.
    const auto lineTime = std::chrono::microseconds(33LL * 10 * 1000000 / GetParam().bitsPerSecond);
    EXPECT_GE(took, lineTime * 7 / 10);  // loose: only shows the bytes were paced
}

INSTANTIATE_TEST_SUITE_P(Baud, PacingTest,
                         ::testing::Values(PacingCase{"At9600", B9600, 9600},
                                           PacingCase{"At1200", B1200, 1200}),
                         [](const auto& info) { return info.param.name; });

TEST(PacingSwitchTest, TurningPacingOffStillDeliversEverything)
{
    SimulatedController device({.speedFactor = 1000.0, .pacing = true});
    ASSERT_TRUE(device.start());
    HostPort host(device.devicePath(), B300);  // 33 bytes take over a second at 300 baud
    ASSERT_TRUE(host.isOpen());
    host.write(cmd('s'));
    // The first byte shows the paced reply is under way.
    ASSERT_EQ(host.read(1).size(), 1u);
    device.setPacing(false);
    // The other 32 bytes still all arrive once pacing stops, well inside the guard.
    EXPECT_EQ(host.read(32).size(), 32u);
}

// ---- The vorix-sim program ------------------------------------------------------------------------

class SimProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(SimProgramTest, PrintsPathServesAndStopsCleanlyOnSignal)
{
    int out[2];
    // The child's stdout goes into this pipe; the child's copy of the read end is closed.
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv entries must be writable char arrays; VORIX_SIM_EXECUTABLE comes from the build.
    char program[] = VORIX_SIM_EXECUTABLE;
    char speed[] = "--speed-factor";
    char factor[] = "1000";
    char noPacing[] = "--no-pacing";
    char* argv[] = {program, speed, factor, noPacing, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    ::close(out[1]);

    std::string line;
    const auto deadline = Clock::now() + kHangGuard;
    // The child prints the device path as its first line; reading one byte at a time takes nothing
    // past the newline and stops at the guard or at end of file.
    while (line.empty() || line.back() != '\n') {
        pollfd p{out[0], POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, pollMs(deadline)) <= 0 || ::read(out[0], &c, 1) != 1)
            break;
        line.push_back(c);
    }
    ::close(out[0]);
    ASSERT_FALSE(line.empty());
    // Drops the newline, leaving the path.
    line.pop_back();

    {
        // The port is closed again at the end of this block, before the signal is sent.
        HostPort host(line);
        EXPECT_TRUE(host.isOpen()) << line;
        if (host.isOpen()) {
            EXPECT_EQ(host.ask(move({2500, 0, 0}), 1), Bytes{kCr});
            EXPECT_EQ(host.ask(cmd('c'), 13), positionReply({2500, 0, 0}));
        }
    }

    ASSERT_EQ(::kill(pid, GetParam()), 0);
    int status = 0;
    pid_t waited = 0;
    const auto stopDeadline = Clock::now() + kHangGuard;
    // Polls with WNOHANG, so a child that ignores the signal cannot hang the test.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < stopDeadline)
        std::this_thread::sleep_for(20ms);
    if (waited == 0) {  // it ignored the signal: do not leave it behind
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "vorix-sim did not stop on signal " << GetParam();
    }
    ASSERT_EQ(waited, pid);
    // A clean stop is a normal exit with status 0, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Sigint" : "Sigterm"; });

}  // namespace
}  // namespace vorix::sim::test
