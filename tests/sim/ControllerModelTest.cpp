// The controller's state machine driven by bytes and a fake clock.

#include "ControllerModel.h"
#include "ProtocolBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

namespace vorix::sim::test {
namespace {

using namespace std::chrono_literals;
using TimePoint = ControllerModel::TimePoint;

// Each test gets a fresh fixture: one model, a base time t0 and the last reply drained. Tests feed
// bytes or move the clock through the helpers below, which collect the replies that result.
class ModelTest : public ::testing::Test {
protected:
    // Feeds bytes at `at` and returns every reply byte produced, in order.
    Bytes send(const Bytes& bytes, TimePoint at)
    {
        // Replies that fall due while the bytes are handled are collected too. For example, a new
        // move first ends the one in progress, so its completion byte comes back from this call.
        model.receive(bytes, at);
        return drain();
    }

    // Moves the clock with no input and returns what fell due by `at`, such as a move's completion
    // byte or input held back until the gap ran out.
    Bytes advanceTo(TimePoint at)
    {
        model.advance(at);
        return drain();
    }

    // Concatenates the bytes of every queued reply in order. Tests that expect an empty result
    // after a completion rely on takeReplies handing each reply out only once.
    Bytes drain()
    {
        Bytes out;
        for (const auto& r : model.takeReplies()) {
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
            // When a call yields no reply, lastReply keeps the one from an earlier call. Tests
            // read its command and time only right after a call that produced bytes.
            lastReply = r;
        }
        return out;
    }

