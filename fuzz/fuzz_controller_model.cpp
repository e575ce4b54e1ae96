// The simulated controller as whatever is at the other end of its line may drive it: any bytes, sent
// one at a time or in bursts, with time going on between them. Its replies must keep the shapes that
// link/Protocol.h sets out for each command (the reply sizes there, the status record's layout in
// sim/ControllerModel.h; requireReplyShape below checks them), its state must agree with its status
// record, and it must always come to rest.
//
// The input: byte 0 chooses the speed factor (bits 0-1) and whether each line up to a CR arrives as one
// burst or byte by byte (bit 2); byte 1 is the pause after each CR, in steps of 10 ms (up to 2.55 s,
// past the 1 s after which cut-short input is dropped); the rest is what the line carries, at 1 ms a
// byte.
#include "FuzzCheck.h"
#include "link/Protocol.h"
#include "sim/ControllerModel.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using vorix::sim::ControllerModel;
using TimePoint = ControllerModel::TimePoint;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kSpeedFactors[4] = {0.0, 1.0, 100.0, 0.01};
constexpr uint8_t kCr = ControllerModel::kCr;
// Longer than any one move the model plans (about 31 years), short of the clock's end.
constexpr seconds kRestHorizon{4'000'000'000};

QByteArray asBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void requireStatusRecord(const QByteArray& record)
{
    const std::array<int, 19> v = vorix::protocol::decodeStatusRecord(record);
    const int resolution = v[0], relative = v[1], moving = v[2], programs = v[3], velocity = v[4];
    const int runningSlot = v[9], paused = v[10], msLeft = v[14], step = v[15], steps = v[16];
    FUZZ_REQUIRE(resolution <= 1 && relative <= 1 && moving <= 1 && paused <= 1);
    FUZZ_REQUIRE(programs <= ControllerModel::kSlotCount && runningSlot <= ControllerModel::kSlotCount);
    FUZZ_REQUIRE(velocity >= 0 && msLeft >= 0 && step >= 0 && step <= steps);
    FUZZ_REQUIRE((runningSlot == 0) == (steps == 0));
    FUZZ_REQUIRE(!paused || runningSlot != 0);
    FUZZ_REQUIRE(v[17] == ControllerModel::kFirmwareVersion && v[18] == 0);
}

void requireReplyShape(const ControllerModel::Reply& reply)
{
    FUZZ_REQUIRE(!reply.bytes.empty() && reply.bytes.back() == kCr);
    const QByteArray bytes = asBytes(reply.bytes);
    switch (reply.command) {
        case 'c':
            FUZZ_REQUIRE(bytes.size() == vorix::protocol::kPositionReplySize);
            break;
        case 's':
            FUZZ_REQUIRE(bytes.size() == vorix::protocol::kStatusReplySize);
            requireStatusRecord(bytes.first(vorix::protocol::kStatusRecordSize));
            break;
        case 'u': {
            // The count, that many 16-byte records whose velocity is a sign-extended word, and the CR.
            FUZZ_REQUIRE(bytes.size() >= 3);
            const int count = vorix::protocol::decodeInt16(bytes);
            FUZZ_REQUIRE(count >= 0);
            FUZZ_REQUIRE(bytes.size() == 2 + count * vorix::protocol::kUploadRecordSize + 1);
            for (int i = 0; i < count; ++i) {
                const auto record = vorix::protocol::decodeUploadRecord(bytes.mid(
                    2 + i * vorix::protocol::kUploadRecordSize, vorix::protocol::kUploadRecordSize));
                FUZZ_REQUIRE(record && record->velocityWord >= INT16_MIN &&
                             record->velocityWord <= INT16_MAX);
            }
            break;
        }
        case 'n':
            FUZZ_REQUIRE(!bytes.chopped(1).contains(static_cast<char>(kCr)));
            break;
        default:
            // Everything else answers with its CR alone: the completion of a move, the end of a
            // program, and the acknowledgements.
            FUZZ_REQUIRE(bytes.size() == 1);
            break;
    }
}

// What the model shows of itself at `now`, after it has caught up with it.
void requireState(const ControllerModel& model, TimePoint now)
{
    const std::optional<TimePoint> next = model.nextEvent();
    FUZZ_REQUIRE(!next || *next > now);
    FUZZ_REQUIRE(!model.waitingForContinue() || model.programRunning());
    // A program under way is always either moving towards a step or waiting at a pause.
    FUZZ_REQUIRE(!model.programRunning() || model.waitingForContinue() || next);
    const auto status = model.statusRecord(now);
    FUZZ_REQUIRE(status[0] == ((model.velocityWord() & 0x8000) ? 1 : 0));
    FUZZ_REQUIRE(status[1] == (model.relativeMode() ? 1 : 0));
    FUZZ_REQUIRE(status[2] == (model.moving(now) ? 1 : 0));
    FUZZ_REQUIRE(status[15] == (model.waitingForContinue() ? 1 : 0));
    FUZZ_REQUIRE((status[14] != 0) == model.programRunning());
    for (int slot = 1; slot <= ControllerModel::kSlotCount; ++slot) {
        const std::vector<vorix::sim::StoredStep> program = model.program(slot);
        FUZZ_REQUIRE(program.size() <= static_cast<size_t>(INT16_MAX));
        for (const vorix::sim::StoredStep& step : program)
            FUZZ_REQUIRE(step.velocityWord >= 0 && step.velocityWord <= 0xFFFF);
    }
}

class Session {
public:
    explicit Session(double speedFactor) : model_(speedFactor) {}

    void send(std::span<const uint8_t> bytes)
    {
        now_ += milliseconds(static_cast<int64_t>(bytes.size()));
        model_.receive(bytes, now_);
        check();
    }

    void wait(milliseconds pause)
    {
        now_ += pause;
        model_.advance(now_);
        check();
    }

    // Lets the input settle, then lets the moves and program steps that follow run, as far as the
    // horizon. A download cut short is dropped one input gap after its last byte; one announced in
    // bytes read again at that point is dropped one gap later.
    void rest()
    {
        wait(ControllerModel::kInputGap + milliseconds(1));
        wait(ControllerModel::kInputGap + milliseconds(1));
        FUZZ_REQUIRE(!model_.downloading());
        const TimePoint horizon = now_ + kRestHorizon;
        for (int round = 0; round < 64; ++round) {
            const std::optional<TimePoint> next = model_.nextEvent();
            if (!next || *next > horizon)
                break;
            now_ = *next;
            model_.advance(now_);
            check();
        }
        if (!model_.nextEvent())
            FUZZ_REQUIRE(!model_.moving(now_));
    }

private:
    void check()
    {
        requireState(model_, now_);
        for (const ControllerModel::Reply& reply : model_.takeReplies()) {
            FUZZ_REQUIRE(reply.at <= now_ && reply.at >= lastReplyAt_);
            lastReplyAt_ = reply.at;
            requireReplyShape(reply);
        }
    }

    ControllerModel model_;
    TimePoint now_ = TimePoint{} + std::chrono::hours(1);
    TimePoint lastReplyAt_ = TimePoint{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const double speedFactor = kSpeedFactors[data[0] & 3];
    const bool bursts = (data[0] & 4) != 0;
    const milliseconds pauseAfterCr(10 * data[1]);
    const std::span<const uint8_t> line(data + 2, size - 2);

    Session session(speedFactor);
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const bool cr = line[i] == kCr;
        if (!bursts)
            session.send(line.subspan(i, 1));
        else if (cr || i + 1 == line.size())
            session.send(line.subspan(start, i + 1 - start));
        if (cr) {
            start = i + 1;
            session.wait(pauseAfterCr);
        }
    }
    session.rest();
    return 0;
}
