/*
 * Serves a ControllerModel over a pseudo-terminal. start() opens a pty pair with the slave set to
 * raw 9600 baud, plus an eventfd for waking and an inotify watch on the slave path, then runs
 * serve() on its own thread. On each pass, with mutex_ held, the loop advances the model to now(),
 * turns its replies into output_ through the active fault, and writes the bytes that are due,
 * paced at the line's baud. It then ppolls the master, the eventfd and the watch until the next
 * due time. The public accessors lock mutex_ and read the model at now(), a clock that skipAhead
 * can move forward, while controlMutex_ keeps start, stop and closeLine from interleaving.
 */
#include "SimulatedController.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vorix::sim {

namespace {

// Used when no line is open, tcgetattr fails or the speed maps to no standard rate.
constexpr int kDefaultBaud = 9600;
// At 9600 baud a byte therefore takes 10 * 1e9 / 9600 = 1041666 ns.
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

// Unlisted constants fall back to kDefaultBaud, so byteTime never divides by zero.
int baudOf(speed_t speed)
{
    switch (speed) {
        case B50:
            return 50;
        case B75:
            return 75;
        case B110:
            return 110;
        case B134:
            return 134;
        case B150:
            return 150;
        case B200:
            return 200;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B1800:
            return 1800;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        case B460800:
            return 460800;
        case B500000:
            return 500000;
        case B576000:
            return 576000;
        case B921600:
            return 921600;
        case B1000000:
            return 1000000;
        case B1152000:
            return 1152000;
        case B1500000:
            return 1500000;
        case B2000000:
            return 2000000;
        case B2500000:
            return 2500000;
        case B3000000:
            return 3000000;
        case B3500000:
            return 3500000;
        case B4000000:
            return 4000000;
        default:
            return kDefaultBaud;  // B0 (hang-up setting) or a custom rate
    }
}

// Leaves fd at -1, so a second call or a call on an unopened fd does nothing; closeFds depends on
// this.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Keeps the existing flags and only adds to them; when nonblocking is false, F_SETFL writes the
// flags back unchanged. Returns false if any fcntl fails.
bool setCloexecNonblock(int fd, bool nonblocking)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int flFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags < 0 || flFlags < 0)
        return false;
    return ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0 &&
           ::fcntl(fd, F_SETFL, nonblocking ? (flFlags | O_NONBLOCK) : flFlags) == 0;
}

}  // namespace

SimulatedController::SimulatedController() : SimulatedController(Options{}) {}

SimulatedController::SimulatedController(Options options) : model_(options.speedFactor), options_(options) {}

SimulatedController::~SimulatedController()
{
    stop();
}

// While a thread still serves this returns true at once. If the thread ended by itself, it is
// joined and its descriptors are closed first, and then a new pty is made, whose path devicePath()
// reports.
bool SimulatedController::start()
{
    std::lock_guard control(controlMutex_);
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            if (serving_ && !stopping_)
                return true;
        }
        // The serving thread ended on its own (the line was closed or failed): start afresh.
        thread_.join();
        std::lock_guard lock(mutex_);
        closeFds();
    }

    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    char name[128] = {};
    int slave = -1;
    int wakeFd = -1;
    termios tio{};
    // The chain stops at the first call that fails. The comma expression runs cfmakeraw, which
    // returns void, before cfsetispeed. The slave stays open in this process as well as the
    // host's.
    const bool ok = setCloexecNonblock(master, true) && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
                    ::ptsname_r(master, name, sizeof name) == 0 &&
                    (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0 &&
                    ::tcgetattr(slave, &tio) == 0 && (::cfmakeraw(&tio), ::cfsetispeed(&tio, B9600) == 0) &&
                    ::cfsetospeed(&tio, B9600) == 0 && ::tcsetattr(slave, TCSANOW, &tio) == 0 &&
                    (wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0;
    // Descriptors that were never opened are still -1, so closeFd skips them.
    if (!ok) {
        closeFd(wakeFd);
        closeFd(slave);
        closeFd(master);
        return false;
    }
    // Without inotify the device still serves; it only misses the host's openings.
    int watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A failed watch is left at -1, and ppoll ignores a negative fd.
    if (watchFd >= 0 && ::inotify_add_watch(watchFd, name, IN_OPEN | IN_CLOSE) < 0)
        closeFd(watchFd);

    {
        std::lock_guard lock(mutex_);
        master_ = master;
        slave_ = slave;
        wakeFd_ = wakeFd;
        watchFd_ = watchFd;
        path_ = name;
        stopping_ = false;
        hangUp_ = false;
        serving_ = true;
        output_.clear();
        writeBlocked_ = false;
        // Starting the line free now means the first paced reply waits for no earlier session.
        lineFreeAt_ = now();
    }
    // serve copies the descriptors under mutex_ when it begins, so they must be stored before the
    // thread starts.
    thread_ = std::thread(&SimulatedController::serve, this);
    return true;
}

// stopping_ is set under mutex_, and the join happens without mutex_ because serve locks it on
// every pass. The descriptors are closed even when no thread was running.
void SimulatedController::stop()
{
    std::lock_guard control(controlMutex_);
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake();
        }
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    closeFds();
}