    // Every fixture test starts from this one model at the origin; tests that need several
    // independent models build their own with the same argument.
    ControllerModel model{1.0};
    // Every test time is an offset from this base, one hour past the clock's zero.
    const TimePoint t0 = TimePoint{} + 1h;
    ControllerModel::Reply lastReply;
};

// ---- Replies to single commands -------------------------------------------------------------------

// Where the stage stands for the reply table: every byte of its position reply differs.
constexpr Position kHere{1, -2, 0x01020304};

// The name becomes the test's name through the lambda in the instantiation, so gtest requires it
// to hold only letters, digits and underscores.
struct ReplyCase {
    std::string name;
    Bytes input;
    Bytes expected;
};

// gtest prints this when a case fails, so a failure shows the case name rather than the raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandReplyTest : public ModelTest, public ::testing::WithParamInterface<ReplyCase> {};

// The position is set first so every 'c' case can expect the reply for kHere.
TEST_P(CommandReplyTest, RepliesExactly)
{
    model.setPosition(kHere, t0);
    EXPECT_EQ(send(GetParam().input, t0), GetParam().expected);
}

// The expected bytes must be the same whether the parser gets the whole input at once or one byte
// per call. Partial commands must carry over between calls, and the 100 ms spacing stays under the
// input gap, which later tests show is longer than 999 ms.
TEST_P(CommandReplyTest, SameReplyWhenBytesArriveOneByOne)
{
    model.setPosition(kHere, t0);
    Bytes out;
    TimePoint at = t0;
    for (uint8_t b : GetParam().input) {
        at += 100ms;
        const Bytes part = send(Bytes{b}, at);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(out, GetParam().expected);
}

// Upload of any slot without steps, even 0 or 11, answers a zero count and a CR, while a download
// announcing zero records answers nothing. The noise cases check that the device skips bad bytes
// and still answers the command after them.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandReplyTest,
    ::testing::Values(
        ReplyCase{"Position", cmd('c'), positionReply(kHere)},
        ReplyCase{"ContinueWithNothingPaused", cmd('e'), {kCr}},
        ReplyCase{"InterruptWithNothingRunning", cmd(0x03), {kCr}},
        ReplyCase{"AbsoluteMode", cmd('a'), {kCr}}, ReplyCase{"RelativeMode", cmd('b'), {kCr}},
        // Commands whose answer the host purges still answer, so the purges have something to do.
        ReplyCase{"Velocity", velocity(0x8123), {kCr}}, ReplyCase{"Reset", cmd('r'), {kCr}},
        ReplyCase{"SetOrigin", cmd('o'), {kCr}}, ReplyCase{"UploadEmptySlot", slotCmd('u', 3), {0, 0, kCr}},
        ReplyCase{"UploadSlotZero", slotCmd('u', 0), {0, 0, kCr}},
        ReplyCase{"UploadSlotEleven", slotCmd('u', 11), {0, 0, kCr}},
        ReplyCase{"ExecuteEmptySlot", slotCmd('k', 5), {kCr}},
        ReplyCase{"ExecuteNegativeSlot", slotCmd('k', -1), {kCr}},
        ReplyCase{"DownloadOfNothing", downloadHeader(2, 0), {}},
        // Line noise in front of a command, and commands whose closing CR is missing: the device skips
        // the bad bytes and still answers the command that follows.
        ReplyCase{"NoiseBeforeCommand", concat({Bytes{0xFF, 0x00, 'x', 'z', 0x80}, cmd('c')}),
                  positionReply(kHere)},
        ReplyCase{"StrayCarriageReturns", concat({Bytes{kCr, kCr}, cmd('c')}), positionReply(kHere)},
        ReplyCase{"CommandByteWithoutCr", concat({raw("cX"), cmd('c')}), positionReply(kHere)},
        ReplyCase{"InterruptWithoutCr", concat({Bytes{0x03, 'q'}, cmd('c')}), positionReply(kHere)},
        // The commands that follow a stray command letter sit inside the bytes it claims.
        ReplyCase{"StrayCommandLetter", concat({Bytes{'s'}, cmd('c')}), positionReply(kHere)},
        ReplyCase{"StrayLetterSpanningTwoCommands", concat({Bytes{'k'}, cmd('c'), cmd('a')}),
                  concat({positionReply(kHere), Bytes{kCr}})},
        ReplyCase{"MoveWithoutCr", concat({Bytes{'m'}, Bytes(13, 0xEE), cmd('c')}), positionReply(kHere)}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelTest, MangledMoveDoesNotMove)
{
    // 'm' followed by thirteen filler bytes does not form a move the model accepts. The bytes are
    // consumed with no reply.
    send(concat({Bytes{'m'}, Bytes(13, 0x11)}), t0);
    // No event is pending and the stage stays at the origin, so no motion was started from the
    // filler.
    EXPECT_FALSE(model.nextEvent().has_value());
    EXPECT_EQ(model.position(t0 + 10s), Position{});
}

TEST_F(ModelTest, DisplayTextIsOneLineEndingInCr)
{
    // 25 microsteps are one unit of the display text, so 25, 50 and -75 print as 1.00, 2.00 and
    // -3.00.
    model.setPosition({25, 50, -75}, t0);
    const Bytes text = send(cmd('n'), t0);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), kCr);
    // The only CR is the terminator; the text holds no line breaks of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), kCr), 1);
    EXPECT_EQ(std::string(text.begin(), text.end() - 1), "X 1.00 Y 2.00 Z -3.00");
}

// ---- Motion ---------------------------------------------------------------------------------------

TEST_F(ModelTest, MoveInterpolatesThenSendsOneCompletionByte)
{
    // 25000 microsteps = 1000 um; at the default 1000 um/s the move takes one second.
    EXPECT_TRUE(send(move({25000, 0, -12500}), t0).empty());
    // nextEvent gives the time the completion falls due: 25000 microsteps, or 1000 um, at 1000
    // um/s ends at t0 + 1 s.
    ASSERT_TRUE(model.nextEvent().has_value());
    EXPECT_EQ(*model.nextEvent(), t0 + 1s);

    EXPECT_TRUE(advanceTo(t0 + 500ms).empty());
    EXPECT_TRUE(model.moving(t0 + 500ms));
    // Position is interpolated linearly in time. At half the duration each axis is at half its
    // way: 25000 / 2 = 12500 and -12500 / 2 = -6250.
    EXPECT_EQ(model.position(t0 + 500ms), (Position{12500, 0, -6250}));
    // At three quarters of the way: 25000 * 0.75 = 18750 and -12500 * 0.75 = -9375.
    EXPECT_EQ(send(cmd('c'), t0 + 750ms), positionReply({18750, 0, -9375}));

    // Advancing well past the due time still yields exactly one CR, attributed to the move
    // command.
    EXPECT_EQ(advanceTo(t0 + 3s), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'm');
    EXPECT_EQ(lastReply.at, t0 + 1s);  // stamped when it was due, not when the clock was read
    EXPECT_FALSE(model.moving(t0 + 3s));
    EXPECT_EQ(model.position(t0 + 3s), (Position{25000, 0, -12500}));
    // The completion is sent only once, and afterwards no event is pending.
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    EXPECT_FALSE(model.nextEvent().has_value());
}

TEST_F(ModelTest, AMoveBeyondTheTravelStopsAtItsEndAndReportsDone)
{
    // From the middle to past the ends: the stage runs to its limits (12700 um) and stops there; the
    // time is that of the way actually travelled.
    struct Case {
        const char* name;
        Position target;
        Position reached;
        std::chrono::milliseconds takes;
    };
    // The travel limit in microsteps: 12700 um * 25 = 317500 on each side of the origin.
    const int32_t limit = 12700 * 25;
    // X and Y each travel 12700 um at 1000 um/s, which takes 12.7 s. Z's 1000 um takes only 1 s,
    // so the longest axis sets the time. The 32-bit case checks that INT32_MAX and INT32_MIN clamp
    // to the same limits.
    for (const Case& c :
         {Case{"past both ends", {limit + 100000, -limit - 1, 25000}, {limit, -limit, 25000}, 12700ms},
          Case{"32-bit ends", {INT32_MAX, INT32_MIN, 0}, {limit, -limit, 0}, 12700ms},
          Case{"within the travel", {limit, -limit, 0}, {limit, -limit, 0}, 12700ms}}) {
        SCOPED_TRACE(c.name);
        // Each case uses a new model so it starts at the origin with the default velocity.
        ControllerModel fresh{1.0};
        fresh.receive(move(c.target), t0);
        ASSERT_TRUE(fresh.nextEvent().has_value());
        EXPECT_EQ(*fresh.nextEvent(), t0 + c.takes);
        fresh.advance(t0 + 1h);
        const auto replies = fresh.takeReplies();
        // Even a clamped move ends with exactly one completion byte.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].bytes, Bytes{kCr});
        EXPECT_EQ(fresh.position(t0 + 1h), c.reached);
    }
}

// A default Behaviour is the simulator's usual stage, with none of the slowdowns that slower()
// turns on.
struct DurationCase {
    std::string name;
    uint16_t velocityWord;
    Position target;
    double speedFactor;
    std::chrono::milliseconds expected;
    Behaviour behaviour = {};
};

// The ways a stage may be slower than its velocity, each on its own and together.
Behaviour slower(bool topSpeed, std::chrono::milliseconds timePerStep, bool axesInTurn)
{
    // Only the three named fields are set; any other Behaviour field keeps its default.
    Behaviour b;
    b.topSpeed = topSpeed;
    b.timePerStep = timePerStep;
    b.axesInTurn = axesInTurn;
    return b;
}

void PrintTo(const DurationCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveDurationTest : public ModelTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(MoveDurationTest, FollowsLongestAxisVelocityAndSpeedFactor)
{
    const DurationCase& c = GetParam();
    // Speed factor and behaviour are set before the velocity and the move, so the duration is
    // computed with them.
    model.setSpeedFactor(c.speedFactor);
    model.setBehaviour(c.behaviour);
    send(velocity(c.velocityWord), t0);
    const Bytes immediate = send(move(c.target), t0);
    // A zero expected duration means the move completes at once: its CR comes back with the move
    // itself and no event is scheduled.
    if (c.expected == 0ms) {
        EXPECT_EQ(immediate, Bytes{kCr});
        EXPECT_FALSE(model.nextEvent().has_value());
    } else {
        EXPECT_TRUE(immediate.empty());
        ASSERT_TRUE(model.nextEvent().has_value());
        // Rounded to whole microseconds and compared within 1 us, because factors such as 1/3 give
        // durations that are not whole milliseconds.
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(*model.nextEvent() - t0);
        EXPECT_NEAR(took.count(), std::chrono::microseconds(c.expected).count(), 1);
    }
    // However long the move takes, the stage ends on its target.
    EXPECT_EQ(model.position(t0 + 1h), c.target);
}

// Duration equals the longest axis distance, with 25 microsteps per um, divided by the low bits of
// the velocity word in um/s. The quotient is then divided by the speed factor. 0x8000 is a flag
// that adds no speed; velocity 0 counts as 1 um/s. The top-speed cases cap 6650 at 6550 um/s
// without the flag and 5000 at 1310 um/s with it. Time per step is added before the move. Axes in
// turn add their times. For example, 450 um per axis at 500 um/s gives 0.9 s * 3 + 50 ms = 2750
// ms, and 2750 ms * 3 = 8250 ms.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveDurationTest,
    ::testing::Values(
        DurationCase{"OneAxis", 1000, {25000, 0, 0}, 1.0, 1000ms},
        DurationCase{"LongestAxisWins", 1000, {2500, -50000, 100}, 1.0, 2000ms},
        DurationCase{"SlowerVelocity", 250, {0, 0, 2500}, 1.0, 400ms},
        DurationCase{"HighResolutionBitIsNoSpeed", 0x8000 | 500, {25000, 0, 0}, 1.0, 2000ms},
        DurationCase{"VelocityZeroCountsAsOne", 0, {25, 0, 0}, 1.0, 1000ms},
        DurationCase{"SpeedFactorShortens", 1000, {25000, 0, 0}, 4.0, 250ms},
        DurationCase{"SpeedFactorZeroIsInstant", 1000, {25000, 0, 0}, 0.0, 0ms},
        DurationCase{"NegativeSpeedFactorIsInstant", 1000, {25000, 0, 0}, -1.0, 0ms},
        DurationCase{"NoDistance", 1000, {0, 0, 0}, 1.0, 0ms},
        DurationCase{"SpeedFactorBelowOneLengthens", 1000, {25000, 0, 0}, 0.25, 4000ms},
        DurationCase{"TopSpeedLowCapsTheVelocity",
                     6550 + 100,
                     {6550 * 25, 0, 0},
                     1.0,
                     1000ms,
                     slower(true, 0ms, false)},
        DurationCase{"TopSpeedHighCapsTheVelocity",
                     0x8000 | 5000,
                     {1310 * 25, 0, 0},
                     1.0,
                     1000ms,
                     slower(true, 0ms, false)},
        DurationCase{"TopSpeedLeavesSlowerMovesAlone",
                     0x8000 | 1000,
                     {1000 * 25, 0, 0},
                     1.0,
                     1000ms,
                     slower(true, 0ms, false)},
        DurationCase{"TimePerStepComesFirst", 1000, {25000, 0, 0}, 1.0, 1250ms, slower(false, 250ms, false)},
        DurationCase{
            "TimePerStepAloneForNoDistance", 1000, {0, 0, 0}, 1.0, 250ms, slower(false, 250ms, false)},
        DurationCase{
            "AxesInTurnAddTheirTimes", 500, {12500, -12500, 12500}, 1.0, 3000ms, slower(false, 0ms, true)},
        DurationCase{"AllOfThemAtAThirdOfTheSpeed",
                     500,
                     {11250, 11250, 11250},
                     1.0 / 3,
                     8250ms,
                     slower(true, 50ms, true)}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelTest, AxesInTurnMoveXThenYThenZAfterTheTimePerStep)
{
    // A 100 ms wait, then X, Y and Z each travel 1000 um at 1000 um/s, one after another, so the
    // move ends at 3100 ms.
    model.setBehaviour(slower(false, 100ms, true));
    send(velocity(1000), t0);
    send(move({25000, 25000, 25000}), t0);
    EXPECT_EQ(model.position(t0 + 100ms), (Position{0, 0, 0}));
    // X is halfway 500 ms after the 100 ms wait; Y and Z have not started.
    EXPECT_EQ(model.position(t0 + 600ms), (Position{12500, 0, 0}));
    EXPECT_EQ(model.position(t0 + 1600ms), (Position{25000, 12500, 0}));
    // Z is halfway 500 ms into the third second; X and Y are already done.
    EXPECT_EQ(model.position(t0 + 2600ms), (Position{25000, 25000, 12500}));
    // The stage is still moving one millisecond before the end, and the single CR comes exactly at
    // 3100 ms.
    EXPECT_TRUE(model.moving(t0 + 3099ms));
    EXPECT_EQ(advanceTo(t0 + 3100ms), Bytes{kCr});
}

TEST_F(ModelTest, InterruptStopsMoveWhereItIsWithOneCompletionByte)
{
    send(move({25000, 50000, 0}), t0);  // two seconds
    // The interrupt's CR is the move's completion byte, not a separate answer to the interrupt.
    EXPECT_EQ(send(cmd(0x03), t0 + 500ms), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'm');
    EXPECT_FALSE(model.moving(t0 + 500ms));
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    // Stopped a quarter of the way through two seconds: 25000 / 4 = 6250 and 50000 / 4 = 12500.
    EXPECT_EQ(model.position(t0 + 10s), (Position{6250, 12500, 0}));
    // Nothing runs any more: a second interrupt is answered on its own.
    EXPECT_EQ(send(cmd(0x03), t0 + 11s), Bytes{kCr});
    // With nothing running, the reply is tagged with the interrupt command itself.
    EXPECT_EQ(lastReply.command, 0x03);
}

TEST_F(ModelTest, NewMoveEndsTheOneInProgressFirst)
{
    send(move({25000, 0, 0}), t0);
    EXPECT_EQ(send(move({0, 0, 0}), t0 + 500ms), Bytes{kCr});  // the first move's completion
    // The first move stopped at 12500 at 500 ms. The second move goes back to 0 over 0.5 s, so at
    // 750 ms it is at 6250.
    EXPECT_EQ(model.position(t0 + 750ms), (Position{6250, 0, 0}));
    // Only the second move's completion is left.
    EXPECT_EQ(advanceTo(t0 + 2s), Bytes{kCr});
    EXPECT_EQ(model.position(t0 + 2s), Position{});
}

TEST_F(ModelTest, ResetEndsAMoveWithItsCompletionByteAndRestoresVelocity)
{
    // A host waiting for the move's end must get its byte, or it waits for ever.
    send(velocity(0x8000 | 50), t0);
    // The velocity word has 0x8000 set and 50 um/s in its low bits.
    send(move({2500, 0, 0}), t0);  // 100 um at 50 um/s: two seconds
    // receive is called directly so each reply's command tag can be checked: the move's completion
    // comes before the reset's own answer.
    model.receive(cmd('r'), t0 + 1s);
    const auto replies = model.takeReplies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].command, 'm');
    EXPECT_EQ(replies[0].bytes, Bytes{kCr});
    EXPECT_EQ(replies[1].command, 'r');
    EXPECT_EQ(model.velocityWord(), ControllerModel::kResetVelocityWord);
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    // The reset stopped the stage halfway, at 2500 / 2 = 1250, and nothing resumes it.
    EXPECT_EQ(model.position(t0 + 10s), (Position{1250, 0, 0}));
}

