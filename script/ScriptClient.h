// vorix-run's side of the control socket: one request to the stage window that holds the port, and
// its reply.
#pragma once

#include <optional>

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
// answers is known only by asking): a window on the real stage, or with `simulated` one on the
// simulated controller. *folderProblem (when given) says why the sockets' folder cannot be used, when it
// exists but is not safe to use.
bool windowMayHold(const QString& portName, bool simulated, QString* folderProblem = nullptr);
// The port a window of the user now drives that drove `portName` a moment ago (a recovery onto another
// name, a change of port), when that window still runs; nothing otherwise.
std::optional<QString> movedWindowPort(const QString& portName, bool simulated);

// What a request that is cut short leaves in the window.
enum class CutShort {
    Stops,      // the window stops the stage (a move, a run, a stored program)
    RunsToEnd,  // the window carries the work on to its end (a transfer)
};

// Sends `request` (one line) to the window that holds `portName` and waits for its reply. A signal
// (Ctrl+C) or `timeoutSeconds` (when above 0) closes the connection and ends the wait: the window then
// stops a move under way, and is asked where the stage stopped; a transfer goes on to its end there.
// A socket that another user answers is never used.
WindowAnswer askWindow(const QString& portName, bool simulated, const QByteArray& request,
                       const TerminationSignals* interrupts, double timeoutSeconds,
                       CutShort cutShort = CutShort::Stops);

}  // namespace vorix::script
