#include "ScriptServer.h"

#include "ScriptRequest.h"
#include "SocketFolder.h"
#include "request/ExitStatus.h"
#include "request/JsonReplies.h"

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
        // Only a window of the user's own counts; another user's socket there is replaced.
        if (probe.waitForConnected(kProbeMs) && peerIsUser(probe.socketDescriptor())) {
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
        // The folder and the socket's mode keep others out; the kernel's word on who connected is
        // checked all the same, and a stranger is told nothing.
        if (!peerIsUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            emit strangerRefused();
            continue;
        }
        // A script that has hung up (and connects again at once) is not another script, even when its
        // hang-up has not been read yet.
        if (client_ && peerHasHungUp(client_->socketDescriptor()))
            socketGone(client_);
        if (client_) {
            // Named, so that the user can tell which script holds the window (a notebook's kernel
            // that still holds an old connection, say).
            const QString holder = peerProgram(client_->socketDescriptor());
            socket->write(stamped(
                refusal(holder.isEmpty()
                            ? QStringLiteral("another script is connected to this window; one at a time")
                            : QStringLiteral("another script (%1) is connected to this window; one at a time")
                                  .arg(holder),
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
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { socketGone(socket); });
        emit clientChanged(true);
        onReadyRead();  // what it sent before the connection was taken
    }
}

bool ScriptServer::takeLine(QByteArray* line, bool* tooLong)
{
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0) {
            if (buffer_.size() > kLongestRequest) {
                // Never held whole: the rest up to its newline is dropped as it comes.
                skippingLongLine_ = true;
                buffer_.clear();
            }
            return false;
        }
        *line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        if (line->endsWith('\r'))
            line->chop(1);
        *tooLong = skippingLongLine_;
        skippingLongLine_ = false;
        if (*tooLong || !line->trimmed().isEmpty())
            return true;
    }
}

void ScriptServer::onReadyRead()
{
    if (!client_)
        return;
    buffer_ += client_->readAll();
    if (!running_) {
        // Carried out from the event loop: a request runs event loops of its own (a move's wait, a
        // question in the window), during which this socket may go away.
        scheduleServing();
        return;
    }
    // A request is under way (perhaps that of a script that went away): a halt from the script whose
    // request it is stops it at once, as Stop does; anything else is refused at once, never left
    // waiting behind it.
    QByteArray line;
    bool tooLong = false;
    while (client_ && takeLine(&line, &tooLong)) {
        if (!tooLong && client_ == asker_ && !haltPending_) {
            const ScriptRequest request = readRequest(line);
            if (request.line && request.line->command == cli::Subcommand::Halt) {
                haltPending_ = true;
                haltId_ = request.id;
                stopRequestUnderWay();
                continue;
            }
        }
        client_->write(tooLong ? tooLongAnswer() : busyAnswer(line));
        client_->flush();
    }
}

void ScriptServer::stopRequestUnderWay()
{
    // From the event loop, not inside the socket's signal: the stop may itself wait, or ask the user.
    QMetaObject::invokeMethod(
        this,
        [this, number = requestNumber_] {
            if (running_ && requestNumber_ == number)
                executor_.abandon();
        },
        Qt::QueuedConnection);
}

void ScriptServer::scheduleServing()
{
    if (servingScheduled_)
        return;
    servingScheduled_ = true;
    QMetaObject::invokeMethod(this, &ScriptServer::serveNext, Qt::QueuedConnection);
}

void ScriptServer::serveNext()
{
    servingScheduled_ = false;
    if (running_ || !client_)
        return;
    QByteArray line;
    bool tooLong = false;
    if (!takeLine(&line, &tooLong))
        return;
    QByteArray reply;
    if (tooLong) {
        reply = tooLongAnswer();
    } else {
        asker_ = client_;
        askerGone_ = false;
        reply = answer(line);
    }
    QLocalSocket* const asker = asker_;
    const bool gone = askerGone_;
    asker_ = nullptr;
    askerGone_ = false;
    if (gone) {
        // It went away during the request (the stage was stopped); freed only now that nothing of the
        // request is on the stack.
        asker->deleteLater();
    } else if (client_) {
        client_->write(reply);
        if (haltPending_)
            client_->write(stamped(haltAnswerAfter(lastReply_, haltId_)));
        client_->flush();
    }
    haltPending_ = false;
    haltId_ = QJsonValue(QJsonValue::Undefined);
    if (client_ && buffer_.contains('\n'))
        scheduleServing();
}

QByteArray ScriptServer::stamped(QJsonObject reply) const
{
    if (simulated_)
        reply[QStringLiteral("simulated")] = true;
    return replyLine(reply);
}

QByteArray ScriptServer::tooLongAnswer() const
{
    return stamped(
        refusal(QStringLiteral("the request is longer than %1 bytes").arg(kLongestRequest), cli::kExitUsage));
}

QByteArray ScriptServer::busyAnswer(const QByteArray& line) const
{
    const ScriptRequest request = readRequest(line);
    if (!request.line)
        return stamped(refusal(request.error, request.exit, request.id));
    const QString recovering = executor_.recoveryUnderWay();
    QJsonObject reply = cli::endObject(
        request.line->command, {}, cli::kExitBusy,
        recovering.isEmpty()
            ? QStringLiteral("the window is busy: a request is under way there; nothing was done")
            : executor_.busyReason());
    if (!recovering.isEmpty())
        reply[QStringLiteral("recovering")] = recovering;
    if (!request.id.isUndefined())
        reply[QStringLiteral("id")] = request.id;
    return stamped(reply);
}

QByteArray ScriptServer::answer(const QByteArray& line)
{
    const ScriptRequest request = readRequest(line);
    auto withId = [this, &request](QJsonObject reply) {
        if (!request.id.isUndefined())
            reply[QStringLiteral("id")] = request.id;
        return stamped(reply);
    };
    if (!request.line)
        return stamped(refusal(request.error, request.exit, request.id));
    const cli::Subcommand command = request.line->command;
    if (const QString busy = executor_.busyReason(); !busy.isEmpty()) {
        QJsonObject reply = cli::endObject(command, {}, cli::kExitBusy, busy);
        if (const QString recovering = executor_.recoveryUnderWay(); !recovering.isEmpty())
            reply[QStringLiteral("recovering")] = recovering;
        return withId(reply);
    }
    running_ = true;
    ++requestNumber_;
    const ScriptReply reply = executor_.execute(*request.line);
    running_ = false;
    lastReply_ = cli::endObject(command, reply.fields, reply.exit, reply.error);
    return withId(lastReply_);
}

void ScriptServer::socketGone(QLocalSocket* socket)
{
    socket->disconnect(this);
    if (socket == client_) {
        client_ = nullptr;
        buffer_.clear();
        emit clientChanged(false);
    }
    if (socket != asker_) {
        socket->deleteLater();
        return;
    }
    askerGone_ = true;
    // As Ctrl+C in vorix-run: a script that ends mid-move leaves no stage moving.
    stopRequestUnderWay();
}

}  // namespace vorix::script
