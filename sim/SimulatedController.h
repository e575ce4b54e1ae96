// A simulated stage controller serving its byte protocol on a pseudo-terminal. The host opens
// devicePath() as it would open the controller's serial port.
//
// One thread per instance serves the line: it reads the pty master, feeds the ControllerModel, and
// sends the replies from an output queue. With pacing on, reply bytes leave at the speed of the line
// (10 bits per byte at the baud rate the host set on the port, 9600 until it sets one); a pty itself
// would deliver them at once.
//
// The instance keeps its own fd to the slave side open while it runs, so the host closing and
// reopening the port never hangs up the line; closeLine() does that on purpose. Bytes the device sends
// while the host has the port closed stay in the line's buffer, as the pty keeps them. The device does
// notice the host opening or closing the port (it watches the device node): a download or a command cut
// short is forgotten then, as it is after a gap in the input (ControllerModel::kInputGap).
//
// Faults alter the replies (all of them, or those answering one command; see ControllerModel::Reply for
// which command a completion or end byte answers). A fault applies to replies produced while it is set.
// The device keeps time on the real clock, moved on at once by skipAhead(): a test whose link runs on a
// fake clock skips the device ahead with each tick, so that both sides see the same seconds pass. Moves,
// late replies, the input gap and the times of received bytes all count the skipped time.
//
// All public methods are thread-safe.
#pragma once

#include "ControllerModel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vorix::sim {

enum class FaultMode {
    None,
    Silent,   // commands are ignored: bytes are recorded, nothing is done, nothing is sent
    Late,     // replies start delayMs late
    Short,    // dropBytes are cut from the end of each reply
    Garbage,  // each reply byte is replaced by a different pseudo-random byte
    Hold,     // replies are kept back until releaseHeld()
    Chatter,  // instead of its replies the device streams bytes without end and never a CR, as a
              // wrong device or a wrong baud rate would; the stream stops when the fault is cleared
};

struct Fault {
    FaultMode mode = FaultMode::None;
    int delayMs = 0;    // Late: extra delay before a reply starts
    int dropBytes = 1;  // Short: bytes cut from the end of a reply
    // 0: every reply; otherwise only replies to this command byte (e.g. 'c'). Silent with a command
    // ignores just that command (and drops replies to it that are still to come).
    char onlyCommand = 0;
};

struct ReceivedByte {
    std::chrono::steady_clock::time_point at;  // on the device's clock: the real one, plus skipAhead()
    uint8_t byte;
};

class SimulatedController {
public:
    struct Options {
        double speedFactor = 1.0;  // moves run this many times faster than real time; <= 0: at once
        bool pacing = true;
        size_t receivedLimit = 0;  // received() keeps at most this many newest bytes; 0: all
    };

    SimulatedController();  // default Options
    explicit SimulatedController(Options options);
    ~SimulatedController();  // stops the thread, closes the pty
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;

    // Opens a pty (slave raw, 9600 baud) and starts serving; false on failure. true at once while it
    // serves; after stop(), closeLine() or a serving thread that ended on its own it opens a new pty (a
    // new device path); the device state is kept.
    bool start();
    // Stops serving and closes the pty (the host sees a hang-up). Idempotent.
    void stop();
    bool running() const;            // the serving thread runs
    std::string devicePath() const;  // slave path, e.g. /dev/pts/7; empty before start()

    Position position() const;  // current (interpolated while moving)
    // Places the stage at `p`; a move in progress goes on towards its target from there.
    void setPosition(Position p);
    uint16_t velocityWord() const;
    bool relativeMode() const;
    bool moving() const;
    bool programRunning() const;
    bool waitingForContinue() const;                  // a running program holds at a pause step
    std::vector<StoredStep> program(int slot) const;  // slots 1..10
    void setProgram(int slot, std::vector<StoredStep> steps);

    std::vector<ReceivedByte> received() const;
    std::vector<uint8_t> receivedBytes() const;
    void clearReceived();
    // Sleeps until at least `count` bytes were received since the last clearReceived(), or the timeout
    // passes; true if they were.
    bool waitForReceived(size_t count, std::chrono::milliseconds timeout) const;
    // The same for bytes the device has put on the line since the last clearReceived().
    bool waitForSent(size_t count, std::chrono::milliseconds timeout) const;
    // The baud rate the host has set on the line; 0 when not serving.
    int lineBaud() const;

    void setFault(Fault fault);
    Fault fault() const;
    // Which of the ways the protocol allows the device takes (ControllerModel's Behaviour).
    void setBehaviour(Behaviour behaviour);
    Behaviour behaviour() const;
    // Hold: send the first `maxBytes` bytes of what was held back, oldest first (held replies stay held
    // until this); the rest stays held.
    // Returns how many were released.
    size_t releaseHeld(size_t maxBytes = SIZE_MAX);
    // Sends bytes nobody asked for, after whatever is already on its way.
    void sendUnasked(std::vector<uint8_t> bytes);
    // Hangs up as an unplugged adapter does: the serving thread closes the line and ends; the instance
    // stays stopped until start().
    void closeLine();
    void setPacing(bool on);
    void setSpeedFactor(double f);  // applies to moves started afterwards
    // Moves the device's clock on by `by` at once, as if that time had passed: a move ends sooner, a late
    // reply comes sooner, a download cut short is forgotten sooner.
    void skipAhead(std::chrono::milliseconds by);

private:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        TimePoint notBefore;
        bool noise = false;  // Chatter's stream, dropped when the fault is cleared
    };

    TimePoint now() const;  // the device's clock
    void serve();
    void wake() const;
    void closeFds();
    void handleInput(const uint8_t* data, size_t n, TimePoint now);  // with mutex_ held
    void handleOpenings(int watchFd);
    void collectReplies();  // with mutex_ held
    // Writes what is due; returns when the output next needs attention (max() if nothing waits).
    TimePoint flushOutput(TimePoint now);  // with mutex_ held
    bool faultApplies(char command) const;
    Clock::duration byteTime() const;

    std::atomic<Clock::rep> skipped_{0};           // skipAhead()'s total, in Clock's ticks
    std::mutex controlMutex_;                      // serialises start()/stop()
    mutable std::mutex mutex_;                     // guards everything below
    mutable std::condition_variable lineChanged_;  // bytes received or sent, serving ended
    ControllerModel model_;
    Options options_;
    Fault fault_;
    std::minstd_rand garbage_{20240613};

    std::deque<Chunk> output_;
    std::vector<std::vector<uint8_t>> held_;
    TimePoint lineFreeAt_{};
    bool writeBlocked_ = false;

    std::deque<ReceivedByte> received_;
    size_t receivedTotal_ = 0;
    size_t sentTotal_ = 0;

    int master_ = -1;
    int slave_ = -1;
    int wakeFd_ = -1;
    int watchFd_ = -1;  // inotify on the slave's node: the host opening or closing it
    std::string path_;
    bool stopping_ = false;
    bool hangUp_ = false;
    bool serving_ = false;
    std::thread thread_;
};

}  // namespace vorix::sim
