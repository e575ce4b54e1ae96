// The control socket without a window: where it listens and who may enter, a line at a time, busy
// and second-client refusals, over-long lines, and a script that goes away mid-request.
#include "cli/ExitStatus.h"
#include "cli/JsonReplies.h"
#include "script/ScriptClient.h"
#include "script/ScriptRequest.h"
#include "script/ScriptServer.h"
#include "script/SocketFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace vorix;
using namespace vorix::script;

namespace {

class FakeExecutor final : public ScriptExecutor {
public:
    QString busyReason() const override { return busy; }
    ScriptReply execute(const cli::CommandLine&) override
    {
        ++executed;
        if (holdUntilAbandoned) {
            QEventLoop loop;
            hold = &loop;
            loop.exec();
            hold = nullptr;
        }
        ScriptReply reply;
        cli::putPosition(reply.fields, {1, 2, 3});
        return reply;
    }
    void abandon() override
    {
        ++abandoned;
        if (hold)
            hold->quit();
    }

    QString busy;
    bool holdUntilAbandoned = false;
    int executed = 0;
    int abandoned = 0;
    QEventLoop* hold = nullptr;
};

// Runs the event loop until `done` holds; a generous bound only guards against a hang.
bool waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(1);
    guard.start(10000);
    if (!done())
        loop.exec();
    return done();
}

// A script's end of the socket, reading whole reply lines.
class Client {
public:
    explicit Client(const QString& path)
    {
        socket.connectToServer(path);
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { received += socket.readAll(); });
    }
    bool connected()
    {
        return waitFor([this] { return socket.state() == QLocalSocket::ConnectedState; });
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    QJsonObject reply()
    {
        if (!waitFor([this] { return received.contains('\n'); }))
            return {};
        const QByteArray line = received.left(received.indexOf('\n'));
        received.remove(0, line.size() + 1);
        return QJsonDocument::fromJson(line).object();
    }

    QLocalSocket socket;
    QByteArray received;
};

class ScriptServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        folder = socketFolder(true);
        ASSERT_FALSE(folder.path.isEmpty()) << folder.problem.toStdString();
        path = socketPath(folder.path, QStringLiteral("COM1"));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    bool listen(ScriptServer& server)
    {
        QString problem;
        const bool ok = server.listen(path, &problem);
        EXPECT_TRUE(ok) << problem.toStdString();
        return ok;
    }

    QTemporaryDir runtime;
    QByteArray previous;
    SocketFolder folder;
    QString path;
    FakeExecutor executor;
};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode;
}

}  // namespace

TEST_F(ScriptServerTest, socketAndItsFolderAdmitTheUserOnly)
{
    EXPECT_EQ(folder.path, QDir(runtime.path()).filePath("vorix"));
    EXPECT_TRUE(S_ISDIR(modeOf(folder.path)));
    EXPECT_EQ(modeOf(folder.path) & 0777, 0700u);
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    EXPECT_EQ(path, folder.path + "/COM1.socket");
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 077, 0u);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(ScriptServerTest, folderThatOthersMayEnterOrDoNotOwnIsNeverUsed)
{
    const QByteArray native = QFile::encodeName(folder.path);
    // Wider than 0700: refused where a script looks, narrowed where the window makes it.
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    EXPECT_TRUE(socketFolder(false).path.isEmpty());
    EXPECT_TRUE(socketFolder(false).problem.contains("entered by other users"));
    EXPECT_EQ(socketFolder(true).path, folder.path);
    EXPECT_EQ(modeOf(folder.path) & 0777, 0700u);
    // Another user's folder.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(native.constData(), 12345, 12345), 0);
        EXPECT_TRUE(socketFolder(true).problem.contains("belongs to another user"));
        ASSERT_EQ(::chown(native.constData(), 0, 0), 0);
    }
    // A link to a folder of the user's own is refused as it stands.
    ASSERT_TRUE(QDir(folder.path).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder.path));
    EXPECT_TRUE(socketFolder(true).problem.contains("is not a folder"));
}

