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
// while the host has the port closed stay in the line's buffer, as the pty keeps them.
//
// Faults alter the replies (all of them, or those answering one command; see ControllerModel::Reply for
// which command a completion or end byte answers). A fault applies to replies produced while it is set.
// All public methods are thread-safe.
#pragma once

#include "ControllerModel.h"

#include <chrono>
#include <condition_variable>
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
    Silent,    // commands are ignored: bytes are recorded, nothing is done, nothing is sent
    Late,      // replies start delayMs late
    Short,     // dropBytes are cut from the end of each reply
    Garbage,   // each reply byte is replaced by a different pseudo-random byte
    Hold,      // replies are kept back until releaseHeld()
};

struct Fault {
    FaultMode mode = FaultMode::None;
    int delayMs = 0;          // Late: extra delay before a reply starts
    int dropBytes = 1;        // Short: bytes cut from the end of a reply
    // 0: every reply; otherwise only replies to this command byte (e.g. 'c'). Silent with a command
    // ignores just that command (and drops replies to it that are still to come).
    char onlyCommand = 0;
};

struct ReceivedByte {
    std::chrono::steady_clock::time_point at;
    uint8_t byte;
};

class SimulatedController {
public:
    struct Options {
        double speedFactor = 1.0;   // moves run this many times faster than real time; <= 0: at once
        bool pacing = true;
        size_t receivedLimit = 0;   // received() keeps at most this many newest bytes; 0: all
    };

    SimulatedController();   // default Options
    explicit SimulatedController(Options options);
    ~SimulatedController();   // stops the thread, closes the pty
    SimulatedController(const SimulatedController&) = delete;
    SimulatedController& operator=(const SimulatedController&) = delete;

    // Opens a pty (slave raw, 9600 baud) and starts serving; false on failure. After stop() or
    // closeLine() it opens a new pty (a new device path); the device state is kept.
    bool start();
    // Stops serving and closes the pty (the host sees a hang-up). Idempotent.
    void stop();
    bool running() const;
    std::string devicePath() const;   // slave path, e.g. /dev/pts/7; empty before start()

    Position position() const;        // current (interpolated while moving)
    // Places the stage at `p`; a move in progress goes on towards its target from there.
    void setPosition(Position p);
    uint16_t velocityWord() const;
    bool relativeMode() const;
    bool moving() const;
    bool programRunning() const;
    bool waitingForContinue() const;   // a running program holds at a pause step
    std::vector<StoredStep> program(int slot) const;   // slots 1..10
    void setProgram(int slot, std::vector<StoredStep> steps);

    std::vector<ReceivedByte> received() const;
    std::vector<uint8_t> receivedBytes() const;
    void clearReceived();
    // Sleeps until at least `count` bytes were received since the last clearReceived(), or the timeout
    // passes; true if they were.
    bool waitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    void setFault(Fault fault);
    Fault fault() const;
    void releaseHeld();   // Hold: send what was held back (held replies stay held until this)
    void closeLine();     // hang up as an unplugged adapter does; the instance stays stopped
    void setPacing(bool on);
    void setSpeedFactor(double f);   // applies to moves started afterwards

private:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        TimePoint notBefore;
    };

    void serve();
    void wake() const;
    void closeFds();
    void handleInput(const uint8_t* data, size_t n, TimePoint now);   // with mutex_ held
    void collectReplies();                                              // with mutex_ held
    // Writes what is due; returns when the output next needs attention (max() if nothing waits).
    TimePoint flushOutput(TimePoint now);                               // with mutex_ held
    bool faultApplies(char command) const;
    Clock::duration byteTime() const;

    std::mutex controlMutex_;   // serialises start()/stop()
    mutable std::mutex mutex_;   // guards everything below
    mutable std::condition_variable receivedChanged_;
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

    int master_ = -1;
    int slave_ = -1;
    int wakeFd_ = -1;
    std::string path_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vorix::sim
