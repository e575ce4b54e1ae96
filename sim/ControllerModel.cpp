/*
 * Simulates the stage controller's serial side. receive appends bytes to a pending buffer; parse
 * splits commands by their first byte's length and a closing CR; execute changes state and queues
 * time-stamped replies that takeReplies hands out. Time moves only when a caller passes a time
 * point: advance completes motions whose end has passed and discards stalled input once the input
 * gap expires, and nextEvent says when that is next due. A motion is interpolated between two
 * positions over a start and end time. Programs sit in numbered slots, arrive as fixed-size
 * download records and run one step per finished motion, with pause steps waiting for 'e'.
 */
#include "ControllerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vorix::sim {

namespace {

using Clock = ControllerModel::Clock;
using TimePoint = ControllerModel::TimePoint;

// The longest move the device plans (about 31 years): keeps the arithmetic in range for absurd inputs.
constexpr double kMaxMoveSeconds = 1e9;

// Saturates instead of wrapping, e.g. 3000000000 becomes 2147483647.
int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounds to the nearest integer, then saturates, e.g. 40000.4 gives 32767 and -12.5 gives -13.
int16_t clamp16(double v)
{
    return static_cast<int16_t>(
        std::clamp(std::llround(v), static_cast<long long>(INT16_MIN), static_cast<long long>(INT16_MAX)));
}

// Positions beyond the int16 range in micrometres report as the nearest limit rather than
// wrapping.
int16_t micrometres16(int32_t microsteps)
{
    return clamp16(microsteps * ControllerModel::kMicrometresPerMicrostep);
}

// Little-endian, low byte first: -2 is written as 0xFE then 0xFF.
void put16(std::vector<uint8_t>& out, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void put32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>((u >> shift) & 0xFF));
}

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads four bytes, little-endian, as put32 writes them; the caller guarantees they exist.
int32_t get32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// sign +1 adds `by` and -1 subtracts it, per axis in 64 bits and then saturated.
Position offset(Position p, Position by, int sign)
{
    return {clamp32(int64_t{p.x} + sign * int64_t{by.x}), clamp32(int64_t{p.y} + sign * int64_t{by.y}),
            clamp32(int64_t{p.z} + sign * int64_t{by.z})};
}

// Only the low 16 bits decide, so a word of 0x10000 is also a pause.
bool isPauseStep(const StoredStep& s)
{
    return (s.velocityWord & 0xFFFF) == 0;
}

// Slots are numbered from 1; storage index is slot - 1.
bool validSlot(int slot)
{
    return slot >= 1 && slot <= ControllerModel::kSlotCount;
}

}  // namespace

// Total length of a command, counting its first byte and closing CR; 0 marks a byte that starts no
// command. For example, 'm' is 1 + three 4-byte coordinates + CR = 14, and 'd' is 1 + slot word +
// count word + CR = 6.
int commandLength(uint8_t commandByte)
{
    switch (commandByte) {
        case 'c':
        case 'e':
        case ControllerModel::kInterrupt:
        case 'n':
        case 'r':
        case 'o':
        case 's':
        case 'a':
        case 'b':
            return 2;
        case 'V':
        case 'k':
        case 'u':
            return 4;
        case 'd':
            return 6;
        case 'm':
            return 14;
        default:
            return 0;
    }
}

ControllerModel::ControllerModel(double speedFactor) : speedFactor_(speedFactor) {}

void ControllerModel::receive(uint8_t byte, TimePoint now)
{
    receive(std::span<const uint8_t>(&byte, 1), now);
}

void ControllerModel::receive(std::span<const uint8_t> bytes, TimePoint now)
{
    // Events due before these bytes arrived, such as an expired input gap, happen first so they
    // see the old buffer.
    advance(now);
    if (bytes.empty())
        return;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // Each arrival restarts the input gap that resyncDue measures.
    lastByteAt_ = now;
    parse(now);
    advance(now);  // moves of zero length finish at once
}

