#include "ScriptClient.h"

#include "SocketFolder.h"
#include "request/ExitStatus.h"
#include "runtime/TerminationSignals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace vorix::script {

namespace {

// A window that listens accepts at once; one that does not answer in this time is not there.
constexpr int kConnectMs = 2000;

// After a request was cut short the window stops the stage, reads its position and is busy meanwhile:
// it is asked for the position until it answers, for this long at most.
constexpr int kPositionAfterStopMs = 5000;
constexpr int kBusyRetryMs = 100;

WindowAnswer failed(const QString& error, int exit)
{
    return {WindowAnswer::Kind::Failed, {}, error, exit};
}

// One request and its reply over a new connection to the socket at `path`. *cutShort tells whether a
// signal or the time-out closed the connection before the reply came.
WindowAnswer exchange(const QString& path, const QByteArray& request, const TerminationSignals* interrupts,
                      double timeoutSeconds, CutShort onCut, bool* cutShort)
{
    *cutShort = false;
    if (!QFile::exists(path))
        return {};
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return {};  // a socket left by a window that ended
    // Nothing (not even the request, with its file name) goes to a socket that another user answers.
    if (!peerIsUser(socket.socketDescriptor())) {
        socket.abort();
        return failed(QStringLiteral("%1 is answered by another user's program; it was not used").arg(path),
                      cli::kExitFailure);
    }

    QEventLoop loop;
    QByteArray received;
    bool interrupted = false;
    bool timedOut = false;
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        if (received.contains('\n'))
            loop.quit();
    });
    // A refusal comes with the end of the connection: read before the socket closes.
    QObject::connect(&socket, &QIODevice::aboutToClose, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    if (interrupts)
        QObject::connect(interrupts, &TerminationSignals::terminationRequested, &loop, [&] {
            interrupted = true;
            loop.quit();
        });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (timeoutSeconds > 0)
        bound.start(static_cast<int>(timeoutSeconds * 1000));

    socket.write(request);
    socket.flush();
    received += socket.readAll();
    if (!received.contains('\n') && socket.state() == QLocalSocket::ConnectedState &&
        !(interrupts && interrupts->requested()))
        loop.exec();
    if (socket.state() == QLocalSocket::ConnectedState)
        received += socket.readAll();
    interrupted = interrupted || (interrupts && interrupts->requested() && !received.contains('\n'));
    if (!received.contains('\n')) {
        // Closing the connection mid-request makes the window stop the stage.
        QObject::disconnect(&socket, nullptr, &loop, nullptr);
        socket.abort();
        *cutShort = (interrupted || timedOut) && onCut == CutShort::Stops;
        if (onCut == CutShort::RunsToEnd) {
            // A transfer is not stopped in the middle: the controller would wait for the rest of it.
            const QString rest = QStringLiteral(
                "the window carries the transfer on to its end; its outcome is not known here");
            if (interrupted)
                return failed(QStringLiteral("interrupted: %1").arg(rest), cli::kExitInterrupted);
            if (timedOut)
                return failed(
                    QStringLiteral("the window did not answer within %1 s: %2").arg(timeoutSeconds).arg(rest),
                    cli::kExitSilent);
        }
        if (interrupted)
            return failed(QStringLiteral("interrupted: the window stopped the stage"), cli::kExitInterrupted);
        if (timedOut)
            return failed(
                QStringLiteral("the window did not answer within %1 s, so it was made to stop the stage")
                    .arg(timeoutSeconds),
                cli::kExitSilent);
        return failed(QStringLiteral("the window closed the connection without an answer"),
                      cli::kExitFailure);
    }
    socket.disconnectFromServer();
    const QByteArray line = received.left(received.indexOf('\n'));
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return failed(QStringLiteral("the window's answer is not a JSON object"), cli::kExitFailure);
    return {WindowAnswer::Kind::Answered, document.object(), {}, 0};
}

