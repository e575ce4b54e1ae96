// The system's part of configuring, writing to and purging the open port, behind one seam: a write is
// done when its bytes have left the line, and a purge must never come between a write and its drain.
// Tests put a recording one in between to see that order, or one that refuses line settings as a real
// UART does (a pseudo-terminal takes any).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>

#include <memory>
#include <thread>

#include "settings/LinkSettings.h"

namespace vorix {

class SerialLineOps {
public:
    SerialLineOps();
    virtual ~SerialLineOps();
    SerialLineOps(const SerialLineOps&) = delete;
    SerialLineOps& operator=(const SerialLineOps&) = delete;

    // Applies the line settings, no flow control; false when the port refuses one of them.
    virtual bool configure(QSerialPort& port, const LineMode& mode);
    // Hands the bytes to the port; the number taken, or -1.
    virtual qint64 write(QSerialPort& port, const QByteArray& bytes);
    // Waits until every byte the system holds for the port has gone out on the line, at most until
    // `limit`: false when they have not (a stuck adapter), or when the port cannot tell.
    virtual bool drain(QSerialPort& port, QDeadlineTimer limit);
    // True when the system says the line has hung up or failed (a closed terminal, an unplugged
    // adapter): a drain that fails for that reason is a lost line, not a stuck one.
    virtual bool hungUp(QSerialPort& port);
    // Drops what the system holds in the given directions.
    virtual bool discard(QSerialPort& port, QSerialPort::Directions directions);

private:
    // The thread that waits for the line to empty, kept from one write to the next: a move and its
    // position reads are three writes, and a thread made for each costs more than the wait itself.
    struct Drainer;
    std::shared_ptr<Drainer> drainer_;
    std::thread drainThread_;
};

}  // namespace vorix