TEST_F(ModelTest, ResetEndsAProgramWithItsEndByte)
{
    // The first step takes 1 s (1000 um at 1000 um/s), so a reset at 200 ms finds it moving, at
    // 25000 * 0.2 = 5000.
    model.setProgram(3, {{1000, 25000, 0, 0}, {1000, 0, 0, 0}});
    send(slotCmd('k', 3), t0);
    model.receive(cmd('r'), t0 + 200ms);
    const auto replies = model.takeReplies();
    ASSERT_EQ(replies.size(), 2u);
    // The run's end byte, tagged 'k', comes before the reset's answer; the program's second step
    // never runs.
    EXPECT_EQ(replies[0].command, 'k');
    EXPECT_EQ(replies[1].command, 'r');
    EXPECT_FALSE(model.programRunning());
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    EXPECT_EQ(model.position(t0 + 10s), (Position{5000, 0, 0}));
}

TEST_F(ModelTest, SetOriginMidMoveShiftsTheTarget)
{
    model.setPosition({1000, 2000, 3000}, t0);
    send(move({26000, 2000, 3000}), t0);  // one second along X
    // At 500 ms the stage is at 13500, which becomes the new origin. The target 26000 shifts to
    // 26000 - 13500 = 12500, and Y and Z, which sat on their targets, become 0.
    send(cmd('o'), t0 + 500ms);
    EXPECT_EQ(model.position(t0 + 500ms), Position{});
    advanceTo(t0 + 2s);
    EXPECT_EQ(model.position(t0 + 2s), (Position{12500, 0, 0}));
}

