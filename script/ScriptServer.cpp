#include "ScriptServer.h"

#include "ScriptRequest.h"
#include "cli/ExitStatus.h"
#include "cli/JsonReplies.h"

#include <sys/stat.h>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace vorix::script {

namespace {

// How long a refused script's connection stays open for its request to come.
constexpr int kRefusedLingerMs = 1000;

// How long a socket left at the path may take to answer before it is taken for a stale one.
constexpr int kProbeMs = 1000;

}  // namespace

ScriptServer::ScriptServer(ScriptExecutor& executor, QObject* parent)
    : QObject(parent), executor_(executor), server_(new QLocalServer(this))
{
    // The socket admits its owner only (its folder does already).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ScriptServer::onNewConnection);
}

ScriptServer::~ScriptServer()
{
    if (client_)
        client_->disconnect(this);
    server_->close();
}

bool ScriptServer::listen(const QString& path, QString* problem)
{
    if (QFile::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kProbeMs)) {
            probe.abort();
            *problem = QStringLiteral("another Vorix window takes scripts at %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!server_->listen(path)) {
        *problem = QStringLiteral("cannot listen at %1: %2").arg(path, server_->errorString());
        return false;
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    path_ = path;
    return true;
}

bool ScriptServer::moveTo(const QString& path, QString* problem)
{
    if (path == path_ && server_->isListening())
        return true;
    // Scripts that have just connected are taken (or refused) before the socket goes.
    for (int n = 0; n < 16 && server_->waitForNewConnection(0); ++n) {
    }
    server_->close();  // removes its socket
    path_.clear();
    return listen(path, problem);
}

void ScriptServer::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (client_) {
            socket->write(
                replyLine(refusal(QStringLiteral("another script is connected to this window; one at a time"),
                                  cli::kExitBusy)));
            socket->flush();
            // Closed once the script's request has come, or after a short while: a script that writes
            // its request to a connection already closed would lose the refusal with it.
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->disconnectFromServer();
            });
            QTimer::singleShot(kRefusedLingerMs, socket, [socket] { socket->disconnectFromServer(); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit secondScriptTaken();
            continue;
        }
        client_ = socket;
        buffer_.clear();
        skippingLongLine_ = false;
        connect(socket, &QLocalSocket::readyRead, this, &ScriptServer::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &ScriptServer::onDisconnected);
        emit clientChanged(true);
        onReadyRead();  // what it sent before the connection was taken
    }
}

void ScriptServer::onReadyRead()
{
    // A request under way runs event loops (a move's wait): lines that come meanwhile wait in the
    // socket until its reply has gone.
    if (running_)
        return;
    while (client_) {
        buffer_ += client_->readAll();
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0) {
            if (buffer_.size() > kLongestRequest) {
                // Never held whole: the rest up to its newline is dropped as it comes.
                skippingLongLine_ = true;
                buffer_.clear();
            }
            return;
        }
        QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        QLocalSocket* const asker = client_;
        QByteArray reply;
        if (skippingLongLine_) {
            skippingLongLine_ = false;
            reply = replyLine(refusal(
                QStringLiteral("the request is longer than %1 bytes").arg(kLongestRequest), cli::kExitUsage));
        } else if (line.trimmed().isEmpty()) {
            continue;
        } else {
            reply = answer(line);
        }
        if (client_ != asker) {
            // It went away during the request (the stage was stopped). A script that connected
            // meanwhile is read now.
            if (client_)
                QMetaObject::invokeMethod(this, &ScriptServer::onReadyRead, Qt::QueuedConnection);
            return;
        }
        client_->write(reply);
        client_->flush();
    }
}

QByteArray ScriptServer::answer(const QByteArray& line)
{
    const ScriptRequest request = readRequest(line);
    auto withId = [&request](QJsonObject reply) {
        if (!request.id.isUndefined())
            reply[QStringLiteral("id")] = request.id;
        return replyLine(reply);
    };
    if (!request.line)
        return replyLine(refusal(request.error, request.exit, request.id));
    const cli::Subcommand command = request.line->command;
    if (const QString busy = executor_.busyReason(); !busy.isEmpty())
        return withId(cli::endObject(command, {}, cli::kExitBusy, busy));
    running_ = true;
    const ScriptReply reply = executor_.execute(*request.line);
    running_ = false;
    return withId(cli::endObject(command, reply.fields, reply.exit, reply.error));
}

void ScriptServer::onDisconnected()
{
    QLocalSocket* socket = client_;
    client_ = nullptr;
    buffer_.clear();
    if (socket)
        socket->deleteLater();
    emit clientChanged(false);
    // As Ctrl+C in vorix-run: a script that ends mid-move leaves no stage moving.
    if (running_)
        executor_.abandon();
}

}  // namespace vorix::script