TEST_F(ScriptServerTest, withoutARuntimeFolderTheTemporaryFolderHoldsOneOfTheUsersOwn)
{
    QTemporaryDir temporary;
    const QByteArray previousTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    const SocketFolder fallback = socketFolder(true);
    qputenv("TMPDIR", previousTmp);
    EXPECT_EQ(fallback.path, QDir(temporary.path()).filePath(QStringLiteral("vorix-%1").arg(::getuid())));
    EXPECT_EQ(modeOf(fallback.path) & 0777, 0700u);
    // A relative XDG_RUNTIME_DIR is taken as unset.
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_FALSE(socketFolder(false).path.startsWith("relative"));
}

TEST_F(ScriptServerTest, answersEachLineWithVorixRunsObjectInOrder)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    Client client(path);
    ASSERT_TRUE(client.connected());
    // Two requests in one write, the second split over two, and a blank line between.
    client.send("{\"request\":\"position\",\"id\":1}\n\n{\"request\":\"move\",\"x\":5,");
    client.send("\"y\":0,\"z\":0,\"id\":\"b\"}\r\n");
    const QJsonObject first = client.reply();
    const QJsonObject second = client.reply();
    EXPECT_EQ(first.value("command").toString(), "position");
    EXPECT_EQ(first.value("id").toInt(), 1);
    EXPECT_EQ(first.value("x").toInt(), 1);
    EXPECT_EQ(first.value("exit").toInt(), 0);
    EXPECT_EQ(first.value("version").toInt(), 1);
    EXPECT_FALSE(first.contains("error"));
    EXPECT_EQ(second.value("command").toString(), "move");
    EXPECT_EQ(second.value("id").toString(), "b");
    EXPECT_EQ(executor.executed, 2);
}

TEST_F(ScriptServerTest, busyWindowRefusesAndNothingIsDone)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    executor.busy = QStringLiteral("the window is busy");
    Client client(path);
    ASSERT_TRUE(client.connected());
    client.send("{\"request\":\"move\",\"x\":5,\"y\":0,\"z\":0}\n");
    const QJsonObject reply = client.reply();
    EXPECT_EQ(reply.value("exit").toInt(), cli::kExitBusy);
    EXPECT_EQ(reply.value("error").toString(), "the window is busy");
    EXPECT_EQ(reply.value("command").toString(), "move");
    EXPECT_EQ(executor.executed, 0);
    // Bad input is refused before the busy question.
    client.send("{\"request\":\"move\"}\n");
    EXPECT_EQ(client.reply().value("exit").toInt(), cli::kExitUsage);
}

TEST_F(ScriptServerTest, secondScriptIsRefusedWhileOneIsConnected)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    QList<bool> changes;
    QObject::connect(&server, &ScriptServer::clientChanged, [&](bool connected) { changes << connected; });
    auto first = std::make_unique<Client>(path);
    ASSERT_TRUE(first->connected());
    ASSERT_TRUE(waitFor([&] { return server.clientConnected(); }));
    // The second script writes its request only once the window has taken its connection: the
    // refusal must still reach it, not be lost with a connection closed under its write.
    bool taken = false;
    QObject::connect(&server, &ScriptServer::secondScriptTaken, [&] { taken = true; });
    Client second(path);
    ASSERT_TRUE(waitFor([&] { return taken; }));
    second.send("{\"request\":\"position\"}\n");
    const QJsonObject refusal = second.reply();
    EXPECT_EQ(refusal.value("exit").toInt(), cli::kExitBusy);
    EXPECT_TRUE(refusal.value("error").toString().contains("another script"));
    EXPECT_TRUE(waitFor([&] { return second.socket.state() == QLocalSocket::UnconnectedState; }));
    first->send("{\"request\":\"position\"}\n");
    EXPECT_EQ(first->reply().value("exit").toInt(), 0);
    first.reset();
    ASSERT_TRUE(waitFor([&] { return !server.clientConnected(); }));
    Client third(path);
    third.send("{\"request\":\"position\"}\n");
    EXPECT_EQ(third.reply().value("exit").toInt(), 0);
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
}

TEST_F(ScriptServerTest, overLongLineIsRefusedAndTheNextIsRead)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    Client client(path);
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 16; ++i)
        client.send(QByteArray(1000, 'a'));
    client.send("\n{\"request\":\"position\"}\n");
    const QJsonObject refused = client.reply();
    EXPECT_EQ(refused.value("exit").toInt(), cli::kExitUsage);
    EXPECT_TRUE(refused.value("error").toString().contains("longer than 4096"));
    EXPECT_EQ(client.reply().value("command").toString(), "position");
    EXPECT_EQ(executor.executed, 1);
}