TEST_F(ModelTest, StatusRecordReflectsState)
{
    model.setPosition({2500, -1000000, 25}, t0);
    model.setProgram(7, {{1000, 1, 2, 3}});
    send(velocity(0x8000 | 250), t0);
    send(cmd('b'), t0);
    model.setSpeedFactor(2.5);

    Bytes reply = send(cmd('s'), t0);
    // The status record is 33 bytes long including the trailing CR; the checks below read it by
    // byte and 16-bit word offsets.
    ASSERT_EQ(reply.size(), 33u);
    EXPECT_EQ(reply.back(), kCr);
    EXPECT_EQ(reply[0], 1);  // high resolution
    EXPECT_EQ(reply[1], 1);  // relative
    EXPECT_EQ(reply[2], 0);  // not moving
    EXPECT_EQ(reply[3], 1);  // one stored program
    // The velocity field holds only the low bits; the 0x8000 flag shows up as byte 0.
    EXPECT_EQ(get16(reply, 4), 250);
    // Positions are in um: 2500 / 25 = 100.
    EXPECT_EQ(get16(reply, 6), 100);
    EXPECT_EQ(get16(reply, 8), -32768);  // -40000 um clamped
    // Z: 25 microsteps are 1 um.
    EXPECT_EQ(get16(reply, 10), 1);
    EXPECT_EQ(get16(reply, 12), 250);
    // The firmware version sits at offset 28.
    EXPECT_EQ(get16(reply, 28), ControllerModel::kFirmwareVersion);

    send(move({2500 + 25000, -1000000, 25}), t0);  // 1000 um at 250 um/s and factor 2.5: 1.6 s
    reply = send(cmd('s'), t0 + 600ms);
    ASSERT_EQ(reply.size(), 33u);
    // Byte 2 is set while the move runs.
    EXPECT_EQ(reply[2], 1);
    // The target in um: (2500 + 25000) / 25 = 1100.
    EXPECT_EQ(get16(reply, 16), 1100);  // target X
    // Time left in ms: 1600 - 600 = 1000.
    EXPECT_EQ(get16(reply, 22), 1000);  // ms left
}

