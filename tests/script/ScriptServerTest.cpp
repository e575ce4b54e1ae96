// The control socket without a window: where it listens and who may enter, a line at a time, busy
// and second-client refusals, over-long lines, and a script that goes away mid-request.
#include "TestFiles.h"
#include "request/ExitStatus.h"
#include "request/JsonReplies.h"
#include "script/ScriptClient.h"
#include "script/ScriptRequest.h"
#include "script/ScriptServer.h"
#include "script/SocketFolder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>

using namespace vorix;
using namespace vorix::script;

namespace {

class FakeExecutor final : public ScriptExecutor {
public:
    QString busyReason() const override { return busy; }
    ScriptReply execute(const cli::CommandLine&) override
    {
        ++executed;
        if (holdUntilAbandoned || holdUntilReleased) {
            QEventLoop loop;
            hold = &loop;
            if (whileHeld)
                QTimer::singleShot(0, &loop, whileHeld);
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
        if (hold && !holdUntilReleased)
            hold->quit();
    }

    QString busy;
    bool holdUntilAbandoned = false;
    // Held past its abandonment, until release(): work that goes on to its end (a transfer). What the
    // test does meanwhile runs in whileHeld, inside the request's own event loop.
    bool holdUntilReleased = false;
    std::function<void()> whileHeld;
    void release()
    {
        holdUntilReleased = false;
        if (hold)
            hold->quit();
    }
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

// A scheduled job has no XDG_RUNTIME_DIR, and the shared temporary folder is open to other users: the
// folder is found alike without the variable, or with one that points somewhere unsafe, and never in the
// temporary folder.
TEST_F(ScriptServerTest, everyEnvironmentOfTheUserFindsTheSameFolderAndNoneInTheTemporaryFolder)
{
    QTemporaryDir temporary;
    const QByteArray previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    const SocketFolder unset = socketFolder(false);
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    const std::pair<const char*, QByteArray> environments[] = {
        {"a relative path", "relative/run"},
        {"a folder others may enter", open.path().toLocal8Bit()},
        {"a folder that does not exist", QFile::encodeName(open.path() + "/none")},
    };
    for (const auto& [what, value] : environments) {
        qputenv("XDG_RUNTIME_DIR", value);
        const SocketFolder found = socketFolder(false);
        EXPECT_EQ(found.path, unset.path) << what;
        EXPECT_EQ(found.problem, unset.problem) << what;
    }
    qputenv("TMPDIR", previousTmp);
    const QString where = unset.path.isEmpty() ? unset.problem : unset.path;
    EXPECT_FALSE(where.contains(temporary.path())) << where.toStdString();
    EXPECT_FALSE(where.contains(QDir::tempPath())) << where.toStdString();
    EXPECT_TRUE(where.contains(QStringLiteral("/run/user/%1/vorix").arg(::getuid())) ||
                where.contains("/.local/state/vorix"))
        << where.toStdString();
}

// A folder of the user's own that was once left open to others may hold their sockets: the window
// removes them, a script refuses such a folder.
TEST_F(ScriptServerTest, otherUsersFilesInTheFolderAreRemovedOrRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs a file of another user, which only root can make";
    const QString planted = socketPath(folder.path, QStringLiteral("COM1"));
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 12345, 12345), 0);
    const SocketFolder looked = socketFolder(false);
    EXPECT_TRUE(looked.path.isEmpty());
    EXPECT_TRUE(looked.problem.contains("belongs to another user")) << looked.problem.toStdString();
    EXPECT_EQ(socketFolder(true).path, folder.path);
    EXPECT_FALSE(QFile::exists(planted));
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
    // The script that holds the window is named (here, this test's own process).
    EXPECT_TRUE(refusal.value("error").toString().contains(QStringLiteral("process %1)").arg(::getpid())))
        << refusal.value("error").toString().toStdString();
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
        askWindow(QStringLiteral("COM1"), false,
                  "{\"version\":1,\"request\":\"move\",\"x\":1,\"y\":2,\"z\":3}\n", nullptr, 0.2);
    EXPECT_EQ(answer.kind, WindowAnswer::Kind::Failed);
    EXPECT_EQ(answer.exit, cli::kExitSilent);
    EXPECT_TRUE(answer.error.contains("did not answer within 0.2 s")) << answer.error.toStdString();
    EXPECT_TRUE(answer.reply.isEmpty());
    EXPECT_EQ(connections, 2);  // the request, then one question for the position
}

// A script that connects again at once, before its hang-up has been read, is not another script.
TEST_F(ScriptServerTest, scriptThatConnectsAgainAtOnceIsNotAnotherScript)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    for (int cycle = 0; cycle < 100; ++cycle) {
        Client client(path);
        ASSERT_TRUE(client.connected());
        client.send("{\"request\":\"position\"}\n");
        const QJsonObject reply = client.reply();
        ASSERT_EQ(reply.value("exit").toInt(), 0)
            << "cycle " << cycle << ": " << reply.value("error").toString().toStdString();
        client.socket.abort();
    }
}