TEST_F(ScriptServerTest, scriptThatGoesAwayMidRequestStopsItAndTheNextIsServed)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    executor.holdUntilAbandoned = true;
    auto client = std::make_unique<Client>(path);
    ASSERT_TRUE(client->connected());
    // The script goes away from inside the request's own event loop, as a script in another process
    // would while its request runs.
    QTimer goAway;
    QObject::connect(&goAway, &QTimer::timeout, [&] {
        if (server.requestUnderWay()) {
            goAway.stop();
            client->socket.abort();
        }
    });
    goAway.start(1);
    client->send("{\"request\":\"move\",\"x\":5,\"y\":0,\"z\":0}\n");
    ASSERT_TRUE(waitFor([&] { return executor.abandoned == 1 && !server.requestUnderWay(); }));
    client.reset();
    executor.holdUntilAbandoned = false;
    Client next(path);
    next.send("{\"request\":\"position\"}\n");
    EXPECT_EQ(next.reply().value("command").toString(), "position");
    EXPECT_EQ(executor.abandoned, 1);
}

TEST_F(ScriptServerTest, liveSocketIsLeftAloneAndAStaleOneReplaced)
{
    auto first = std::make_unique<ScriptServer>(executor);
    ASSERT_TRUE(listen(*first));
    ScriptServer second(executor);
    QString problem;
    EXPECT_FALSE(second.listen(path, &problem));
    EXPECT_TRUE(problem.contains("another Vorix window"));
    first.reset();
    // What a window that was killed leaves behind.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(second.listen(path, &problem)) << problem.toStdString();
}

// The window drives another port: scripts for the new port reach it, scripts for the old one find no
// socket (and so open the old port themselves), and a script connected meanwhile keeps its connection.
TEST_F(ScriptServerTest, followsThePortToItsNewName)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    // Connected, but not yet taken by the window when the port changes.
    auto early = std::make_unique<Client>(path);
    ASSERT_TRUE(early->connected());
    const QString moved = socketPath(folder.path, QStringLiteral("COM2"));
    QString problem;
    ASSERT_TRUE(server.moveTo(moved, &problem)) << problem.toStdString();
    EXPECT_EQ(server.path(), moved);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(S_ISSOCK(modeOf(moved)));
    EXPECT_EQ(modeOf(moved) & 077, 0u);
    early->send("{\"request\":\"position\"}\n");
    EXPECT_EQ(early->reply().value("command").toString(), "position");
    early.reset();
    Client later(moved);
    later.send("{\"request\":\"position\"}\n");
    EXPECT_EQ(later.reply().value("command").toString(), "position");
    // Where another window already takes scripts, this one listens nowhere rather than under the old name.
    ScriptServer other(executor);
    const QString taken = socketPath(folder.path, QStringLiteral("COM3"));
    ASSERT_TRUE(other.listen(taken, &problem)) << problem.toStdString();
    EXPECT_FALSE(server.moveTo(taken, &problem));
    EXPECT_TRUE(problem.contains("another Vorix window"));
    EXPECT_FALSE(QFile::exists(moved));
}

// vorix-run's side against a window that takes the connection and never answers (hung, or held by a
// dialog): the time-out ends the request, the window is asked for the position once, within a bound
// of its own, and that question ends unanswered too, with no position printed.
TEST_F(ScriptServerTest, aWindowThatNeverAnswersEndsTheRequestAndItsPositionQuestion)
{
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(path)) << silent.errorString().toStdString();
    int connections = 0;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (silent.nextPendingConnection())
            ++connections;  // held by the server, never answered
    });
    const WindowAnswer answer =
        askWindow(QStringLiteral("COM1"), "{\"version\":1,\"request\":\"move\",\"x\":1,\"y\":2,\"z\":3}\n",
                  nullptr, 0.2);
    EXPECT_EQ(answer.kind, WindowAnswer::Kind::Failed);
    EXPECT_EQ(answer.exit, cli::kExitSilent);
    EXPECT_TRUE(answer.error.contains("did not answer within 0.2 s")) << answer.error.toStdString();
    EXPECT_TRUE(answer.reply.isEmpty());
    EXPECT_EQ(connections, 2);  // the request, then one question for the position
}