// serve closes the descriptors itself, in its own loop. The wait releases mutex_ and returns once
// Ended clears serving_; it returns at once when nothing serves.
void SimulatedController::closeLine()
{
    std::lock_guard control(controlMutex_);
    std::unique_lock lock(mutex_);
    if (!serving_)
        return;
    hangUp_ = true;
    wake();
    lineChanged_.wait(lock, [&] { return !serving_; });
}

// The caller holds mutex_. Queued output is dropped because no line is left to carry it.
void SimulatedController::closeFds()
{
    closeFd(master_);
    closeFd(slave_);
    closeFd(wakeFd_);
    closeFd(watchFd_);
    output_.clear();
    writeBlocked_ = false;
}

bool SimulatedController::running() const
{
    std::lock_guard lock(mutex_);
    return serving_ && !stopping_;
}

std::string SimulatedController::devicePath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

// Adding to the eventfd counter makes wakeFd readable, which ends serve's ppoll. Before start, or
// after the descriptors are closed, it does nothing.
void SimulatedController::wake() const
{
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);  // a full counter still wakes
}

// The copied descriptors stay open for the whole loop: stop joins before closing them, and a
// hang-up closes them in this thread just before returning.
void SimulatedController::serve()
{
    int master = -1;
    int wakeFd = -1;
    int watchFd = -1;
    {
        std::lock_guard lock(mutex_);
        master = master_;
        wakeFd = wakeFd_;
        watchFd = watchFd_;
    }
    // However the loop ends, the instance no longer serves and says so.
    struct Ended {
        SimulatedController& self;
        ~Ended()
        {
            std::lock_guard lock(self.mutex_);
            self.serving_ = false;
            self.lineChanged_.notify_all();
        }
    } ended{*this};

    uint8_t buffer[512];
    for (;;) {
        // TimePoint::max() means no timeout, so ppoll then blocks until input, a wake or an
        // inotify event.
        TimePoint deadline = TimePoint::max();
        bool wantOutput = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (hangUp_) {
                closeFds();  // the host sees the hang-up now
                return;
            }
            // All model work and writing happens under the lock; polling happens without it, so
            // other threads' calls can go on meanwhile.
            const TimePoint at = now();
            model_.advance(at);
            collectReplies();
            deadline = flushOutput(at);
            // The model's next event can be earlier than the next paced byte.
            if (const auto event = model_.nextEvent())
                deadline = std::min(deadline, *event);
            // POLLOUT is requested only after a write was refused. A writable master would
            // otherwise end every ppoll at once.
            wantOutput = writeBlocked_;
        }

        pollfd fds[3] = {{master, static_cast<short>(POLLIN | (wantOutput ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0},
                         {watchFd, POLLIN, 0}};  // a negative fd is skipped
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline != TimePoint::max()) {
            // Both times are on the shifted clock, so their difference is a real duration. A
            // deadline already past gives a zero timeout.
            const auto left = std::max(Clock::duration::zero(), deadline - now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            timeoutPtr = &timeout;
        }
        if (::ppoll(fds, 3, timeoutPtr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Draining the counter stops the eventfd from waking every later poll.
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        // Before the input: bytes after a reopening belong to the new session.
        if (fds[2].revents & POLLIN)
            handleOpenings(watchFd);
        if (fds[0].revents & POLLIN) {
            // At most 512 bytes are read per pass; the rest stays readable and is read on the next
            // pass, after the model has been advanced.
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                handleInput(buffer, static_cast<size_t>(n), now());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                return;  // the line is gone
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Cannot happen while our slave fd is open; stop rather than spin on a dead line.
            return;
        }
        // The next pass's flushOutput tries to write again.
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(mutex_);
            writeBlocked_ = false;
        }
    }
}

// Reads queued events until the nonblocking read finds none, then resets the model's line state
// once, however many opens or closes came in. Each event is a header followed by len bytes of
// name.
void SimulatedController::handleOpenings(int watchFd)
{
    alignas(inotify_event) char events[4096];
    bool opened = false;
    for (;;) {
        const ssize_t n = ::read(watchFd, events, sizeof events);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened = opened || (event->mask & (IN_OPEN | IN_CLOSE)) != 0;
            // For example, an event with len 16 moves the offset on by sizeof(inotify_event) + 16.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (opened) {
        std::lock_guard lock(mutex_);
        model_.lineReset();
    }
}

// The caller holds mutex_. receivedTotal_ counts every byte, trimmed or not. received_ keeps only
// the newest receivedLimit bytes: with a limit of 100 and 130 held, the oldest 30 go.
void SimulatedController::handleInput(const uint8_t* data, size_t n, TimePoint now)
{
    for (size_t i = 0; i < n; ++i)
        received_.push_back({now, data[i]});
    receivedTotal_ += n;
    if (options_.receivedLimit > 0 && received_.size() > options_.receivedLimit) {
        const auto excess = static_cast<std::ptrdiff_t>(received_.size() - options_.receivedLimit);
        received_.erase(received_.begin(), received_.begin() + excess);
    }
    // Wakes waitForReceived.
    lineChanged_.notify_all();

    // Silent for one command still lets the model parse the input: setFault makes the model drop
    // just that command.
    if (fault_.mode == FaultMode::Silent && fault_.onlyCommand == 0)
        return;  // switched off: the bytes reach nothing
    model_.receive(std::span<const uint8_t>(data, n), now);
    // In the same locked step, so whoever saw these bytes arrive also sees their replies faulted.
    collectReplies();
}

// An onlyCommand of 0 means the fault applies to every reply.
bool SimulatedController::faultApplies(char command) const
{
    return fault_.mode != FaultMode::None && (fault_.onlyCommand == 0 || fault_.onlyCommand == command);
}

void SimulatedController::collectReplies()
{
    // Each reply is queued no earlier than the time the model stamped on it, so a reply that fell
    // due during an advance goes out at once.
    for (ControllerModel::Reply& reply : model_.takeReplies()) {
        TimePoint notBefore = reply.at;
        std::vector<uint8_t> bytes = std::move(reply.bytes);
        if (faultApplies(reply.command)) {
            switch (fault_.mode) {
                case FaultMode::None:
                    break;
                case FaultMode::Silent:
                    continue;
                case FaultMode::Late:
                    // A negative delay counts as 0.
                    notBefore += std::chrono::milliseconds(std::max(0, fault_.delayMs));
                    break;
                case FaultMode::Short: {
                    // Bytes are dropped from the end, at most the whole reply: a 5-byte reply with
                    // dropBytes 2 keeps its first 3.
                    const auto drop =
                        std::min(bytes.size(), static_cast<size_t>(std::max(0, fault_.dropBytes)));
                    bytes.resize(bytes.size() - drop);
                    break;
                }
                case FaultMode::Garbage:
                    for (uint8_t& b : bytes) {
                        auto noise = static_cast<uint8_t>(garbage_() & 0xFF);
                        // The length is kept and every byte changes: if the random byte matches
                        // the true one, XOR with 0xA5 makes it differ.
                        b = noise == b ? static_cast<uint8_t>(noise ^ 0xA5) : noise;
                    }
                    break;
                case FaultMode::Hold:
                    // The whole reply waits in held_ until releaseHeld.
                    held_.push_back(std::move(bytes));
                    continue;
                case FaultMode::Chatter:
                    continue;  // lost in the stream
            }
        }
        // A reply that Short emptied is not queued.
        if (!bytes.empty())
            output_.push_back({std::move(bytes), 0, notBefore});
    }
}

// The speed is read on each call, so a baud change by the host applies from the next byte.
SimulatedController::Clock::duration SimulatedController::byteTime() const
{
    int baud = kDefaultBaud;
    termios tio{};
    if (master_ >= 0 && ::tcgetattr(master_, &tio) == 0)  // on Linux: the slave's settings
        baud = baudOf(::cfgetospeed(&tio));
    const std::chrono::nanoseconds perByte(int64_t{kBitsPerByte} * 1000000000 / baud);
    return std::chrono::duration_cast<Clock::duration>(perByte);
}

// Returns the next time a byte falls due, or max when nothing waits or the line is blocked; in the
// blocked case POLLOUT wakes serve. Under Chatter an empty queue is refilled with 4096 random
// bytes that contain no CR, marked as noise so setFault can remove them.
SimulatedController::TimePoint SimulatedController::flushOutput(TimePoint now)
{
    for (;;) {
        if (output_.empty() && fault_.mode == FaultMode::Chatter) {
            std::vector<uint8_t> noise(4096);
            for (uint8_t& b : noise) {
                b = static_cast<uint8_t>(garbage_() & 0xFF);
                if (b == ControllerModel::kCr)
                    b = 0x55;
            }
            output_.push_back({std::move(noise), 0, now, true});
        }
        if (output_.empty() || writeBlocked_)
            break;
        Chunk& chunk = output_.front();
        const size_t left = chunk.bytes.size() - chunk.sent;
        // A chunk that has been fully sent is dropped.
        if (left == 0) {
            output_.pop_front();
            continue;
        }
        size_t count = left;
        TimePoint start = chunk.notBefore;
        Clock::duration perByte = Clock::duration::zero();
        if (options_.pacing) {
            // A byte reaches the host once all its bits are on the line: the first one byteTime after
            // the line is free and the reply is due.
            perByte = byteTime();
            // Example at 9600 baud: the line is free at t and the reply was due at t - 5 ms, so
            // the first byte lands at t + 1.04 ms. If now is t + 3 ms, two bytes are written.
            start = std::max(start, lineFreeAt_);
            if (start + perByte > now)
                return start + perByte;
            // Counts only the bytes whose last bit has left by now.
            count = std::min(left, static_cast<size_t>((now - start) / perByte));
        } else if (start > now) {
            return start;
        }

        const ssize_t written = ::write(master_, chunk.bytes.data() + chunk.sent, count);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // EINTR retries at once. EAGAIN marks the line blocked, so the loop ends and serve
                // waits for POLLOUT.
                writeBlocked_ = errno == EAGAIN;
                continue;
            }
            output_.clear();  // the line is gone; nobody will read these
            break;
        }
        chunk.sent += static_cast<size_t>(written);
        sentTotal_ += static_cast<size_t>(written);
        lineChanged_.notify_all();
        // The line is busy until the bytes actually written have gone, and the next write starts
        // from there.
        lineFreeAt_ = options_.pacing ? start + static_cast<int64_t>(written) * perByte : now;
        // A short write means the kernel buffer is full.
        if (static_cast<size_t>(written) < count)
            writeBlocked_ = true;
        if (chunk.sent == chunk.bytes.size())
            output_.pop_front();
    }
    return TimePoint::max();
}