// ---- Stored programs ------------------------------------------------------------------------------

TEST_F(ModelTest, DownloadThenUploadRoundTripsWithSignExtension)
{
    // The first velocity word has bit 15 set, to check sign extension on upload. The last Z is
    // INT32_MIN, to check the full 32-bit range.
    const std::vector<StoredStep> steps{
        {0x8000 + 200, 100, -200, 300}, {0, 0, 0, 0}, {1500, -1, 2, INT32_MIN}};
    TimePoint at = t0;
    send(downloadHeader(2, 3), at);
    for (const StoredStep& s : steps) {
        at += 100ms;  // the host pauses between records
        // Records are stored silently; none of them gets a reply.
        EXPECT_TRUE(send(downloadRecord(s), at).empty());
    }
    EXPECT_EQ(model.program(2), steps);

    const Bytes reply = send(slotCmd('u', 2), at);
    // A 16-bit step count, 16 bytes per step and the CR: 2 + 48 + 1 = 51 bytes.
    ASSERT_EQ(reply.size(), 2u + 3 * 16 + 1);
    EXPECT_EQ(get16(reply, 0), 3);
    // The 16-bit velocity is widened to 32 bits with its sign. With bit 15 set the word reads
    // negative, but its low 16 bits still hold 0x8000 + 200.
    const int32_t word = get32(reply, 2);
    EXPECT_LT(word, 0);
    EXPECT_EQ(static_cast<uint32_t>(word) & 0xFFFF, 0x8000u + 200);
    EXPECT_EQ(get32(reply, 6), 100);
    EXPECT_EQ(get32(reply, 10), -200);
    EXPECT_EQ(get32(reply, 14), 300);
    // The second step starts at 2 + 16 = 18; its velocity 0 marks a pause.
    EXPECT_EQ(get32(reply, 18), 0);  // pause step
    // The third step starts at 2 + 32 = 34, and its Z field at 34 + 12 = 46.
    EXPECT_EQ(get32(reply, 34), 1500);
    EXPECT_EQ(get32(reply, 46), INT32_MIN);
    EXPECT_EQ(reply.back(), kCr);
}

TEST_F(ModelTest, DownloadReplacesAndEmptyDownloadClears)
{
    model.setProgram(1, {{1, 1, 1, 1}, {2, 2, 2, 2}});
    // A download replaces the whole slot, so the two old steps are gone.
    send(concat({downloadHeader(1, 1), downloadRecord({7, 8, 9, 10})}), t0);
    EXPECT_EQ(model.program(1), (std::vector<StoredStep>{{7, 8, 9, 10}}));
    // A header announcing zero records empties the slot.
    send(downloadHeader(1, 0), t0);
    EXPECT_TRUE(model.program(1).empty());
}

class BadSlotDownloadTest : public ModelTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(BadSlotDownloadTest, RecordsAreConsumedAndNothingStored)
{
    // Records that look like commands must not be taken for commands.
    const Bytes looksLikeCommands = {'c', kCr, 's', kCr, 'e', kCr, 'a', kCr, 'b', kCr, 0x03, kCr, 'n', kCr};
    const Bytes download = concat({downloadHeader(GetParam(), 2), looksLikeCommands, looksLikeCommands});
    // The records are swallowed without a reply, even though they are command bytes.
    EXPECT_TRUE(send(download, t0).empty());
    for (int slot = 1; slot <= ControllerModel::kSlotCount; ++slot)
        EXPECT_TRUE(model.program(slot).empty()) << slot;
    // After the bad download, a real command is parsed again and the position is untouched.
    EXPECT_EQ(send(cmd('c'), t0), positionReply({}));
}

// Slot 0, 11, a negative slot and a value beyond 8 bits are each rejected.
INSTANTIATE_TEST_SUITE_P(Slots, BadSlotDownloadTest, ::testing::Values(0, 11, -1, 300));

