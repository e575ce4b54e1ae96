// The serial port to the controller and the few operations every byte passes through:
// open, write, read, read up to CR, the two purges and the settling pause. Every transfer is bounded:
// a write gives up when its bytes have not left the line within the write limit; reads of a number of
// bytes other than the completion read give up after 6 to 7 s in which no byte arrived (the position
// reply: 6 to 7 s after the request); a read up to CR gives up when no CR came within 6 to 7 s of its
// start, or within kReadUntilCRLimit bytes, as a device that streams without one is no controller;
// and a line that vanishes is reported at once.
// The link only reports what happened; the caller decides what to tell the user.
#pragma once

#include "ByteTrace.h"
#include "LinkClock.h"
#include "PortMap.h"
#include "SerialLineOps.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <memory>

namespace vorix {

enum class IoStatus { Ok, TimedOut, LineGone };

// The longest run of bytes ReadUntilCR takes without finding a CR: a device that streams without one
// (a wrong device, a wrong baud rate) is given up on like a silent one. The longest reply read up to its
// CR is what is left of an upload reply after its count, 32767 records of 16 bytes; this is twice that.
constexpr qint64 kReadUntilCRLimit = qint64{1} << 20;
// How long a write may take until its bytes have left the line.
constexpr int kWriteLimitMs = 7000;

class ControllerLink : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Ok, CannotOpen, CannotConfigure };
    enum class Deadline {
        FromRequest,  // the position reply: the time-out counts from the start of the wait
        FromLastByte  // every other reply: the time-out counts from the last byte that arrived
    };

    explicit ControllerLink(PortMap ports = {}, QObject* parent = nullptr);
    ~ControllerLink() override;

    void setClock(std::unique_ptr<LinkClock> clock);
    void setLineOps(std::unique_ptr<SerialLineOps> ops);
    ByteTrace& trace() { return trace_; }
    PortMap& ports() { return ports_; }

    OpenResult open(const QString& portName, const QString& modeString);
    // Applies a mode string to the open port; CannotConfigure leaves the port as it was.
    OpenResult applyMode(const QString& modeString);
    void close();
    bool isOpen() const;
    // Whether the port is open on the device `portName` leads to now, with `modeString` applied: a
    // link kept open across requests is opened again when the settings or the mapping changed.
    bool isOpenAs(const QString& portName, const QString& modeString) const;
    QString deviceName() const { return port_.portName(); }
    // The system's descriptor of the open port (-1 when closed), for a stop written from a signal
    // handler as the process ends.
    int nativeHandle() const { return port_.isOpen() ? static_cast<int>(port_.handle()) : -1; }

    // Writes all bytes and waits until they have left the line, not just the program.
    IoStatus WriteBytes(const QByteArray& bytes);
    // Reads exactly `count` bytes into *out. Like every read, it abandons a pending completion read,
    // so a reply's first byte is never taken for a completion byte.
    IoStatus ReadBytes(int count, QByteArray* out, Deadline deadline = Deadline::FromLastByte);
    // Reads and drops bytes up to and including the next CR, which must come within 6 to 7 s and
    // kReadUntilCRLimit bytes. *skipped: the bytes before the CR.
    IoStatus ReadUntilCR(qint64* skipped = nullptr);
    // Reads and drops what keeps coming until the line has been quiet for `quietMs`, for at most 6 to
    // 7 s and kReadUntilCRLimit bytes; the bytes dropped. For a reply whose end came early: the rest
    // of it is not left to be read as the next reply.
    QByteArray drainUntilQuiet(int quietMs);
    // Drops received bytes, those the system holds included, and abandons a pending completion read.
    // The trace shows every byte dropped; so does the result.
    QByteArray purgeReceive();
    // The same, and also drops bytes not yet sent (those of a write that failed).
    QByteArray purgeAll();
    // The settling pause after a command.
    void pause(int milliseconds);

    // The one-byte read that marks the end of a move or a program run, for waits that keep the
    // window alive: completionArrived() is emitted when the byte comes in.
    void startCompletionRead();
    bool completionPending() const { return completionPending_; }
    bool lineGone() const { return gone_; }
    // Received bytes that have reached the program and are not read yet.
    qint64 bytesWaiting() const { return port_.isOpen() ? port_.bytesAvailable() : 0; }

signals:
    void completionArrived();
    void lineLost();  // once per open port, when the line vanishes

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void takeCompletion();
    void markGone(const QString& why);
    void closeGonePort();
    // Sleeps, once part of a reply of `count` bytes has come, for as long as the rest needs on the line.
    void restForLine(int count);
    QByteArray purge(QSerialPort::Directions directions);

    QSerialPort port_;
    QString openedDevice_;  // the device the port was opened on, as the port map named it
    QString appliedMode_;   // the mode string last applied to the open port
    PortMap ports_;
    ByteTrace trace_;
    std::unique_ptr<LinkClock> clock_;
    std::unique_ptr<SerialLineOps> lineOps_;
    bool completionPending_ = false;
    bool gone_ = false;
    bool unsent_ = false;  // a write gave up with bytes not yet on the line
};

}  // namespace vorix