Position SimulatedController::position() const
{
    std::lock_guard lock(mutex_);
    // serve changes the model on its own thread, so every accessor takes mutex_.
    return model_.position(now());
}

void SimulatedController::setPosition(Position p)
{
    std::lock_guard lock(mutex_);
    model_.setPosition(p, now());
    // The wake makes serve work out when the move now ends, since it continues from the new place.
    wake();
}

uint16_t SimulatedController::velocityWord() const
{
    std::lock_guard lock(mutex_);
    return model_.velocityWord();
}

bool SimulatedController::relativeMode() const
{
    std::lock_guard lock(mutex_);
    return model_.relativeMode();
}

bool SimulatedController::moving() const
{
    std::lock_guard lock(mutex_);
    return model_.moving(now());
}

bool SimulatedController::programRunning() const
{
    std::lock_guard lock(mutex_);
    return model_.programRunning();
}

bool SimulatedController::waitingForContinue() const
{
    std::lock_guard lock(mutex_);
    return model_.waitingForContinue();
}

std::vector<StoredStep> SimulatedController::program(int slot) const
{
    std::lock_guard lock(mutex_);
    return model_.program(slot);
}

void SimulatedController::setProgram(int slot, std::vector<StoredStep> steps)
{
    std::lock_guard lock(mutex_);
    model_.setProgram(slot, std::move(steps));
}