TEST_F(ModelTest, ProgramPausesUntilContinueThenSendsOneEndByte)
{
    // 2500 microsteps = 100 um: 0.1 s at 1000 um/s, 0.05 s at 2000 um/s.
    model.setProgram(4, {{1000, 2500, 0, 0}, {0, 0, 0, 0}, {0x8000 | 2000, 2500, 2500, 0}});
    // Starting a run gives no immediate reply; the only byte is the end byte.
    EXPECT_TRUE(send(slotCmd('k', 4), t0).empty());
    EXPECT_TRUE(model.programRunning());
    // 50 ms into a 100 ms step, X is at 2500 / 2 = 1250.
    EXPECT_EQ(model.position(t0 + 50ms), (Position{1250, 0, 0}));

    EXPECT_TRUE(advanceTo(t0 + 5s).empty());  // no completion byte for a program's move
    EXPECT_TRUE(model.waitingForContinue());
    EXPECT_FALSE(model.moving(t0 + 5s));
    EXPECT_FALSE(model.nextEvent().has_value());  // a pause waits for 'e' only
    const Bytes status = send(cmd('s'), t0 + 5s);
    ASSERT_EQ(status.size(), 33u);
    // While paused, byte 14 of the status record carries the running slot.
    EXPECT_EQ(status[14], 4);
    EXPECT_EQ(status[15], 1);

    EXPECT_TRUE(send(cmd('e'), t0 + 6s).empty());  // resumes, no reply
    // The resumed step's velocity word becomes the model's current velocity.
    EXPECT_EQ(model.velocityWord(), 0x8000 | 2000);
    // The third step moves only Y, from 0 to 2500, over 100 um at 2000 um/s = 50 ms. At 25 ms Y is
    // at 1250.
    EXPECT_EQ(model.position(t0 + 6s + 25ms), (Position{2500, 1250, 0}));
    EXPECT_EQ(advanceTo(t0 + 7s), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'k');
    // The end byte is stamped when the last step ended, not when the clock was read at 7 s.
    EXPECT_EQ(lastReply.at, t0 + 6s + 50ms);
    EXPECT_FALSE(model.programRunning());
    EXPECT_EQ(model.position(t0 + 7s), (Position{2500, 2500, 0}));
    EXPECT_EQ(send(cmd('e'), t0 + 8s), Bytes{kCr});  // nothing paused now
}

TEST_F(ModelTest, StepsChainFromEachMoveEnd)
{
    // Each step is 100 um at 1000 um/s, or 100 ms, so the run ends at 300 ms.
    model.setProgram(1, {{1000, 2500, 0, 0}, {1000, 5000, 0, 0}, {1000, 7500, 0, 0}});
    send(slotCmd('k', 1), t0);
    // The device woke late: steps still follow one another at their own times.
    EXPECT_EQ(advanceTo(t0 + 10s), Bytes{kCr});
    // Each step is timed from the previous step's end, not from the late advance call.
    EXPECT_EQ(lastReply.at, t0 + 300ms);
}

TEST_F(ModelTest, RelativeModeMovesByEachStepFromWhereItStarts)
{
    model.setPosition({1000, 1000, 1000}, t0);
    // The second step's velocity is 500 um/s; in relative mode its values are offsets.
    model.setProgram(2, {{1000, 2500, 0, 0}, {500, 2500, 0, -1000}});
    EXPECT_EQ(send(cmd('b'), t0), Bytes{kCr});
    EXPECT_TRUE(model.relativeMode());
    send(slotCmd('k', 2), t0);
    EXPECT_EQ(advanceTo(t0 + 10s), Bytes{kCr});
    // (1000, 1000, 1000) + (2500, 0, 0) = (3500, 1000, 1000); adding (2500, 0, -1000) gives (6000,
    // 1000, 0).
    EXPECT_EQ(model.position(t0 + 10s), (Position{6000, 1000, 0}));

    // The host's move is absolute in relative mode too.
    send(move({100, 200, 300}), t0 + 10s);
    advanceTo(t0 + 20s);
    EXPECT_EQ(model.position(t0 + 20s), (Position{100, 200, 300}));
}

TEST_F(ModelTest, InterruptAbortsProgramWithOneEndByte)
{
    model.setProgram(3, {{1000, 25000, 0, 0}, {1000, 0, 0, 0}});
    send(slotCmd('k', 3), t0);
    // The interrupt's CR is the run's end byte, tagged 'k'.
    EXPECT_EQ(send(cmd(0x03), t0 + 200ms), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'k');
    EXPECT_FALSE(model.programRunning());
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    // The first step stopped at 200 ms of 1 s: 25000 * 0.2 = 5000. The second step never starts.
    EXPECT_EQ(model.position(t0 + 10s), (Position{5000, 0, 0}));
}

TEST_F(ModelTest, ProgramEndingInPauseEndsOnContinue)
{
    model.setProgram(9, {{0, 0, 0, 0}});
    EXPECT_TRUE(send(slotCmd('k', 9), t0).empty());
    // With no steps after the pause, continuing ends the run, and its CR is tagged 'k'.
    EXPECT_EQ(send(cmd('e'), t0 + 1s), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'k');
}

TEST_F(ModelTest, StepWithVelocityZeroIsAPauseWhateverItsTarget)
{
    // The first step has velocity 0, so its non-zero target is ignored and it acts as a pause.
    model.setProgram(6, {{0, 2500, 5000, 7500}, {1000, 2500, 0, 0}});
    EXPECT_TRUE(send(slotCmd('k', 6), t0).empty());
    EXPECT_TRUE(model.waitingForContinue());
    EXPECT_FALSE(model.moving(t0));
    EXPECT_TRUE(advanceTo(t0 + 10s).empty());
    // The pause did not move the stage, however long the clock runs.
    EXPECT_EQ(model.position(t0 + 10s), Position{});
    EXPECT_TRUE(send(cmd('e'), t0 + 11s).empty());
    EXPECT_EQ(advanceTo(t0 + 20s), Bytes{kCr});
    EXPECT_EQ(lastReply.command, 'k');
    // The second step is absolute, so the stage ends at (2500, 0, 0).
    EXPECT_EQ(model.position(t0 + 20s), (Position{2500, 0, 0}));
    // The upload gives it back with velocity 0, which the host writes as a pause.
    const Bytes upload = send(slotCmd('u', 6), t0 + 21s);
    // The first step's velocity field reads 0 in the upload.
    EXPECT_EQ(get32(upload, 2), 0);
}

