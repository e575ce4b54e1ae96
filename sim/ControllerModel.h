// The stage controller's behaviour as a state machine: command parsing, replies, motion and stored
// programs. It does no I/O and never reads a clock: every call takes the current time, so the device
// can be driven by a real clock (SimulatedController) or by a fake one (tests).
//
// Units: positions are microsteps (1 microstep = 0.04 um); velocities are um/s.
//
// Status record (reply to 's': 32 bytes, then CR), little-endian:
//   byte  0      u8   resolution: 1 = high (bit 15 of the velocity word), 0 = low
//   byte  1      u8   1 = relative mode (stored programs), 0 = absolute
//   byte  2      u8   1 = a move is in progress (host move or a program's move)
//   byte  3      u8   number of non-empty program slots
//   bytes 4-5    s16  velocity in um/s (bits 0-14 of the velocity word)
//   bytes 6-7    s16  X in whole um, clamped to the s16 range
//   bytes 8-9    s16  Y in whole um, clamped
//   bytes 10-11  s16  Z in whole um, clamped
//   bytes 12-13  s16  speed factor * 100, clamped (0 when moves are instantaneous)
//   byte  14     u8   slot of the running program, 0 if none
//   byte  15     u8   1 = the running program waits at a pause step for 'e'
//   bytes 16-17  s16  move target X in whole um, clamped (the position when idle)
//   bytes 18-19  s16  move target Y in whole um, clamped
//   bytes 20-21  s16  move target Z in whole um, clamped
//   bytes 22-23  s16  time left of the current move in ms, clamped to 32767
//   bytes 24-25  s16  running program: 1-based number of the current step, 0 if none
//   bytes 26-27  s16  running program: number of steps, 0 if none
//   bytes 28-29  s16  firmware version * 100 (kFirmwareVersion)
//   bytes 30-31  s16  reserved, 0
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorix::sim {

struct Position {
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// One step of a stored program. velocityWord holds the 16-bit word as received (0..65535); it is
// sign-extended only when a program is uploaded to the host. A step whose velocity word is 0 is a pause
// step, whatever its X, Y and Z (the upload writes it back as a pause): the run waits there for 'e'.
struct StoredStep {
    int32_t velocityWord = 0;
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const StoredStep&, const StoredStep&) = default;
};

// Where the protocol leaves a controller a choice, the way this one takes it. The defaults are the
// simulator's usual ways; a test switches one to show the host right on a controller that differs.
struct Behaviour {
    // A held program resumed by 'e' also answers it with CR (otherwise 'e' is answered only when no
    // program runs).
    bool answersContinueWhilePaused = false;
    // A download cut short keeps waiting for its records, through the host reopening its port and
    // through any gap in the input (otherwise it is dropped then, and nothing is stored).
    bool keepsCutDownload = false;
    // The count an empty slot's upload reply starts with: 0, or -1 (FF FF).
    int16_t emptySlotCount = 0;
    // Bytes the upload reply carries between its records and its closing CR.
    std::vector<uint8_t> uploadPadding;
    // A count garbled on the line: the upload reply starts with this in place of its true count, and
    // its records follow all the same.
    std::optional<int16_t> garbledUploadCount = std::nullopt;

    // How the stage moves. By default every axis moves at once, at the velocity of the word, and a move
    // takes its length over that velocity. A real stage may be slower than that:
    // Moves are capped at the stage's top speed for the resolution (kTopSpeedLow, kTopSpeedHigh), so
    // a step stored with a velocity above it takes longer than its word says.
    bool topSpeed = false;
    // Each move spends this long before the stage starts (acceleration, the controller's own work).
    std::chrono::milliseconds timePerStep{0};
    // The axes move one after another, X, then Y, then Z: a move takes the sum of their times.
    bool axesInTurn = false;
};

class ControllerModel {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr uint8_t kCr = 0x0D;
    static constexpr uint8_t kInterrupt = 0x03;
    static constexpr int kSlotCount = 10;
    static constexpr uint16_t kResetVelocityWord = 1000;
    static constexpr int kFirmwareVersion = 103;
    static constexpr int kStatusRecordSize = 32;
    static constexpr int kDownloadRecordSize = 14;
    static constexpr double kMicrometresPerMicrostep = 0.04;
    // The stage's travel on each axis: +-12700 um. A move beyond it stops at its end, as a real stage
    // does at its limit switches, and then reports the move done.
    static constexpr int32_t kTravelLimit = 12700 * 25;
    // Input that stops for this long starts afresh: a download cut short is dropped, and a command byte
    // whose bytes stopped short of its length is taken as noise (see advance()).
    static constexpr std::chrono::milliseconds kInputGap{1000};
    // The top speed of the stage with Behaviour::topSpeed, in um/s: the velocity entry's limit at low
    // resolution and its fifth at high resolution.
    static constexpr int kTopSpeedLow = 6550;
    static constexpr int kTopSpeedHigh = 1310;

    // A reply, or a completion/end byte, produced by the device. `command` names the command it
    // answers: 'm' for a move's completion byte (also when an interrupt or a newer move ends it early),
    // 'k' for a program's end byte, otherwise the command byte that asked (0x03 for the interrupt's
    // own CR when nothing ran).
    struct Reply {
        char command = 0;
        TimePoint at;
        std::vector<uint8_t> bytes;
    };

    explicit ControllerModel(double speedFactor = 1.0);

    // Feeds received bytes. Finishes whatever is due by `now` first, so a command sees the device as it
    // is at `now`.
    void receive(uint8_t byte, TimePoint now);
    void receive(std::span<const uint8_t> bytes, TimePoint now);

    // Finishes moves (and runs program steps) that are due by `now`. Each event is stamped with the
    // time it was due, not with `now`.
    //
    // It also resynchronises the input kInputGap after the last byte came in: a download still short
    // of its records is dropped (nothing is stored); bytes that stopped short of a command's length
    // lose their first byte, the command byte, as noise, and the rest is read again as commands, as
    // often as that leaves a command short. So a stray command byte holds the command after it back by
    // kInputGap at most, and that command is then answered.
    void advance(TimePoint now);

    // The next time advance() has something to do (the end of the current move, or the input's
    // resynchronisation), if any.
    std::optional<TimePoint> nextEvent() const;

    // The host opened or closed its port: a command cut short is forgotten, and so is a download
    // unless the behaviour keeps it.
    void lineReset();
    bool downloading() const { return download_.has_value(); }

    // Replies produced so far, oldest first; the model forgets them.
    std::vector<Reply> takeReplies();
    bool hasReplies() const { return !replies_.empty(); }

    // Commands with this byte are parsed but then dropped without effect (0: none).
    void setIgnoredCommand(char command) { ignoredCommand_ = command; }
    void setBehaviour(Behaviour behaviour) { behaviour_ = std::move(behaviour); }
    const Behaviour& behaviour() const { return behaviour_; }

    Position position(TimePoint now) const;
    // Places the stage at `p`; a move in progress goes on towards its target from there.
    void setPosition(Position p, TimePoint now);
    uint16_t velocityWord() const { return velocityWord_; }
    bool relativeMode() const { return relativeMode_; }
    bool moving(TimePoint now) const;
    bool programRunning() const { return run_.has_value(); }
    bool waitingForContinue() const { return run_ && run_->paused; }
    double speedFactor() const { return speedFactor_; }
    // Applies to moves started afterwards.
    void setSpeedFactor(double factor) { speedFactor_ = factor; }

    std::vector<StoredStep> program(int slot) const;  // slots 1..10; empty for others
    void setProgram(int slot, std::vector<StoredStep> steps);

    std::array<uint8_t, kStatusRecordSize> statusRecord(TimePoint now) const;

private:
    struct Motion {
        Position from;
        Position to;
        TimePoint start;  // the stage starts (after the time per step)
        TimePoint end;
        bool inTurn = false;  // the axes one after another
    };
    struct ProgramRun {
        int slot = 0;
        std::vector<StoredStep> steps;
        size_t next = 0;      // index of the next step to start
        bool paused = false;  // waiting at a pause step for 'e'
    };
    struct Download {
        int slot = 0;  // 0: records are consumed and dropped
        int remaining = 0;
        std::vector<StoredStep> steps;
        std::vector<uint8_t> record;
    };

    void parse(TimePoint now);
    std::optional<TimePoint> resyncDue() const;
    void resynchronise(TimePoint at);
    void execute(const std::vector<uint8_t>& command, TimePoint now);
    void receiveRecordByte(uint8_t byte);

    void reply(char command, TimePoint at, std::vector<uint8_t> bytes);
    void startMove(Position target, TimePoint now);
    void stopMotion(TimePoint now);
    void finishHostMove(TimePoint at);
    void abortProgram(TimePoint at, bool sendEndByte);
    void runProgramFrom(TimePoint at);

    Position targetOrPosition() const;
    int storedProgramCount() const;
    std::vector<uint8_t> positionReply(TimePoint now) const;
    std::vector<uint8_t> uploadReply(int slot) const;
    std::vector<uint8_t> displayText(TimePoint now) const;

    double speedFactor_;
    Position position_;  // where the stage is when not moving
    std::optional<Motion> motion_;
    bool hostMove_ = false;  // motion_ belongs to a host 'm' (else to a program run)
    std::optional<ProgramRun> run_;
    uint16_t velocityWord_ = kResetVelocityWord;
    bool relativeMode_ = false;
    std::array<std::vector<StoredStep>, kSlotCount> programs_;

    std::vector<uint8_t> pending_;         // bytes of a command not complete yet
    std::optional<TimePoint> lastByteAt_;  // when the last byte came in, while input is incomplete
    std::optional<Download> download_;
    char ignoredCommand_ = 0;
    Behaviour behaviour_;
    std::vector<Reply> replies_;
};

// Bytes the device expects for a command, counting the command byte and the closing CR; 0 for a byte
// that starts no command.
int commandLength(uint8_t commandByte);

}  // namespace vorix::sim