std::vector<ReceivedByte> SimulatedController::received() const
{
    std::lock_guard lock(mutex_);
    // A copy of the newest received bytes, each with its arrival time.
    return {received_.begin(), received_.end()};
}

std::vector<uint8_t> SimulatedController::receivedBytes() const
{
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> bytes;
    bytes.reserve(received_.size());
    for (const ReceivedByte& r : received_)
        bytes.push_back(r.byte);
    return bytes;
}

void SimulatedController::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    // Also clears the totals, so the wait methods count from zero afterwards.
    receivedTotal_ = 0;
    sentTotal_ = 0;
}

bool SimulatedController::waitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Returns false if the timeout passes first. The count includes bytes trimmed from received_.
    return lineChanged_.wait_for(lock, timeout, [&] { return receivedTotal_ >= count; });
}

bool SimulatedController::waitForSent(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // sentTotal_ counts every byte written, including chatter noise and released held bytes.
    return lineChanged_.wait_for(lock, timeout, [&] { return sentTotal_ >= count; });
}

int SimulatedController::lineBaud() const
{
    std::lock_guard lock(mutex_);
    termios tio{};
    // Returns 0 when no line is open.
    if (master_ < 0 || ::tcgetattr(master_, &tio) != 0)
        return 0;
    return baudOf(::cfgetospeed(&tio));
}