// Drops partial input; a download in progress survives only when the behaviour keeps cut
// downloads.
void ControllerModel::lineReset()
{
    pending_.clear();
    if (!behaviour_.keepsCutDownload)
        download_.reset();
    lastByteAt_.reset();
}

// Nothing is due with no byte time, nothing pending and no download, or with a download the
// behaviour keeps across gaps.
std::optional<TimePoint> ControllerModel::resyncDue() const
{
    if (!lastByteAt_ || (!download_ && pending_.empty()) || (download_ && behaviour_.keepsCutDownload))
        return std::nullopt;
    return *lastByteAt_ + kInputGap;
}

// When the gap expires, a download is abandoned. Otherwise the first pending byte is dropped and
// the rest reparsed, repeatedly. For example, pending 'm', 'c', CR: 'm' waits for 14 bytes; after
// the gap 'm' goes, and 'c' CR then executes.
void ControllerModel::resynchronise(TimePoint at)
{
    lastByteAt_.reset();
    if (download_) {
        download_.reset();  // cut short: nothing is stored
        return;
    }
    while (!pending_.empty()) {
        pending_.erase(pending_.begin());
        parse(at);
    }
    if (download_)
        lastByteAt_ = at;  // a download announced in what was read again waits its own gap
}

void ControllerModel::parse(TimePoint now)
{
    size_t pos = 0;
    while (pos < pending_.size()) {
        // During a download every byte is record data, even one that looks like a command.
        if (download_) {
            receiveRecordByte(pending_[pos++]);
            continue;
        }
        const size_t length = static_cast<size_t>(commandLength(pending_[pos]));
        if (length == 0) {  // not a command byte: line noise
            ++pos;
            continue;
        }
        if (pending_.size() - pos < length)
            break;  // wait for the rest
        if (pending_[pos + length - 1] != kCr) {
            // The command byte was noise (or the command got mangled): drop it and look again from
            // the next byte, so a command that follows is still understood.
            ++pos;
            continue;
        }
        const std::vector<uint8_t> command(pending_.begin() + static_cast<std::ptrdiff_t>(pos),
                                           pending_.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        // A nonzero ignoredCommand_ silently swallows complete commands with that first byte.
        if (ignoredCommand_ != 0 && command[0] == static_cast<uint8_t>(ignoredCommand_))
            continue;
        execute(command, now);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void ControllerModel::receiveRecordByte(uint8_t byte)
{
    Download& d = *download_;
    d.record.push_back(byte);
    if (d.record.size() < static_cast<size_t>(kDownloadRecordSize))
        return;
    const uint8_t* r = d.record.data();
    // Record layout: velocity word at offset 0, then X, Y and Z as 32-bit values at offsets 2, 6
    // and 10.
    d.steps.push_back({get16(r), get32(r + 2), get32(r + 6), get32(r + 10)});
    d.record.clear();
    // After the last record, the steps replace the slot's program; an invalid slot, stored as 0 by
    // 'd', discards them.
    if (--d.remaining > 0)
        return;
    if (validSlot(d.slot))
        programs_[static_cast<size_t>(d.slot - 1)] = std::move(d.steps);
    download_.reset();
}

void ControllerModel::execute(const std::vector<uint8_t>& command, TimePoint now)
{
    advance(now);
    const uint8_t* args = command.data() + 1;
    switch (command[0]) {
        case 'c':
            reply('c', now, positionReply(now));
            break;
        case 'm': {
            // Coordinates are taken as given; relativeMode_ applies only to program steps.
            const Position target{get32(args), get32(args + 4), get32(args + 8)};
            // A new move supersedes whatever runs; that ends at once with its own closing byte.
            if (run_)
                abortProgram(now, true);
            if (motion_ && hostMove_)
                finishHostMove(now);
            startMove(target, now);
            hostMove_ = true;
            break;
        }
        case 'V':
            // Stored raw: the low 15 bits are the speed, and bit 0x8000 picks the top speed in
            // startMove and fills status byte 0.
            velocityWord_ = get16(args);
            reply('V', now, {kCr});
            break;
        case 'e':
            if (run_ && run_->paused) {
                run_->paused = false;
                if (behaviour_.answersContinueWhilePaused)
                    reply('e', now, {kCr});
                runProgramFrom(now);
            } else if (!run_) {
                reply('e', now, {kCr});
            }
            // A program on its way takes no notice of 'e', so a Halt gives one end byte only.
            break;
        // Exactly one closing byte: 'm' for a host move, 'k' for a program run, or its own echo
        // when idle.
        case kInterrupt:
            if (motion_ && hostMove_)
                finishHostMove(now);
            else if (run_)
                abortProgram(now, true);
            else
                reply(static_cast<char>(kInterrupt), now, {kCr});
            break;
        case 'n':
            reply('n', now, displayText(now));
            break;
        case 'r':
            // Whatever runs ends where it is, with the byte a waiting host expects.
            if (motion_ && hostMove_)
                finishHostMove(now);
            else if (run_)
                abortProgram(now, true);
            // Catches motion left after the cases above, such as a program motion that survived a
            // host move.
            stopMotion(now);
            hostMove_ = false;
            velocityWord_ = kResetVelocityWord;
            reply('r', now, {kCr});
            break;
        // Makes the current position the origin. Both ends of a motion shift with it, so the
        // remaining path is unchanged: at (100,0,0) heading to (300,0,0), the stage becomes
        // (0,0,0) heading to (200,0,0).
        case 'o': {
            const Position here = position(now);
            if (motion_) {
                motion_->from = offset(motion_->from, here, -1);
                motion_->to = offset(motion_->to, here, -1);
            }
            position_ = offset(position_, here, -1);
            reply('o', now, {kCr});
            break;
        }
        case 's': {
            const auto record = statusRecord(now);
            std::vector<uint8_t> bytes(record.begin(), record.end());
            bytes.push_back(kCr);
            reply('s', now, std::move(bytes));
            break;
        }
        case 'a':
        case 'b':
            relativeMode_ = command[0] == 'b';
            reply(static_cast<char>(command[0]), now, {kCr});
            break;
        case 'k': {
            // Read as signed 16 bits, so 0xFFFF is slot -1, which is invalid and gets an immediate
            // 'k'.
            const int slot = static_cast<int16_t>(get16(args));
            if (run_)
                abortProgram(now, true);
            if (motion_ && hostMove_)
                finishHostMove(now);
            if (validSlot(slot) && !programs_[static_cast<size_t>(slot - 1)].empty()) {
                run_ = ProgramRun{slot, programs_[static_cast<size_t>(slot - 1)], 0, false};
                runProgramFrom(now);
            } else {
                reply('k', now, {kCr});
            }
            break;
        }
        case 'u':
            reply('u', now, uploadReply(static_cast<int16_t>(get16(args))));
            break;
        // 'd' never replies. count > 0 starts a download, an invalid slot reading and discarding
        // its records; 0 clears a valid slot; a negative count does nothing.
        case 'd': {
            const int slot = static_cast<int16_t>(get16(args));
            const int count = static_cast<int16_t>(get16(args + 2));
            if (count > 0)
                download_ = Download{validSlot(slot) ? slot : 0, count, {}, {}};
            else if (count == 0 && validSlot(slot))
                programs_[static_cast<size_t>(slot - 1)].clear();
            break;
        }
        default:
            break;
    }
}

void ControllerModel::advance(TimePoint now)
{
    for (;;) {
        const std::optional<TimePoint> resync = resyncDue();
        const bool motionDue = motion_ && motion_->end <= now;
        // Events run in time order; a resync due at the same moment as a motion end goes first.
        if (resync && *resync <= now && (!motionDue || *resync <= motion_->end)) {
            resynchronise(*resync);
            continue;
        }
        if (!motionDue)
            break;
        const TimePoint at = motion_->end;
        position_ = motion_->to;
        motion_.reset();
        // The 'm' reply is stamped with the motion's end time, not `now`. A program continues and
        // may start another motion, which the loop checks again.
        if (hostMove_) {
            hostMove_ = false;
            reply('m', at, {kCr});
        } else if (run_) {
            runProgramFrom(at);
        }
    }
}

// Earliest pending event, or nothing when idle, so a caller can sleep until then.
std::optional<TimePoint> ControllerModel::nextEvent() const
{
    std::optional<TimePoint> next = resyncDue();
    if (motion_ && (!next || motion_->end < *next))
        next = motion_->end;
    return next;
}

std::vector<ControllerModel::Reply> ControllerModel::takeReplies()
{
    std::vector<Reply> out;
    out.swap(replies_);
    return out;
}

void ControllerModel::reply(char command, TimePoint at, std::vector<uint8_t> bytes)
{
    replies_.push_back({command, at, std::move(bytes)});
}

void ControllerModel::startMove(Position target, TimePoint now)
{
    // Read before motion_ is reset, since position() interpolates the running motion.
    const Position from = position(now);
    // A stage put outside its travel (only a test can) does not move further out either.
    auto stopAtTravel = [](int32_t& axis, int32_t at) {
        // The range is the travel widened to include the current position, so a stage outside
        // never moves further out but may come back in.
        axis = std::clamp(axis, std::min(-kTravelLimit, at), std::max(kTravelLimit, at));
    };
    stopAtTravel(target.x, from.x);
    stopAtTravel(target.y, from.y);
    stopAtTravel(target.z, from.z);
    motion_.reset();
    position_ = from;
    // The caller sets hostMove_ afterwards when the move belongs to the host.
    hostMove_ = false;

    const int64_t dx = std::llabs(int64_t{target.x} - from.x);
    const int64_t dy = std::llabs(int64_t{target.y} - from.y);
    const int64_t dz = std::llabs(int64_t{target.z} - from.z);
    // axesInTurn sums the distances, otherwise the longest axis decides: dx 300 and dy 400 give
    // 700 or 400.
    const int64_t steps = behaviour_.axesInTurn ? dx + dy + dz : std::max({dx, dy, dz});
    double seconds = 0.0;
    Clock::duration setOff{};
    // With a factor of 0 or less, a move takes no time and ends at `now`.
    if (speedFactor_ > 0.0) {
        int velocity = std::max(1, velocityWord_ & 0x7FFF);  // 0 would never arrive
        if (behaviour_.topSpeed)
            velocity = std::min(velocity, (velocityWord_ & 0x8000) ? kTopSpeedHigh : kTopSpeedLow);
        seconds = std::min(kMaxMoveSeconds, steps * kMicrometresPerMicrostep / velocity / speedFactor_);
        // A set-off delay before motion; position() reports `from` until it passes.
        setOff = std::chrono::duration_cast<Clock::duration>(behaviour_.timePerStep / speedFactor_);
    }
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    motion_ = Motion{from, target, now + setOff, now + setOff + duration, behaviour_.axesInTurn};
}

void ControllerModel::stopMotion(TimePoint now)
{
    if (!motion_)
        return;
    position_ = position(now);
    motion_.reset();
}

void ControllerModel::finishHostMove(TimePoint at)
{
    stopMotion(at);
    hostMove_ = false;
    reply('m', at, {kCr});
}

void ControllerModel::abortProgram(TimePoint at, bool sendEndByte)
{
    // During a host move, the motion belongs to the host and keeps running.
    if (!hostMove_)
        stopMotion(at);
    run_.reset();
    if (sendEndByte)
        reply('k', at, {kCr});
}

void ControllerModel::runProgramFrom(TimePoint at)
{
    ProgramRun& run = *run_;
    if (run.next < run.steps.size()) {
        const StoredStep step = run.steps[run.next++];
        if (isPauseStep(step)) {
            run.paused = true;
            return;
        }
        // The step's word becomes the current velocity; relative steps add to position_, the
        // previous step's end.
        velocityWord_ = static_cast<uint16_t>(step.velocityWord);
        const Position p{step.x, step.y, step.z};
        startMove(relativeMode_ ? offset(position_, p, +1) : p, at);
        return;  // advance() goes on with the next step when this move ends
    }
    // Past the last step, the run ends with the 'k' byte.
    run_.reset();
    reply('k', at, {kCr});
}

Position ControllerModel::position(TimePoint now) const
{
    if (!motion_)
        return position_;
    const Motion& m = *motion_;
    if (now >= m.end)
        return m.to;
    if (now <= m.start)
        return m.from;
    const double fraction = std::chrono::duration<double>(now - m.start) / (m.end - m.start);
    // e.g. distances 300, 400, 0 at fraction 0.5 cover 350: X gets its full 300, Y 50 of 400.
    if (m.inTurn) {
        // The distance covered goes to X first, then Y, then Z.
        const int64_t d[3] = {std::llabs(int64_t{m.to.x} - m.from.x), std::llabs(int64_t{m.to.y} - m.from.y),
                              std::llabs(int64_t{m.to.z} - m.from.z)};
        double covered = fraction * static_cast<double>(d[0] + d[1] + d[2]);
        auto along = [&covered](int32_t a, int32_t b, int64_t length) {
            const double part = std::min(covered, static_cast<double>(length));
            covered -= part;
            return length == 0 ? a : clamp32(a + std::llround((static_cast<double>(b) - a) * part / length));
        };
        const int32_t x = along(m.from.x, m.to.x, d[0]);
        const int32_t y = along(m.from.y, m.to.y, d[1]);
        return {x, y, along(m.from.z, m.to.z, d[2])};
    }
    // All axes share one fraction, so the stage moves in a straight line.
    const auto lerp = [fraction](int32_t a, int32_t b) {
        return clamp32(a + std::llround((static_cast<double>(b) - a) * fraction));
    };
    return {lerp(m.from.x, m.to.x), lerp(m.from.y, m.to.y), lerp(m.from.z, m.to.z)};
}

// A running motion restarts from p toward the same target and keeps its host or program ownership;
// duration and set-off are recomputed with the current velocity.
void ControllerModel::setPosition(Position p, TimePoint now)
{
    advance(now);
    if (motion_) {
        const Position target = motion_->to;
        const bool host = hostMove_;
        position_ = p;
        motion_.reset();
        startMove(target, now);
        hostMove_ = host;
    } else {
        position_ = p;
    }
}

// True during the set-off delay too.
bool ControllerModel::moving(TimePoint now) const
{
    return motion_ && now < motion_->end;
}

std::vector<StoredStep> ControllerModel::program(int slot) const
{
    if (!validSlot(slot))
        return {};
    return programs_[static_cast<size_t>(slot - 1)];
}

// Keeps only the low 16 bits, as a download decodes them.
void ControllerModel::setProgram(int slot, std::vector<StoredStep> steps)
{
    if (!validSlot(slot))
        return;
    for (StoredStep& s : steps)
        s.velocityWord &= 0xFFFF;
    programs_[static_cast<size_t>(slot - 1)] = std::move(steps);
}

Position ControllerModel::targetOrPosition() const
{
    return motion_ ? motion_->to : position_;
}

int ControllerModel::storedProgramCount() const
{
    return static_cast<int>(
        std::count_if(programs_.begin(), programs_.end(), [](const auto& p) { return !p.empty(); }));
}

// Fields in order, little-endian: resolution bit, relative flag, moving flag, program count,
// speed, position, speed factor × 100, run slot, paused flag, target, milliseconds left, step
// index, step count, version and a zero word. Bytes not written stay zero.
std::array<uint8_t, ControllerModel::kStatusRecordSize> ControllerModel::statusRecord(TimePoint now) const
{
    const Position here = position(now);
    const Position target = targetOrPosition();
    double msLeft = 0.0;
    if (motion_ && now < motion_->end)
        msLeft = std::chrono::duration<double, std::milli>(motion_->end - now).count();

    std::vector<uint8_t> r;
    r.push_back((velocityWord_ & 0x8000) ? 1 : 0);
    r.push_back(relativeMode_ ? 1 : 0);
    r.push_back(moving(now) ? 1 : 0);
    r.push_back(static_cast<uint8_t>(storedProgramCount()));
    put16(r, static_cast<int16_t>(velocityWord_ & 0x7FFF));
    put16(r, micrometres16(here.x));
    put16(r, micrometres16(here.y));
    put16(r, micrometres16(here.z));
    put16(r, clamp16(speedFactor_ > 0.0 ? speedFactor_ * 100.0 : 0.0));
    r.push_back(static_cast<uint8_t>(run_ ? run_->slot : 0));
    r.push_back(run_ && run_->paused ? 1 : 0);
    put16(r, micrometres16(target.x));
    put16(r, micrometres16(target.y));
    put16(r, micrometres16(target.z));
    // Saturates at 32767 ms.
    put16(r, clamp16(msLeft));
    put16(r, clamp16(run_ ? static_cast<double>(run_->next) : 0.0));
    put16(r, clamp16(run_ ? static_cast<double>(run_->steps.size()) : 0.0));
    put16(r, kFirmwareVersion);
    put16(r, 0);

    std::array<uint8_t, kStatusRecordSize> out{};
    std::copy(r.begin(), r.end(), out.begin());
    return out;
}

// Raw microsteps, not micrometres: 12 bytes plus CR.
std::vector<uint8_t> ControllerModel::positionReply(TimePoint now) const
{
    const Position p = position(now);
    std::vector<uint8_t> out;
    put32(out, p.x);
    put32(out, p.y);
    put32(out, p.z);
    out.push_back(kCr);
    return out;
}

std::vector<uint8_t> ControllerModel::uploadReply(int slot) const
{
    const std::vector<StoredStep> steps = program(slot);
    std::vector<uint8_t> out;
    // The count is the garbled override when set, emptySlotCount for an empty slot, or the step
    // count capped at 32767. The records written still follow the real steps.
    put16(out, behaviour_.garbledUploadCount
                   ? *behaviour_.garbledUploadCount
                   : (steps.empty() ? behaviour_.emptySlotCount
                                    : static_cast<int16_t>(std::min<size_t>(steps.size(), INT16_MAX))));
    for (size_t i = 0; i < steps.size() && i < static_cast<size_t>(INT16_MAX); ++i) {
        const StoredStep& s = steps[i];
        // A word of 0x8100 is sent as 0xFFFF8100, so each uploaded record is 16 bytes where a
        // download record is 14.
        put32(out, static_cast<int16_t>(static_cast<uint16_t>(s.velocityWord)));  // sign-extended
        put32(out, s.x);
        put32(out, s.y);
        put32(out, s.z);
    }
    out.insert(out.end(), behaviour_.uploadPadding.begin(), behaviour_.uploadPadding.end());
    out.push_back(kCr);
    return out;
}

std::vector<uint8_t> ControllerModel::displayText(TimePoint now) const
{
    const Position p = position(now);
    char text[96];
    const int n = std::snprintf(text, sizeof text, "X %.2f Y %.2f Z %.2f", p.x * kMicrometresPerMicrostep,
                                p.y * kMicrometresPerMicrostep, p.z * kMicrometresPerMicrostep);
    // snprintf returns the untruncated length or a negative error, clamped to what the buffer
    // holds without its terminator.
    std::vector<uint8_t> out(text, text + std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
    out.push_back(kCr);
    return out;
}

}  // namespace vorix::sim