// A Halt as the program dialogs send it: V 01 00, e, 03 and e, 100 ms apart.
struct HaltCase {
    std::string name;
    std::vector<StoredStep> program;
    // Time from the start of the run to the first halt command.
    std::chrono::milliseconds haltAfter;
};

void PrintTo(const HaltCase& c, std::ostream* os)
{
    *os << c.name;
}

class HaltTest : public ModelTest, public ::testing::WithParamInterface<HaltCase> {};

TEST_P(HaltTest, GivesOneEndByteAndACrAfterTheLastContinue)
{
    model.setProgram(7, GetParam().program);
    send(slotCmd('k', 7), t0);
    TimePoint at = t0 + GetParam().haltAfter;
    // The command tag of each reply, in order, to check which commands were answered.
    std::vector<char> answered;
    // The four halt commands, each 100 ms after the previous one.
    for (const Bytes& command : {velocity(1), cmd('e'), cmd(0x03), cmd('e')}) {
        model.receive(command, at);
        for (const auto& reply : model.takeReplies()) {
            // Every answer in a halt is a single CR.
            EXPECT_EQ(reply.bytes, Bytes{kCr});
            answered.push_back(reply.command);
        }
        at += 100ms;
    }
    // The velocity's answer is purged by the host; then the run's end byte, and the last e's CR.
    EXPECT_EQ(answered, (std::vector<char>{'V', 'k', 'e'}));
    EXPECT_FALSE(model.programRunning());
    // After the halt nothing is left to fire, however long the clock runs.
    EXPECT_TRUE(advanceTo(t0 + 1h).empty());
}

// In the pause case the first step is 25 microsteps, or 1 um, at 1000 um/s: 1 ms. By 500 ms the
// run is waiting at the pause.
INSTANTIATE_TEST_SUITE_P(
    Runs, HaltTest,
    ::testing::Values(
        // 25000 microsteps at 1000 um/s: one second, so the halt comes during the move.
        HaltCase{"DuringAMove", {{1000, 25000, 0, 0}, {1000, 0, 0, 0}}, 200ms},
        HaltCase{"DuringAPause", {{1000, 25, 0, 0}, {0, 0, 0, 0}, {1000, 25000, 0, 0}}, 500ms}),
    [](const auto& info) { return info.param.name; });

// ---- Input cut short ------------------------------------------------------------------------------

TEST_F(ModelTest, DownloadCutShortIsDroppedAfterAGap)
{
    // A program already in the slot must survive a download that never completes.
    model.setProgram(5, {{1, 1, 1, 1}});
    const Bytes record = downloadRecord({1000, 25, 0, 0});
    // The header announces 3 records, but only one full record and the first 5 bytes of the second
    // arrive.
    send(concat({downloadHeader(5, 3), record, Bytes(record.begin(), record.begin() + 5)}), t0);
    EXPECT_TRUE(model.downloading());
    ASSERT_TRUE(model.nextEvent().has_value());
    // The pending event is the end of the input gap, counted from the bytes at t0.
    EXPECT_EQ(*model.nextEvent(), t0 + ControllerModel::kInputGap);
    // Just short of the gap the bytes are still record data ...
    EXPECT_TRUE(send(Bytes{0, 0}, t0 + 999ms).empty());
    EXPECT_TRUE(model.downloading());
    // ... a second later the download is gone, and commands are commands again.
    EXPECT_EQ(send(cmd('c'), t0 + 999ms + ControllerModel::kInputGap), positionReply({}));
    EXPECT_FALSE(model.downloading());
    EXPECT_EQ(model.program(5), (std::vector<StoredStep>{{1, 1, 1, 1}}));  // nothing stored
}

TEST_F(ModelTest, DownloadPacedUnderTheGapCompletes)
{
    const std::vector<StoredStep> steps{{1000, 25, 0, 0}, {0, 0, 0, 0}};
    send(downloadHeader(8, 2), t0);
    TimePoint at = t0;
    for (const StoredStep& step : steps) {
        at += 900ms;
        // Each record arrives 900 ms after the previous one, below the gap, so none is dropped.
        EXPECT_TRUE(send(downloadRecord(step), at).empty());
    }
    EXPECT_EQ(model.program(8), steps);
}

TEST_F(ModelTest, ReopenedLineDropsADownloadCutShort)
{
    send(concat({downloadHeader(5, 3), downloadRecord({1000, 25, 0, 0})}), t0);
    // Reopening the line drops the partial download, and no record of it is stored.
    model.lineReset();
    EXPECT_EQ(send(cmd('c'), t0 + 10ms), positionReply({}));
    EXPECT_TRUE(model.program(5).empty());
}