void SimulatedController::setFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
    // Leaving Chatter drops the queued noise chunks.
    if (fault.mode != FaultMode::Chatter)
        std::erase_if(output_, [](const Chunk& c) { return c.noise; });
    // The model ignores a command only for Silent with onlyCommand set; any other fault clears
    // that.
    model_.setIgnoredCommand(fault.mode == FaultMode::Silent ? fault.onlyCommand : 0);
    wake();
}

void SimulatedController::setBehaviour(Behaviour behaviour)
{
    std::lock_guard lock(mutex_);
    model_.setBehaviour(std::move(behaviour));
    wake();
}

Behaviour SimulatedController::behaviour() const
{
    std::lock_guard lock(mutex_);
    return model_.behaviour();
}

Fault SimulatedController::fault() const
{
    std::lock_guard lock(mutex_);
    return fault_;
}

// Moves up to maxBytes of held replies, oldest first, into output due now, splitting a reply if
// needed. With 5 and 3 bytes held and maxBytes 6, the first reply and 1 byte of the second go, 2
// stay, and it returns 6.
size_t SimulatedController::releaseHeld(size_t maxBytes)
{
    std::lock_guard lock(mutex_);
    const TimePoint at = now();
    size_t left = maxBytes;
    while (!held_.empty() && left > 0) {
        std::vector<uint8_t>& front = held_.front();
        const size_t n = std::min(left, front.size());
        output_.push_back(
            {std::vector<uint8_t>(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n)), 0, at});
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
        left -= n;
        if (front.empty())
            held_.erase(held_.begin());
    }
    wake();
    return maxBytes - left;
}

void SimulatedController::sendUnasked(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    // These bytes skip the fault and are due at once.
    output_.push_back({std::move(bytes), 0, now()});
    wake();
}

void SimulatedController::setPacing(bool on)
{
    std::lock_guard lock(mutex_);
    options_.pacing = on;
    wake();
}

SimulatedController::TimePoint SimulatedController::now() const
{
    // skipped_ is atomic, so now() can be read with or without mutex_. Every time given to the
    // model is on this shifted clock.
    return Clock::now() + Clock::duration(skipped_.load());
}

void SimulatedController::skipAhead(std::chrono::milliseconds by)
{
    // Anything that became due because of the skip is handled on serve's next pass, which the wake
    // starts.
    skipped_ += std::chrono::duration_cast<Clock::duration>(by).count();
    std::lock_guard lock(mutex_);
    wake();  // what has become due goes now
}

void SimulatedController::setSpeedFactor(double f)
{
    std::lock_guard lock(mutex_);
    model_.setSpeedFactor(f);
}

}  // namespace vorix::sim
