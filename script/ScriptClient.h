// vorix-run's side of the control socket: one request to the stage window that holds the port, and
// its reply.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vorix {
class TerminationSignals;
}

namespace vorix::script {

struct WindowAnswer {
    enum class Kind {
        NoWindow,  // no window takes scripts for the port: open it directly
        Answered,  // reply holds the window's reply
        Failed,    // error and exit say what went wrong
    };
    Kind kind = Kind::NoWindow;
    // The window's reply; when a request was cut short (Failed), where the stage stopped (x, y, z), if
    // the window told it.
    QJsonObject reply;
    QString error;
    int exit = 0;
};

// Whether a window may hold `portName` and take scripts for it (its socket is there; whether it
// answers is known only by asking).
bool windowMayHold(const QString& portName);

// Sends `request` (one line) to the window that holds `portName` and waits for its reply. A signal
// (Ctrl+C) or `timeoutSeconds` (when above 0) closes the connection, which makes the window stop a
// move under way, and ends the wait; the window is then asked where the stage stopped.
WindowAnswer askWindow(const QString& portName, const QByteArray& request,
                       const TerminationSignals* interrupts, double timeoutSeconds);

}  // namespace vorix::script
