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

bool SerialLineOps::drain(QSerialPort& port, QDeadlineTimer limit)
{
    // Handing the bytes to the kernel is not sending them: a UART or a USB adapter still holds them in
    // its queue, and a purge would throw them away. tcdrain() waits for the queue to empty but has no
    // limit of its own, so it runs on a helper thread while this one waits with the write limit. The
    // helper drains its own copy of the handle, so a port closed meanwhile leaves it nothing to touch.
    const int handle = port.handle();
    if (handle < 0)
        return false;
    const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;

    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool drained = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, fd] {
        int result = 0;
        do
            result = ::tcdrain(fd);
        while (result < 0 && errno == EINTR);
        ::close(fd);
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->drained = result == 0;
        outcome->done.notify_all();
    }).detach();

    std::unique_lock lock(outcome->mutex);
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, limit.remainingTime()));
    return outcome->done.wait_for(lock, left, [&] { return outcome->finished; }) && outcome->drained;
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
