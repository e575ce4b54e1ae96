#include "ControllerLink.h"

#include "settings/LinkSettings.h"

#include <sys/ioctl.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace vorix {

int SystemLinkClock::second() const
{
    return QDateTime::currentDateTimeUtc().time().second();
}

int SystemLinkClock::sliceMs()
{
    return 1001 - QDateTime::currentDateTimeUtc().time().msec();
}

void LinkClock::pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(std::max(0, milliseconds)));
}

ControllerLink::ControllerLink(PortMap ports, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      clock_(std::make_unique<SystemLinkClock>()),
      lineOps_(std::make_unique<SerialLineOps>())
{
    connect(&port_, &QSerialPort::readyRead, this, &ControllerLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &ControllerLink::onError);
}

ControllerLink::~ControllerLink() = default;

void ControllerLink::setClock(std::unique_ptr<LinkClock> clock)
{
    clock_ = std::move(clock);
}

void ControllerLink::setLineOps(std::unique_ptr<SerialLineOps> ops)
{
    lineOps_ = std::move(ops);
}

ControllerLink::OpenResult ControllerLink::open(const QString& portName, const QString& modeString)
{
    close();
    const QString device = ports_.deviceFor(portName);
    port_.setPortName(device);
    openedDevice_ = device;
    gone_ = false;
    completionPending_ = false;
    unsent_ = false;
    appliedMode_.clear();
    if (!port_.open(QIODevice::ReadWrite)) {
        trace_.note(QStringLiteral("cannot open %1 (%2): %3").arg(portName, device, port_.errorString()));
        return OpenResult::CannotOpen;
    }
    trace_.note(QStringLiteral("opened %1 as %2").arg(portName, device));
    const OpenResult applied = applyMode(modeString);
    if (applied != OpenResult::Ok)
        return applied;
    port_.clear();
    return OpenResult::Ok;
}

ControllerLink::OpenResult ControllerLink::applyMode(const QString& modeString)
{
    LineMode mode;
    if (!port_.isOpen() || !LineMode::parse(modeString, &mode)) {
        trace_.note(QStringLiteral("cannot apply line settings \"%1\"").arg(modeString));
        return OpenResult::CannotConfigure;
    }
    if (!lineOps_->configure(port_, mode)) {
        trace_.note(
            QStringLiteral("port refused line settings \"%1\": %2").arg(modeString, port_.errorString()));
        return OpenResult::CannotConfigure;
    }
    trace_.note(QStringLiteral("line settings %1").arg(modeString));
    appliedMode_ = modeString;
    return OpenResult::Ok;
}

bool ControllerLink::isOpenAs(const QString& portName, const QString& modeString) const
{
    return port_.isOpen() && !gone_ && openedDevice_ == ports_.deviceFor(portName) &&
           appliedMode_ == modeString;
}

void ControllerLink::close()
{
    completionPending_ = false;
    appliedMode_.clear();
    if (port_.isOpen()) {
        port_.close();
        trace_.note(QStringLiteral("closed"));
    }
}

bool ControllerLink::isOpen() const
{
    return port_.isOpen() && !gone_;
}

IoStatus ControllerLink::WriteBytes(const QByteArray& bytes)
{
    if (!isOpen()) {
        closeGonePort();
        return IoStatus::LineGone;
    }
    trace_.bytes(ByteTrace::Direction::Sent, bytes);
    if (lineOps_->write(port_, bytes) != bytes.size()) {
        markGone(port_.errorString());
        closeGonePort();
        return IoStatus::LineGone;
    }
    QDeadlineTimer limit(kWriteLimitMs, Qt::PreciseTimer);
    while (port_.bytesToWrite() > 0) {
        if (gone_) {
            closeGonePort();
            return IoStatus::LineGone;
        }
        if (limit.hasExpired()) {
            trace_.note(QStringLiteral("write did not complete"));
            unsent_ = true;
            return IoStatus::TimedOut;
        }
        port_.waitForBytesWritten(static_cast<int>(limit.remainingTime()));
    }
    // The bytes are with the system now, not yet on the line: a purge right after would drop them.
    const bool drained = !gone_ && lineOps_->drain(port_, limit);
    // A drain fails at once on a line that has hung up, often before the port has reported it.
    if (!gone_ && !drained && lineOps_->hungUp(port_))
        markGone(QStringLiteral("the line hung up"));
    if (gone_) {
        closeGonePort();
        return IoStatus::LineGone;
    }
    if (!drained) {
        trace_.note(QStringLiteral("write did not leave the line"));
        unsent_ = true;
        return IoStatus::TimedOut;
    }
    return IoStatus::Ok;
}

IoStatus ControllerLink::ReadBytes(int count, QByteArray* out, Deadline deadline)
{
    out->clear();
    completionPending_ = false;
    int start = clock_->second();
    qint64 seen = port_.isOpen() ? port_.bytesAvailable() : 0;
    while (!gone_ && port_.isOpen() && port_.bytesAvailable() < count) {
        if (replyTimedOut(start, clock_->second())) {
            trace_.note(QStringLiteral("no reply: %1 of %2 bytes").arg(port_.bytesAvailable()).arg(count));
            return IoStatus::TimedOut;
        }
        port_.waitForReadyRead(clock_->sliceMs());
        restForLine(count);
        if (deadline == Deadline::FromLastByte && port_.bytesAvailable() > seen) {
            seen = port_.bytesAvailable();
            start = clock_->second();
        }
    }
    if (gone_ || !port_.isOpen()) {
        closeGonePort();
        return IoStatus::LineGone;
    }
    *out = port_.read(count);
    trace_.bytes(ByteTrace::Direction::Received, *out);
    return IoStatus::Ok;
}

void ControllerLink::restForLine(int count)
{
    // Once a reply has begun, the rest of it cannot come faster than the line carries it: the wait
    // sleeps through that time instead of waking for every byte on its way. It never sleeps past the
    // time the missing bytes need at the line's speed, so a reply is read as soon as it can be whole.
    const qint64 have = port_.isOpen() ? port_.bytesAvailable() : 0;
    const qint64 missing = count - have;
    const qint32 baud = port_.baudRate();
    if (gone_ || have == 0 || missing < 2 || baud <= 0)
        return;
    const int bitsPerByte = 1 + static_cast<int>(port_.dataBits()) +
                            (port_.parity() == QSerialPort::NoParity ? 0 : 1) +
                            (port_.stopBits() == QSerialPort::TwoStop ? 2 : 1);
    const qint64 lineUs = missing * bitsPerByte * 1000000 / baud;
    const qint64 sliceUs = static_cast<qint64>(std::max(0, clock_->sliceMs())) * 1000;
    const qint64 restUs = std::min(lineUs, sliceUs);
    if (restUs > 0)
        QThread::usleep(static_cast<unsigned long>(restUs));
}

IoStatus ControllerLink::ReadUntilCR(qint64* skipped)
{
    completionPending_ = false;
    qint64 taken = 0;
    if (skipped)
        *skipped = 0;
    // The time counts from the start, not from the last byte: a device that keeps sending without a
    // CR (a wrong device, a wrong baud rate) is as good as a silent one, and must not hold the window.
    const int start = clock_->second();
    while (!gone_ && port_.isOpen()) {
        const qint64 available = port_.bytesAvailable();
        if (available > 0) {
            const QByteArray head = port_.peek(std::min(available, kReadUntilCRLimit - taken));
            const qsizetype cr = head.indexOf('\r');
            const QByteArray part = port_.read(cr >= 0 ? cr + 1 : head.size());
            trace_.bytes(ByteTrace::Direction::Received, part);
            taken += part.size();
            if (skipped)
                *skipped = cr >= 0 ? taken - 1 : taken;
            if (cr >= 0)
                return IoStatus::Ok;
            if (taken >= kReadUntilCRLimit) {
                trace_.note(QStringLiteral("no CR in %1 bytes").arg(taken));
                return IoStatus::TimedOut;
            }
        }
        if (replyTimedOut(start, clock_->second())) {
            trace_.note(QStringLiteral("no reply: no CR after %1 bytes").arg(taken));
            return IoStatus::TimedOut;
        }
        port_.waitForReadyRead(clock_->sliceMs());
    }
    closeGonePort();
    return IoStatus::LineGone;
}

QByteArray ControllerLink::drainUntilQuiet(int quietMs)
{
    completionPending_ = false;
    QByteArray drained;
    const int start = clock_->second();
    while (!gone_ && port_.isOpen() && drained.size() < kReadUntilCRLimit &&
           !replyTimedOut(start, clock_->second())) {
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(quietMs))
            break;
        const QByteArray part = port_.readAll();
        trace_.bytes(ByteTrace::Direction::Discarded, part);
        drained += part;
    }
    return drained;
}