// A script that goes away while its request runs on (a transfer is carried on to its end): the next
// script's requests are refused at once meanwhile, never left waiting behind it, and served after it.
TEST_F(ScriptServerTest, requestsWhileAnAbandonedOneRunsOnAreRefusedAtOnce)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    executor.holdUntilReleased = true;
    auto first = std::make_unique<Client>(path);
    std::unique_ptr<Client> next;
    QJsonObject refused;
    qint64 took = -1;
    executor.whileHeld = [&] {
        first->socket.abort();
        if (waitFor([&] { return !server.clientConnected() && executor.abandoned == 1; })) {
            next = std::make_unique<Client>(path);
            if (next->connected()) {
                QElapsedTimer answered;
                answered.start();
                next->send("{\"request\":\"halt\",\"id\":4}\n");
                refused = next->reply();
                took = answered.elapsed();
            }
        }
        executor.release();
    };
    ASSERT_TRUE(first->connected());
    first->send("{\"request\":\"download\",\"slot\":1,\"file\":\"/tmp/list.dat\"}\n");
    ASSERT_TRUE(waitFor([&] { return !executor.holdUntilReleased && !server.requestUnderWay(); }));
    EXPECT_EQ(executor.abandoned, 1);
    EXPECT_GE(took, 0) << "the next script's request was never answered while the first one ran on";
    EXPECT_LT(took, 2000);
    EXPECT_EQ(refused.value("exit").toInt(), cli::kExitBusy);
    EXPECT_EQ(refused.value("command").toString(), "halt");
    EXPECT_EQ(refused.value("id").toInt(), 4);
    EXPECT_EQ(executor.executed, 1);
    ASSERT_TRUE(next);
    next->send("{\"request\":\"position\"}\n");
    EXPECT_EQ(next->reply().value("exit").toInt(), 0);
}

// A halt from the script whose request runs (another thread of the same script, say) is taken on the
// same connection at once: the request is stopped as Stop stops it, answered first, and the halt then
// with where the stage stopped. A second halt meanwhile is refused as busy, as any other line is.
TEST_F(ScriptServerTest, aHaltOnTheSameConnectionStopsTheRequestAndSaysWhere)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    Client client(path);
    ASSERT_TRUE(client.connected());
    executor.holdUntilAbandoned = true;
    executor.whileHeld = [&] {
        client.send("{\"request\":\"halt\",\"id\":2}\n{\"request\":\"halt\",\"id\":3}\n");
        // Without the halt taken, the request would be held for ever: let it go after a while.
        QTimer::singleShot(5000, executor.hold, &QEventLoop::quit);
    };
    client.send("{\"request\":\"move\",\"x\":500,\"y\":0,\"z\":0,\"id\":1}\n");
    QMap<int, QJsonObject> replies;
    QList<int> order;
    for (int n = 0; n < 3; ++n) {
        const QJsonObject reply = client.reply();
        order << reply.value("id").toInt();
        replies[reply.value("id").toInt()] = reply;
    }
    EXPECT_EQ(executor.abandoned, 1);
    EXPECT_EQ(executor.executed, 1) << "a halt during a request is not a request of its own";
    EXPECT_EQ(order, (QList<int>{3, 1, 2}));
    EXPECT_EQ(replies[3].value("exit").toInt(), cli::kExitBusy);
    EXPECT_EQ(replies[1].value("command").toString(), "move");
    const QJsonObject halt = replies[2];
    EXPECT_EQ(halt.value("command").toString(), "halt");
    EXPECT_EQ(halt.value("exit").toInt(), 0) << halt.value("error").toString().toStdString();
    EXPECT_EQ(halt.value("x").toInt(), 1);
    EXPECT_EQ(halt.value("y").toInt(), 2);
    EXPECT_EQ(halt.value("z").toInt(), 3);
    // The connection stays: the next request is served as ever.
    executor.holdUntilAbandoned = false;
    client.send("{\"request\":\"position\",\"id\":4}\n");
    EXPECT_EQ(client.reply().value("id").toInt(), 4);
    EXPECT_TRUE(server.clientConnected());
}