// Where the stage stopped, as the window reads it once it has stopped it; empty when it does not say.
// *recovering gets what failed when the window is asking its user about a failed exchange instead: the
// stop then waits on that person.
QJsonObject positionAfterStop(const QString& path, QString* recovering)
{
    QElapsedTimer waited;
    waited.start();
    const QByteArray request = "{\"version\":1,\"request\":\"position\"}\n";
    while (waited.elapsed() < kPositionAfterStopMs) {
        const double left = (kPositionAfterStopMs - waited.elapsed()) / 1000.0;
        bool cutShort = false;
        const WindowAnswer answer =
            exchange(path, request, nullptr, std::max(left, 0.001), CutShort::Stops, &cutShort);
        if (answer.kind != WindowAnswer::Kind::Answered)
            return {};
        const int exit = answer.reply.value(QStringLiteral("exit")).toInt(cli::kExitFailure);
        if (exit == cli::kExitOk) {
            QJsonObject position;
            for (const char* axis : {"x", "y", "z"})
                position.insert(QLatin1String(axis), answer.reply.value(QLatin1String(axis)));
            return position;
        }
        if (exit != cli::kExitBusy)
            return {};
        if (const QString cause = answer.reply.value(QStringLiteral("recovering")).toString();
            !cause.isEmpty()) {
            *recovering = cause;
            return {};
        }
        QThread::msleep(kBusyRetryMs);
    }
    return {};
}

}  // namespace

bool windowMayHold(const QString& portName, bool simulated, QString* folderProblem)
{
    const SocketFolder folder = socketFolder(false);
    if (folderProblem)
        *folderProblem = folder.missing ? QString() : folder.problem;
    return !folder.path.isEmpty() && QFile::exists(socketPath(folder.path, portName, simulated));
}

std::optional<QString> movedWindowPort(const QString& portName, bool simulated)
{
    const SocketFolder folder = socketFolder(false);
    if (folder.path.isEmpty())
        return std::nullopt;
    QFile pointer(movedPointerPath(folder.path, portName, simulated));
    if (!pointer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString port = QString::fromUtf8(pointer.read(64)).trimmed();
    // A port's name as the window writes it; a pointer left by a window that has ended leads nowhere.
    static const QRegularExpression kPortName(QStringLiteral("^[A-Za-z0-9_.-]{1,32}$"));
    if (!kPortName.match(port).hasMatch() || port == portName ||
        !QFile::exists(socketPath(folder.path, port, simulated)))
        return std::nullopt;
    return port;
}

WindowAnswer askWindow(const QString& portName, bool simulated, const QByteArray& request,
                       const TerminationSignals* interrupts, double timeoutSeconds, CutShort onCut)
{
    const SocketFolder folder = socketFolder(false);
    if (folder.path.isEmpty())
        return {};
    const QString path = socketPath(folder.path, portName, simulated);
    bool cutShort = false;
    WindowAnswer answer = exchange(path, request, interrupts, timeoutSeconds, onCut, &cutShort);
    // The window has been made to stop the stage: it is asked where the stage stopped, once, with its
    // own bound in time.
    if (cutShort) {
        QString recovering;
        answer.reply = positionAfterStop(path, &recovering);
        // Nothing could be sent to stop the stage: the window waits for its user's answer about the
        // line, and the stop comes with the recovery.
        if (!recovering.isEmpty()) {
            const bool gone = recovering == QLatin1String("line gone");
            answer.error =
                QStringLiteral(
                    "%1, so the request was cut short here; the window is asking its user what to do, "
                    "and the stage's stop waits on that person (a recovery stops it first)")
                    .arg(gone ? QStringLiteral("the line to the controller was lost")
                              : QStringLiteral("the controller stopped answering"));
            answer.exit = gone ? cli::kExitLineGone : cli::kExitSilent;
        }
    }
    return answer;
}

}  // namespace vorix::script