QByteArray ControllerLink::purge(QSerialPort::Directions directions)
{
    completionPending_ = false;
    if (!port_.isOpen())
        return {};
    if (!gone_) {
        // Bytes that came in since the program last looked are still with the system; take them in
        // first, so the trace shows every byte the purge drops. Only what was there at the start is
        // taken: a device that keeps talking cannot hold the purge up.
        int held = 0;
        if (::ioctl(port_.handle(), FIONREAD, &held) == 0 && held > 0) {
            const qint64 target = port_.bytesAvailable() + held;
            while (!gone_ && port_.bytesAvailable() < target && port_.waitForReadyRead(0)) {
            }
        }
    }
    const QByteArray dropped = port_.readAll();
    trace_.bytes(ByteTrace::Direction::Discarded, dropped);
    if (port_.isOpen() && !gone_)
        lineOps_->discard(port_, directions);
    return dropped;
}

QByteArray ControllerLink::purgeReceive()
{
    return purge(QSerialPort::Input);
}

QByteArray ControllerLink::purgeAll()
{
    // Every write waits until its bytes have left, so only a write that failed leaves bytes to drop.
    // The system's output queue is flushed for those alone: a line that keeps written bytes in transit
    // (a pseudo-terminal does) would otherwise lose a command that is already on its way.
    const QByteArray dropped = purge(unsent_ ? QSerialPort::AllDirections : QSerialPort::Input);
    unsent_ = false;
    return dropped;
}

