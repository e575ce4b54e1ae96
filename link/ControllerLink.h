// The serial port to the controller and the few operations every byte passes through:
// open, write, read, read up to CR, the two purges and the settling pause. Reads other than the
// completion read are bounded: they give up after 6 to 7 s in which no byte arrived (the position
// reply: 6 to 7 s after the request), and a line that vanishes is reported at once.
// The link only reports what happened; the caller decides what to tell the user.
#pragma once

#include "ByteTrace.h"
#include "LinkClock.h"
#include "PortMap.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <memory>

namespace vorix {

enum class IoStatus { Ok, TimedOut, LineGone };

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
    ByteTrace& trace() { return trace_; }
    PortMap& ports() { return ports_; }

    OpenResult open(const QString& portName, const QString& modeString);
    // Applies a mode string to the open port; CannotConfigure leaves the port as it was.
    OpenResult applyMode(const QString& modeString);
    void close();
    bool isOpen() const;
    QString deviceName() const { return port_.portName(); }

    // Writes all bytes and waits until they have left.
    IoStatus WriteBytes(const QByteArray& bytes);
    // Reads exactly `count` bytes into *out.
    IoStatus ReadBytes(int count, QByteArray* out, Deadline deadline = Deadline::FromLastByte);
    // Reads and drops bytes up to and including the next CR.
    IoStatus ReadUntilCR();
    // Drops received bytes and abandons a pending completion read.
    void purgeReceive();
    // The same, and also drops bytes not yet sent.
    void purgeAll();
    // The settling pause after a command.
    void pause(int milliseconds);

    // The one-byte read that marks the end of a move or a program run, for waits that keep the
    // window alive: completionArrived() is emitted when the byte comes in.
    void startCompletionRead();
    bool completionPending() const { return completionPending_; }
    bool lineGone() const { return gone_; }

signals:
    void completionArrived();
    void lineLost();  // once per open port, when the line vanishes

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void takeCompletion();
    void markGone(const QString& why);
    void closeGonePort();
    void discardInput();

    QSerialPort port_;
    PortMap ports_;
    ByteTrace trace_;
    std::unique_ptr<LinkClock> clock_;
    bool completionPending_ = false;
    bool gone_ = false;
};

}  // namespace vorix
