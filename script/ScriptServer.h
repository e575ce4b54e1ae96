// The stage window's control socket: a local server that admits the user only, serves one script at a
// time and reads its requests a line at a time. Each request is carried out by an executor (the window)
// on this thread, one at a time, from the event loop rather than inside the socket's own signals; a
// request that comes while the executor is busy, or while a request is under way (even that of a script
// that went away), is refused at once, never queued. A second script that connects while one is
// connected is refused too; one whose predecessor has hung up is taken.
#pragma once

#include "request/CommandLine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;

namespace vorix::script {

struct ScriptReply {
    QJsonObject fields;  // what vorix-run --json reports for the subcommand
    int exit = 0;        // its exit status
    QString error;       // when exit is not 0; empty: what the status means
};

class ScriptExecutor {
public:
    virtual ~ScriptExecutor() = default;
    // Why a request cannot be taken now (a move, a run or a dialog under way), or empty.
    virtual QString busyReason() const = 0;
    // Carries out a request. It may run event loops of its own (a move's wait).
    virtual ScriptReply execute(const cli::CommandLine& request) = 0;
    // The script went away while its request was being carried out: stop the stage.
    virtual void abandon() = 0;
    // While the user is asked about a failed exchange: what failed ("line gone" or "no answer"); a
    // busy answer carries it as "recovering", so that a script can say why its stop waits.
    virtual QString recoveryUnderWay() const { return {}; }
};

class ScriptServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptServer(ScriptExecutor& executor, QObject* parent = nullptr);
    ~ScriptServer() override;

    // Listens at `path` (in a folder that only the user can enter). A socket there that a running
    // window answers is left alone and this fails; one that nobody answers is replaced.
    bool listen(const QString& path, QString* problem);
    // Listens at `path` instead of where it listened: the old socket is removed, so no script reaches
    // the window under a name it no longer goes by, and a script connected keeps its connection. When
    // the new one fails, it listens nowhere.
    bool moveTo(const QString& path, QString* problem);
    QString path() const { return path_; }
    bool clientConnected() const { return client_ != nullptr; }
    bool requestUnderWay() const { return running_; }
    // Every reply says `"simulated": true` when the window drives the simulated controller.
    void setSimulated(bool simulated) { simulated_ = simulated; }

signals:
    void clientChanged(bool connected);
    // A second script has connected while one is: it has been sent a refusal.
    void secondScriptTaken();

    // A connection from another user was closed unanswered.
    void strangerRefused();

private:
    void onNewConnection();
    void onReadyRead();
    void socketGone(QLocalSocket* socket);
    void serveNext();
    void scheduleServing();
    // The next whole line of the script's input; *tooLong when it was longer than a request may be.
    bool takeLine(QByteArray* line, bool* tooLong);
    QByteArray answer(const QByteArray& line);
    QByteArray busyAnswer(const QByteArray& line) const;
    // The refusal of a line longer than a request may be.
    QByteArray tooLongAnswer() const;
    // Stops the request under way from the event loop (if it is still the one under way by then).
    void stopRequestUnderWay();
    QByteArray stamped(QJsonObject reply) const;

    ScriptExecutor& executor_;
    QLocalServer* server_ = nullptr;
    QPointer<QLocalSocket> client_;
    QByteArray buffer_;
    bool skippingLongLine_ = false;
    bool running_ = false;
    bool servingScheduled_ = false;
    bool simulated_ = false;
    // The connection whose request is under way: never freed before the request has returned, even when
    // the script has gone away meanwhile.
    QLocalSocket* asker_ = nullptr;
    bool askerGone_ = false;
    quint64 requestNumber_ = 0;
    // A halt that came on the asker's connection during its request: the request is stopped at once,
    // and the halt answered after the request's own reply, with where the stage stopped.
    bool haltPending_ = false;
    QJsonValue haltId_{QJsonValue::Undefined};
    QJsonObject lastReply_;  // the reply of the request that ran last
    QString path_;
};

}  // namespace vorix::script