void ControllerLink::pause(int milliseconds)
{
    clock_->pause(milliseconds);
}

void ControllerLink::startCompletionRead()
{
    completionPending_ = true;
    takeCompletion();
}

void ControllerLink::onReadyRead()
{
    takeCompletion();
}

void ControllerLink::takeCompletion()
{
    if (!completionPending_ || !port_.isOpen() || port_.bytesAvailable() < 1)
        return;
    completionPending_ = false;
    trace_.bytes(ByteTrace::Direction::Received, port_.read(1));
    emit completionArrived();
}

void ControllerLink::onError(QSerialPort::SerialPortError error)
{
    // Only a failed transfer means the line is gone: an unplugged adapter or a hung-up terminal shows up
    // as a read or write error (or a resource error), and the port would keep reporting it until closed.
    // A line setting the port refuses is an error too, but the port stays open as it was.
    const bool lost = error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                      error == QSerialPort::ResourceError;
    if (!lost || !port_.isOpen())
        return;
    markGone(port_.errorString());
    QMetaObject::invokeMethod(this, &ControllerLink::closeGonePort, Qt::QueuedConnection);
}

void ControllerLink::markGone(const QString& why)
{
    if (gone_)
        return;
    gone_ = true;
    completionPending_ = false;
    trace_.note(QStringLiteral("line gone: %1").arg(why));
    emit lineLost();
}

void ControllerLink::closeGonePort()
{
    if (gone_ && port_.isOpen()) {
        port_.clearError();
        port_.close();
        trace_.note(QStringLiteral("closed"));
    }
}

}  // namespace vorix