// Every line a window on the simulated controller writes says so: replies, refusals of a request and of
// a second script; and it listens under a name of its own.
TEST_F(ScriptServerTest, simulatedWindowSaysSoInEveryReply)
{
    EXPECT_NE(socketPath(folder.path, QStringLiteral("COM1"), true), path);
    ScriptServer server(executor);
    server.setSimulated(true);
    ASSERT_TRUE(listen(server));
    Client client(path);
    ASSERT_TRUE(client.connected());
    client.send("{\"request\":\"position\"}\nnot json\n");
    EXPECT_EQ(client.reply().value("simulated"), QJsonValue(true));
    EXPECT_EQ(client.reply().value("simulated"), QJsonValue(true));
    Client second(path);
    EXPECT_EQ(second.reply().value("simulated"), QJsonValue(true));

    ScriptServer real(executor);
    const QString realPath = socketPath(folder.path, QStringLiteral("COM2"));
    QString problem;
    ASSERT_TRUE(real.listen(realPath, &problem));
    Client plain(realPath);
    plain.send("{\"request\":\"position\"}\n");
    EXPECT_FALSE(plain.reply().contains("simulated"));
}

namespace {

// A child process that runs as another user (uid 12345) and either listens at `path` and answers every
// connection with a reply line of its choosing, or connects to `path` and reports (in its exit status)
// whether anything came back. A listening one makes its socket before it becomes the other user, so the
// socket file is this user's and only the kernel's word tells who answers. Only root can start one.
pid_t asAnotherUser(const QString& path, bool listens)
{
    const QByteArray native = QFile::encodeName(path);
    // A listener says when it listens: its socket's file is there from its bind, a moment before.
    int ready[2] = {-1, -1};
    if (listens && ::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        if (listens) {
            ::close(ready[1]);
            pollfd wait{ready[0], POLLIN, 0};
            char byte = 0;
            if (child < 0 || ::poll(&wait, 1, 10000) != 1 || ::read(ready[0], &byte, 1) != 1) {
                ::close(ready[0]);
                return child < 0 ? child : -child;  // never listened: the test fails on it
            }
            ::close(ready[0]);
        }
        return child;
    }
    // The window may close a stranger's connection before the request is written: a failed write, not
    // a signal that ends the child.
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
    if (listens && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        ::_exit(91);
    if (::setgid(12345) != 0 || ::setuid(12345) != 0)
        ::_exit(90);
    if (listens) {
        if (::listen(fd, 4) != 0)
            ::_exit(91);
        (void)!::write(ready[1], "L", 1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            const char reply[] = "{\"command\":\"move\",\"exit\":0,\"version\":1,\"x\":1,\"y\":2,\"z\":3}\n";
            (void)!::write(peer, reply, sizeof reply - 1);
        }
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        ::_exit(92);
    const char request[] = "{\"request\":\"position\"}\n";
    (void)!::write(fd, request, sizeof request - 1);
    char byte = 0;
    ::_exit(::read(fd, &byte, 1) > 0 ? 1 : 0);
}

}  // namespace

// The same refusal on both sides without a second account: this process is taken for another user, so
// that the kernel's word on the other end (this process, the real user) names a stranger. Runs for any
// developer, not only as root.
TEST_F(ScriptServerTest, aPeerOfAnotherUserIsRefusedOnBothSidesUnprivileged)
{
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    int strangers = 0;
    QObject::connect(&server, &ScriptServer::strangerRefused, [&] { ++strangers; });
    struct TakenAsAnotherUser {
        TakenAsAnotherUser() { takeAsUserForTests(::getuid() + 1); }
        ~TakenAsAnotherUser() { takeAsUserForTests(std::nullopt); }
    } stranger;
    Client client(path);
    ASSERT_TRUE(client.connected());
    client.send("{\"request\":\"move\",\"x\":1,\"y\":2,\"z\":3}\n");
    ASSERT_TRUE(waitFor([&] { return strangers == 1; }));
    EXPECT_TRUE(waitFor([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(executor.executed, 0);
    EXPECT_FALSE(client.received.contains("\"exit\""));
    // vorix-run's side: the window's socket answered by "another user" gets nothing, not even the request.
    const WindowAnswer answer =
        askWindow(QStringLiteral("COM1"), false, "{\"version\":1,\"request\":\"position\"}\n", nullptr, 5);
    EXPECT_EQ(answer.kind, WindowAnswer::Kind::Failed);
    EXPECT_TRUE(answer.error.contains("another user")) << answer.error.toStdString();
    EXPECT_EQ(executor.executed, 0);
}

// A window that drove COM1 and now drives COM2 leaves the new name beside the sockets: a script for
// COM1 finds it there, and a pointer that leads to no window (it ended) or back to itself is no lead.
TEST_F(ScriptServerTest, aPointerLeadsAScriptToTheWindowsNewPort)
{
    ScriptServer server(executor);
    QString problem;
    ASSERT_TRUE(server.listen(socketPath(folder.path, QStringLiteral("COM2")), &problem))
        << problem.toStdString();
    const QString pointer = movedPointerPath(folder.path, QStringLiteral("COM1"));
    EXPECT_EQ(QFileInfo(pointer).fileName(), QString("COM1.moved"));
    EXPECT_EQ(movedWindowPort(QStringLiteral("COM1"), false), std::nullopt);
    test::writeFile(pointer, "COM2\n");
    EXPECT_EQ(movedWindowPort(QStringLiteral("COM1"), false), std::optional<QString>("COM2"));
    // Only to a window of the same kind: a script for the real stage never reaches a simulated one.
    EXPECT_EQ(movedWindowPort(QStringLiteral("COM1"), true), std::nullopt);
    for (const QByteArray& bad :
         {QByteArray("COM1\n"), QByteArray("COM3\n"), QByteArray("../x\n"), QByteArray()}) {
        test::writeFile(pointer, bad);
        EXPECT_EQ(movedWindowPort(QStringLiteral("COM1"), false), std::nullopt) << bad.toStdString();
    }
}

// The kernel's word on who is at the other end is checked on both sides: a window answers no other
// user, and vorix-run sends nothing to (and believes nothing from) another user's socket.
TEST_F(ScriptServerTest, anotherUsersEndOfTheSocketIsRefusedOnBothSides)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs a process of another user, which only root can start";
    // The folder's mode alone would keep the other user out: opened here, the peer check is what stays.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path).constData(), 0777), 0);
    ScriptServer server(executor);
    ASSERT_TRUE(listen(server));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    int strangers = 0;
    QObject::connect(&server, &ScriptServer::strangerRefused, [&] { ++strangers; });
    const pid_t client = asAnotherUser(path, false);
    int status = -1;
    bool ended = false;
    ASSERT_TRUE(waitFor([&] { return ended = ended || ::waitpid(client, &status, WNOHANG) == client; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection was answered";
    EXPECT_EQ(strangers, 1);
    EXPECT_EQ(executor.executed, 0);

    // Another user's program answering at a socket of the user's own, in the user's private folder, where
    // vorix-run looks.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QString theirs = socketPath(folder.path, QStringLiteral("COM5"));
    const pid_t listener = asAnotherUser(theirs, true);
    if (listener < -1) {
        ::kill(-listener, SIGKILL);
        ::waitpid(-listener, nullptr, 0);
    }
    ASSERT_GT(listener, 0) << "the other user's program never listened";
    const WindowAnswer answer =
        askWindow(QStringLiteral("COM5"), false,
                  "{\"version\":1,\"request\":\"move\",\"x\":1,\"y\":2,\"z\":3}\n", nullptr, 5);
    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
    EXPECT_EQ(answer.kind, WindowAnswer::Kind::Failed);
    EXPECT_NE(answer.exit, 0);
    EXPECT_TRUE(answer.error.contains("another user")) << answer.error.toStdString();
}
