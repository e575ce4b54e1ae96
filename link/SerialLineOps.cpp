#include "SerialLineOps.h"

#include <poll.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vorix {

namespace {

QSerialPort::Parity parityFor(char mark)
{
    switch (mark) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopBitsFor(int stop)
{
    return stop == 2 ? QSerialPort::TwoStop : stop == 15 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop;
}

}  // namespace

bool SerialLineOps::configure(QSerialPort& port, const LineMode& mode)
{
    return port.setBaudRate(mode.baud) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(mode.dataBits)) &&
           port.setParity(parityFor(mode.parity)) && port.setStopBits(stopBitsFor(mode.stopBits)) &&
           port.setFlowControl(QSerialPort::NoFlowControl);
}

qint64 SerialLineOps::write(QSerialPort& port, const QByteArray& bytes)
{
    return port.write(bytes);
}

namespace {

// Waits until the system has sent every byte it holds for the handle, through interruptions.
bool drainHandle(int fd)
{
    int result = 0;
    do
        result = ::tcdrain(fd);
    while (result < 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

// What the drain thread and the writer share. The thread drains one handle at a time: each is its own
// copy of the port's, so a port closed meanwhile leaves it nothing to touch, and it closes it when done.
struct SerialLineOps::Drainer {
    std::mutex mutex;
    std::condition_variable work;  // a handle to drain, or the end
    std::condition_variable done;  // a drain has returned
    int handle = -1;               // the next handle to drain; -1 when none waits
    bool draining = false;         // a drain is under way (perhaps stuck on an adapter that never sends)
    bool stopping = false;
    unsigned long asked = 0;     // drains handed to the thread
    unsigned long finished = 0;  // drains it has finished
    bool lastDrained = false;    // the outcome of the last one finished

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return stopping || handle >= 0; });
            if (handle < 0)
                return;
            const int fd = std::exchange(handle, -1);
            draining = true;
            lock.unlock();
            const bool drained = drainHandle(fd);
            ::close(fd);
            lock.lock();
            draining = false;
            ++finished;
            lastDrained = drained;
            done.notify_all();
            if (stopping)
                return;
        }
    }
};

SerialLineOps::SerialLineOps() : drainer_(std::make_shared<Drainer>())
{
    drainThread_ = std::thread([drainer = drainer_] { drainer->run(); });
}

SerialLineOps::~SerialLineOps()
{
    bool stuck = false;
    {
        std::lock_guard lock(drainer_->mutex);
        drainer_->stopping = true;
        stuck = drainer_->draining;
        drainer_->work.notify_all();
    }
    // A drain that never returns (an adapter that holds its bytes) must not hold the program: the
    // thread is let go, and ends with its drain or with the process.
    if (stuck)
        drainThread_.detach();
    else
        drainThread_.join();
}

bool SerialLineOps::drain(QSerialPort& port, QDeadlineTimer limit)
{
    // Handing the bytes to the kernel is not sending them: a UART or a USB adapter still holds them in
    // its queue, and a purge would throw them away. tcdrain() waits for the queue to empty but has no
    // limit of its own, so it runs on the drain thread while this one waits with the write limit.
    const int handle = port.handle();
    if (handle < 0)
        return false;
    const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, limit.remainingTime()));

    std::unique_lock lock(drainer_->mutex);
    if (drainer_->draining || drainer_->handle >= 0) {
        // The thread is still held by a drain that has not returned: this one gets a thread of its own,
        // so it keeps its limit instead of queueing behind a line that may never empty.
        lock.unlock();
        struct Outcome {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool drained = false;
        };
        auto outcome = std::make_shared<Outcome>();
        std::thread([outcome, fd] {
            const bool drained = drainHandle(fd);
            ::close(fd);
            std::lock_guard held(outcome->mutex);
            outcome->finished = true;
            outcome->drained = drained;
            outcome->done.notify_all();
        }).detach();
        std::unique_lock waiting(outcome->mutex);
        return outcome->done.wait_for(waiting, left, [&] { return outcome->finished; }) && outcome->drained;
    }
    drainer_->handle = fd;
    const unsigned long mine = ++drainer_->asked;
    drainer_->work.notify_one();
    return drainer_->done.wait_for(lock, left, [&] { return drainer_->finished >= mine; }) &&
           drainer_->lastDrained;
}

bool SerialLineOps::hungUp(QSerialPort& port)
{
    const int handle = port.handle();
    if (handle < 0)
        return false;
    pollfd watched{handle, POLLOUT, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SerialLineOps::discard(QSerialPort& port, QSerialPort::Directions directions)
{
    return port.clear(directions);
}

}  // namespace vorix
