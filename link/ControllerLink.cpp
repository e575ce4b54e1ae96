#include "ControllerLink.h"

#include "LinkSettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

namespace vorix {

namespace {

constexpr int kWriteLimitMs = 7000;

QSerialPort::Parity parityFor(char mark)
{
    switch (mark) {
    case 'E': return QSerialPort::EvenParity;
    case 'O': return QSerialPort::OddParity;
    case 'M': return QSerialPort::MarkParity;
    case 'S': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopBitsFor(int stop)
{
    return stop == 2 ? QSerialPort::TwoStop : stop == 15 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop;
}

}  // namespace

int SystemLinkClock::second() const
{
    return QDateTime::currentDateTimeUtc().time().second();
}

int SystemLinkClock::sliceMs()
{
    return 1001 - QDateTime::currentDateTimeUtc().time().msec();
}

ControllerLink::ControllerLink(PortMap ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)), clock_(std::make_unique<SystemLinkClock>())
{
    connect(&port_, &QSerialPort::readyRead, this, &ControllerLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &ControllerLink::onError);
}

ControllerLink::~ControllerLink() = default;

void ControllerLink::setClock(std::unique_ptr<LinkClock> clock)
{
    clock_ = std::move(clock);
}

ControllerLink::OpenResult ControllerLink::open(const QString& portName, const QString& modeString)
{
    close();
    const QString device = ports_.deviceFor(portName);
    port_.setPortName(device);
    gone_ = false;
    completionPending_ = false;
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
    const bool applied = port_.setBaudRate(mode.baud)
                         && port_.setDataBits(static_cast<QSerialPort::DataBits>(mode.dataBits))
                         && port_.setParity(parityFor(mode.parity)) && port_.setStopBits(stopBitsFor(mode.stopBits))
                         && port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        trace_.note(QStringLiteral("port refused line settings \"%1\": %2").arg(modeString, port_.errorString()));
        return OpenResult::CannotConfigure;
    }
    trace_.note(QStringLiteral("line settings %1").arg(modeString));
    return OpenResult::Ok;
}

void ControllerLink::close()
{
    completionPending_ = false;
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
    if (port_.write(bytes) != bytes.size()) {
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
            return IoStatus::TimedOut;
        }
        port_.waitForBytesWritten(static_cast<int>(limit.remainingTime()));
    }
    return gone_ ? (closeGonePort(), IoStatus::LineGone) : IoStatus::Ok;
}

IoStatus ControllerLink::ReadBytes(int count, QByteArray* out, Deadline deadline)
{
    out->clear();
    int start = clock_->second();
    qint64 seen = port_.isOpen() ? port_.bytesAvailable() : 0;
    while (!gone_ && port_.isOpen() && port_.bytesAvailable() < count) {
        if (replyTimedOut(start, clock_->second())) {
            trace_.note(QStringLiteral("no reply: %1 of %2 bytes").arg(port_.bytesAvailable()).arg(count));
            return IoStatus::TimedOut;
        }
        port_.waitForReadyRead(clock_->sliceMs());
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

IoStatus ControllerLink::ReadUntilCR()
{
    for (;;) {
        QByteArray one;
        const IoStatus status = ReadBytes(1, &one);
        if (status != IoStatus::Ok)
            return status;
        if (one[0] == '\r')
            return IoStatus::Ok;
    }
}

void ControllerLink::discardInput()
{
    if (!port_.isOpen())
        return;
    trace_.bytes(ByteTrace::Direction::Discarded, port_.readAll());
}

void ControllerLink::purgeReceive()
{
    completionPending_ = false;
    discardInput();
    if (port_.isOpen() && !gone_)
        port_.clear(QSerialPort::Input);
}

void ControllerLink::purgeAll()
{
    completionPending_ = false;
    discardInput();
    if (port_.isOpen() && !gone_)
        port_.clear(QSerialPort::AllDirections);
}

void ControllerLink::pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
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
    // Anything but a timeout means the line is gone: an unplugged adapter or a hung-up terminal shows up
    // as a read error, not as a resource error, and the port would keep reporting it until closed.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port_.isOpen())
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