// A download cut short, as a controller that keeps waiting for its records takes what comes next:
// across a reopening of the line and a gap alike, the next bytes are records, not commands.
TEST_F(ModelTest, KeptDownloadTakesWhatComesNextForItsRecords)
{
    // From the cases in the next test, the third field is the count reported for an empty slot and
    // the fourth is padding. The second, set here, keeps a cut-short download waiting.
    model.setBehaviour({false, true, 0, {}});
    send(concat({downloadHeader(5, 2), downloadRecord({1000, 25, 0, 0})}), t0);
    model.lineReset();
    EXPECT_FALSE(model.nextEvent().has_value());  // no gap ends it
    // The two bytes of cmd('c') and twelve zero bytes make up the 14-byte second record. It is
    // stored without a reply and ends the download.
    EXPECT_TRUE(send(concat({cmd('c'), Bytes(12, 0)}), t0 + 1h).empty());
    EXPECT_FALSE(model.downloading());
    // The command's two bytes become the record's 16-bit velocity, low byte first.
    EXPECT_EQ(model.program(5), (std::vector<StoredStep>{{1000, 25, 0, 0}, {'c' | (0x0D << 8), 0, 0, 0}}));
    EXPECT_EQ(send(cmd('c'), t0 + 1h), positionReply({}));
}

// The ways the protocol leaves the controller, each against the simulator's usual one.
TEST_F(ModelTest, BehavioursChangeOnlyWhatTheyName)
{
    struct Case {
        const char* what;
        Behaviour behaviour;
        Bytes input;
        Bytes expected;
    };
    // Each case sends its input while the run in slot 2 waits at its pause. In the padding case
    // the upload of slot 1 reads: count 1 as {1, 0}, velocity 1000 as {0xE8, 0x03, 0, 0}, twelve
    // zero bytes for the three coordinates, then the padding and the CR.
    const Case cases[] = {
        {"empty slot counted 0", {}, slotCmd('u', 3), Bytes{0, 0, kCr}},
        {"empty slot counted -1", {false, false, -1, {}}, slotCmd('u', 3), Bytes{0xFF, 0xFF, kCr}},
        {"padding before the CR",
         {false, false, 0, {0x20, 0x41}},
         slotCmd('u', 1),
         concat({Bytes{1, 0}, Bytes{0xE8, 0x03, 0, 0}, Bytes(12, 0), Bytes{0x20, 0x41, kCr}})},
        {"'e' at a pause not answered", {}, cmd('e'), Bytes{}},
        {"'e' at a pause answered", {true, false, 0, {}}, cmd('e'), Bytes{kCr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerModel fresh{1.0};
        fresh.setBehaviour(c.behaviour);
        // Slot 1 holds one step for the upload cases; slot 2 begins with a pause so the run waits
        // for 'e'.
        fresh.setProgram(1, {{1000, 0, 0, 0}});
        fresh.setProgram(2, {{0, 0, 0, 0}, {1000, 2500, 0, 0}});
        fresh.receive(slotCmd('k', 2), t0);
        // Inputs are checked only while the run waits at the pause.
        ASSERT_TRUE(fresh.waitingForContinue());
        fresh.receive(c.input, t0 + 1s);
        Bytes out;
        for (const auto& r : fresh.takeReplies())
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(out, c.expected);
    }
}

struct StrayCase {
    std::string name;
    uint8_t stray;
};

void PrintTo(const StrayCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrayByteTest : public ModelTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayByteTest, HoldsTheNextCommandBackOneGapAtMost)
{
    // The stray byte claims more bytes than the commands after it bring.
    model.setPosition(kHere, t0);
    // 'm' or 'd' claims more bytes than the two commands bring. The parser holds them until the
    // input gap ends, then drops the stray byte and parses what follows.
    EXPECT_TRUE(send(concat({Bytes{GetParam().stray}, cmd('c'), cmd('a')}), t0).empty());
    // Nothing comes out before the gap has run out.
    EXPECT_TRUE(advanceTo(t0 + 999ms).empty());
    EXPECT_EQ(advanceTo(t0 + 5s), concat({positionReply(kHere), Bytes{kCr}}));
    // The held replies are stamped when the gap ended, not at the later advance time.
    EXPECT_EQ(lastReply.at, t0 + ControllerModel::kInputGap);
    // Once the held input is parsed, no event is left pending.
    EXPECT_FALSE(model.nextEvent().has_value());
}

INSTANTIATE_TEST_SUITE_P(Strays, StrayByteTest,
                         ::testing::Values(StrayCase{"Move", 'm'}, StrayCase{"Download", 'd'}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ModelTest, StrayBytesAfterAGapAreReadAgainUntilACommandFits)
{
    // Two stray bytes, each claiming more than is there: both go, the command after them is answered.
    model.setPosition(kHere, t0);
    // 'm' is dropped after one gap, then 'V' is read and dropped after the next, then cmd('c')
    // fits. Within 2 s the position reply comes out.
    EXPECT_TRUE(send(concat({Bytes{'m', 'V'}, cmd('c')}), t0).empty());
    EXPECT_EQ(advanceTo(t0 + 2s), positionReply(kHere));
}

TEST_F(ModelTest, IgnoredCommandHasNoEffect)
{
    // The ignored command's bytes are still consumed.
    model.setIgnoredCommand('m');
    // The ignored move gets no reply and starts no motion.
    EXPECT_TRUE(send(move({2500, 0, 0}), t0).empty());
    EXPECT_FALSE(model.nextEvent().has_value());
    // The stage is still at the origin a second later.
    EXPECT_EQ(send(cmd('c'), t0 + 1s), positionReply({}));
}

}  // namespace
}  // namespace vorix::sim::test
