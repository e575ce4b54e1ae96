// The window and a script as a lab has them: `vorix --simulate` running, and vorix-run and a raw
// socket client in other processes sending it requests.
#include "TestFiles.h"
#include "request/ExitStatus.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

struct Run {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

}  // namespace

class TwoProcessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void vorixRunGoesThroughTheWindow();
    void rawClientAndVorixRunTakeTurnsNeverTogether();
    void directOpensThePortItself();
    void requestCutShortTellsWhereTheStageStopped();
    void runsTransfersAndProgramsGoThroughTheWindow();
    void onlySimulateReachesASimulatedWindowAndItsRepliesSaySo();
    void filesThatAreNotRegularAreCopiedByVorixRun();
    void anEndlessStreamIsRefusedNotReadForEver();
    void transferCutShortIsToldItGoesOnInTheWindow();
    void folderProblemIsNamed();

private:
    // vorix-run with --simulate, which reaches the simulated window (`plain`: as given).
    Run vorixRun(const QStringList& arguments, const QByteArray& input = {}, bool plain = false,
                 const QProcessEnvironment& env = {}, const QString& inputFile = {});
    QProcessEnvironment environment() const;

    QTemporaryDir work;
    QTemporaryDir runtime;
    QProcess window;
    QString socket;
};

QProcessEnvironment TwoProcessTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void TwoProcessTest::initTestCase()
{
    QVERIFY(work.isValid() && runtime.isValid());
    vorix::test::writeFile(QDir(work.path()).filePath("Vorix.ini"),
                           "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1\r\n");
    // The window's own standard input is a regular file too: a name that means "standard input" must
    // never reach the window, where it would be this file.
    vorix::test::writeFile(QDir(work.path()).filePath("window-input.dat"), "Move, 7777, 0, 0\r\n");
    window.setStandardInputFile(QDir(work.path()).filePath("window-input.dat"));
    window.setWorkingDirectory(work.path());
    window.setProcessEnvironment(environment());
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(VORIX), {"--simulate", "--speed-factor", "50"});
    QVERIFY(window.waitForStarted());
    socket = QDir(runtime.path()).filePath("vorix/COM1.simulated.socket");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);
}

void TwoProcessTest::cleanupTestCase()
{
    if (window.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
        if (!window.waitForFinished(30000))
            window.kill();
    }
}

Run TwoProcessTest::vorixRun(const QStringList& arguments, const QByteArray& input, bool plain,
                             const QProcessEnvironment& env, const QString& inputFile)
{
    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProcessEnvironment(env.isEmpty() ? environment() : env);
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    process.start(QStringLiteral(VORIX_RUN), plain ? arguments : QStringList{"--simulate"} + arguments);
    if (inputFile.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TwoProcessTest::vorixRunGoesThroughTheWindow()
{
    Run moved = vorixRun({"move", "300", "-200", "100"});
    QCOMPARE(moved.exit, 0);
    QCOMPARE(moved.out, QByteArray("300 -200 100\n"));
    QCOMPARE(moved.err, QByteArray("vorix-run: answered by a window on the simulated controller\n"));

    const Run position = vorixRun({"--json", "position"});
    QCOMPARE(position.exit, 0);
    const QJsonObject object = QJsonDocument::fromJson(position.out).object();
    QCOMPARE(object, (QJsonObject{{"version", 1},
                                  {"command", "position"},
                                  {"exit", 0},
                                  {"x", 300},
                                  {"y", -200},
                                  {"z", 100},
                                  {"simulated", true}}));

    const Run status = vorixRun({"status"});
    QCOMPARE(status.exit, 0);
    QVERIFY(status.out.startsWith("Status, "));

    // Refused by the same rules as on the command line, and told the same way.
    const Run refused = vorixRun({"--json", "goto", "7"});
    QCOMPARE(refused.exit, int(vorix::cli::kExitUsage));
}

void TwoProcessTest::rawClientAndVorixRunTakeTurnsNeverTogether()
{
    QLocalSocket client;
    client.connectToServer(socket);
    QVERIFY(client.waitForConnected(10000));
    client.write("{\"version\":1,\"request\":\"step\",\"axis\":\"x\",\"delta\":50,\"id\":\"s1\"}\n");
    QVERIFY(client.waitForReadyRead(30000));
    QByteArray line = client.readLine();
    const QJsonObject stepped = QJsonDocument::fromJson(line).object();
    QCOMPARE(stepped.value("id").toString(), "s1");
    QCOMPARE(stepped.value("exit").toInt(), 0);
    QCOMPARE(stepped.value("command").toString(), "step");

    // While the script is connected, vorix-run is refused: busy, nothing done.
    const Run busy = vorixRun({"--json", "move", "0", "0", "0"});
    QVERIFY2(busy.exit == vorix::cli::kExitBusy, busy.out + busy.err);
    QVERIFY(QJsonDocument::fromJson(busy.out).object().value("error").toString().contains("another script"));

    client.write("{\"request\":\"position\"}\n");
    QVERIFY(client.waitForReadyRead(30000));
    line = client.readLine();
    QCOMPARE(QJsonDocument::fromJson(line).object().value("x").toInt(), stepped.value("x").toInt());
    client.disconnectFromServer();
    if (client.state() != QLocalSocket::UnconnectedState)
        QVERIFY(client.waitForDisconnected(10000));

    QTRY_COMPARE_WITH_TIMEOUT(vorixRun({"position"}).exit, 0, 30000);
}

void TwoProcessTest::directOpensThePortItself()
{
    // --direct never asks the window: the configured port (COM1, which leads to no controller here:
    // the window's simulated one is on a pseudo-terminal of its own) is opened, and that fails as it
    // would with no window at all.
    const Run direct = vorixRun({"--direct", "--json", "position"}, {}, true);
    QVERIFY2(direct.exit == vorix::cli::kExitPort || direct.exit == vorix::cli::kExitSilent, direct.out);
    QVERIFY(QJsonDocument::fromJson(direct.out).object().value("error").toString().contains("COM1"));
}

// A move through the window that --timeout cuts short: the window stops the stage, and vorix-run prints
// where it stopped, as it does on its own, the same position the window then reports.
void TwoProcessTest::requestCutShortTellsWhereTheStageStopped()
{
    QCOMPARE(vorixRun({"move", "0", "0", "0"}).exit, 0);
    const Run cut = vorixRun({"--timeout", "0.05", "move", "12000", "0", "0"});
    QCOMPARE(cut.exit, int(vorix::cli::kExitSilent));
    QVERIFY2(cut.err.contains("so it was made to stop the stage"), cut.err);
    const QList<QByteArray> stopped = cut.out.trimmed().split(' ');
    QCOMPARE(stopped.size(), 3);
    const Run after = vorixRun({"position"});
    QCOMPARE(after.exit, 0);
    QCOMPARE(cut.out, after.out);
    const Run json = vorixRun({"--json", "--timeout", "0.05", "move", "0", "0", "0"});
    const QJsonObject reply = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(reply.value("exit").toInt(), int(vorix::cli::kExitSilent));
    QVERIFY2(reply.contains("x") && reply.contains("y") && reply.contains("z"), json.out);
    QCOMPARE(QByteArray::number(reply.value("x").toInt()) + ' ' +
                 QByteArray::number(reply.value("y").toInt()) + ' ' +
                 QByteArray::number(reply.value("z").toInt()) + '\n',
             vorixRun({"position"}).out);
}

void TwoProcessTest::runsTransfersAndProgramsGoThroughTheWindow()
{
    // Files named relative to vorix-run's working folder, which the window does not share.
    QDir(work.path()).mkdir("lists");
    vorix::test::writeFile(QDir(work.path()).filePath("lists/two.dat"),
                           "Move, 10, 0, 0\r\nMove, 20, 5, 0\r\n");
    vorix::test::writeFile(QDir(work.path()).filePath("lists/pause.dat"),
                           "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");

    const Run ran = vorixRun({"run", "lists/two.dat", "--loop", "2"});
    QCOMPARE(ran.exit, 0);
    QCOMPARE(ran.out, QByteArray("20 5 0\n"));
    const Run json = vorixRun({"--json", "run", "lists/two.dat"});
    QCOMPARE(QJsonDocument::fromJson(json.out).object(), (QJsonObject{{"version", 1},
                                                                      {"command", "run"},
                                                                      {"exit", 0},
                                                                      {"lines", 2},
                                                                      {"passes", 1},
                                                                      {"x", 20},
                                                                      {"y", 5},
                                                                      {"z", 0},
                                                                      {"simulated", true}}));
    // Standard input, copied for the window.
    const Run piped = vorixRun({"run", "-"}, "Move, 7, 0, 0\r\n");
    QCOMPARE(piped.exit, 0);
    QCOMPARE(piped.out, QByteArray("7 0 0\n"));
    // A Pause with nobody to ask halts the run, as without a terminal.
    QCOMPARE(vorixRun({"run", "lists/pause.dat"}).exit, int(vorix::cli::kExitHalted));
    QCOMPARE(vorixRun({"run", "lists/pause.dat", "--on-pause", "continue"}).out, QByteArray("2 0 0\n"));
    QCOMPARE(vorixRun({"run", "lists/none.dat"}).exit, int(vorix::cli::kExitFile));

    QCOMPARE(vorixRun({"download", "4", "lists/two.dat"}).exit, 0);
    const Run uploaded = vorixRun({"--json", "upload", "4", "lists/copy.dat"});
    QCOMPARE(uploaded.exit, 0);
    QCOMPARE(QJsonDocument::fromJson(uploaded.out).object().value("file").toString(),
             QDir(work.path()).filePath("lists/copy.dat"));
    QVERIFY(vorix::test::readFile(QDir(work.path()).filePath("lists/copy.dat")).contains("20, 5, 0"));
    QCOMPARE(vorixRun({"move", "0", "0", "0"}).exit, 0);
    const Run executed = vorixRun({"execute", "4"});
    QCOMPARE(executed.exit, 0);
    QCOMPARE(executed.out, QByteArray("20 5 0\n"));
    QCOMPARE(vorixRun({"execute", "9"}).exit, int(vorix::cli::kExitEmptySlot));
}

// A script meant for the real stage never gets its answer from the simulator: without --simulate,
// vorix-run opens the configured port itself (which leads nowhere here), and says nothing was moved.
void TwoProcessTest::onlySimulateReachesASimulatedWindowAndItsRepliesSaySo()
{
    QCOMPARE(vorixRun({"move", "40", "0", "0"}).exit, 0);
    const Run plain = vorixRun({"--json", "move", "100", "200", "-50"}, {}, true);
    QVERIFY2(plain.exit == vorix::cli::kExitPort || plain.exit == vorix::cli::kExitSilent,
             plain.out + plain.err);
    QVERIFY(!QJsonDocument::fromJson(plain.out).object().contains("simulated"));
    QCOMPARE(vorixRun({"position"}).out, QByteArray("40 0 0\n"));
    const Run json = vorixRun({"--json", "status"});
    QCOMPARE(QJsonDocument::fromJson(json.out).object().value("simulated"), QJsonValue(true));
}

// What vorix-run reads or writes that is not a regular file (its standard input, a pipe, its standard
// output) is its own to copy: the window is handed a private regular file.
void TwoProcessTest::filesThatAreNotRegularAreCopiedByVorixRun()
{
    const Run fromStdin = vorixRun({"run", "/dev/stdin"}, "Move, 9, 0, 0\r\n");
    QCOMPARE(fromStdin.exit, 0);
    QCOMPARE(fromStdin.out, QByteArray("9 0 0\n"));
    const QString fifo = QDir(work.path()).filePath("list.fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess writer;
    writer.start("sh", {"-c", "printf 'Move, 11, 0, 0\\r\\n' > \"$0\"", fifo});
    const Run fromPipe = vorixRun({"run", fifo});
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(fromPipe.exit, 0);
    QCOMPARE(fromPipe.out, QByteArray("11 0 0\n"));
    QCOMPARE(vorixRun({"download", "6", "/dev/stdin"}, "Move, 1, 2, 3\r\n").exit, 0);
    const Run toStdout = vorixRun({"upload", "6", "/dev/stdout"});
    QCOMPARE(toStdout.exit, 0);
    QVERIFY2(toStdout.out.contains("1, 2, 3"), toStdout.out);

    // vorix-run's standard input a regular file, as with "< scan.dat": /dev/stdin, /dev/fd/0 and
    // /proc/self/fd/0 all lead to it here, and to the window's own input there. What vorix-run reads is
    // what runs.
    const QString scan = QDir(work.path()).filePath("scan.dat");
    vorix::test::writeFile(scan, "Move, 12, 0, 0\r\n");
    for (const QString& name :
         {QStringLiteral("/dev/stdin"), QStringLiteral("/dev/fd/0"), QStringLiteral("/proc/self/fd/0")}) {
        const Run fromFile = vorixRun({"run", name}, {}, false, {}, scan);
        QVERIFY2(fromFile.exit == 0 && fromFile.out == "12 0 0\n",
                 qPrintable(name + ": " + fromFile.err + fromFile.out));
        QVERIFY2(!fromFile.out.contains("7777"), fromFile.out);
    }
    // A regular file through a link goes to the window by its own path.
    const QString link = QDir(work.path()).filePath("scan-link.dat");
    QVERIFY(QFile::link(scan, link));
    const Run linked = vorixRun({"--json", "run", link});
    QCOMPARE(linked.exit, 0);
    QCOMPARE(QJsonDocument::fromJson(linked.out).object().value("x").toInt(), 12);
}

// A stream without end is no command list: vorix-run stops copying it at its bound, says so and sends
// nothing, through the window and on its own.
void TwoProcessTest::anEndlessStreamIsRefusedNotReadForEver()
{
    const Run before = vorixRun({"position"});
    QCOMPARE(before.exit, 0);
    for (const QStringList& arguments :
         {QStringList{"run", "/dev/zero"}, QStringList{"download", "4", "/dev/zero"},
          QStringList{"--direct", "run", "/dev/zero"}}) {
        const Run endless = vorixRun(arguments);
        const QByteArray what = arguments.join(' ').toUtf8();
        QVERIFY2(endless.exit == int(vorix::cli::kExitFile), what + ": " + endless.err);
        QVERIFY2(endless.err.contains("holds more than 64 MiB, more than any command list or program"),
                 what + ": " + endless.err);
    }
    // Nothing moved in the window.
    QCOMPARE(vorixRun({"position"}).out, before.out);
}

// Ctrl+C during a download through the window: the window carries the transfer on to its end (the controller
// would otherwise wait for the rest), and vorix-run says so rather than that the stage was stopped.
void TwoProcessTest::transferCutShortIsToldItGoesOnInTheWindow()
{
    QByteArray list;
    for (int step = 0; step < 100; ++step)
        list += "Move, " + QByteArray::number(step) + ", 0, 0\r\n";
    const QString path = QDir(work.path()).filePath("long.dat");
    vorix::test::writeFile(path, list);
    QProcess cut;
    cut.setWorkingDirectory(work.path());
    cut.setProcessEnvironment(environment());
    cut.start(QStringLiteral(VORIX_RUN), {"--simulate", "download", "5", path});
    QVERIFY(cut.waitForStarted());
    // Well inside the transfer: 100 steps take seconds.
    QTest::qWait(700);
    // Only to a child that still runs: kill(0, ...) would interrupt the whole test run.
    QVERIFY2(cut.state() == QProcess::Running && cut.processId() > 0, cut.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(cut.processId()), SIGINT);
    QVERIFY2(cut.waitForFinished(30000), "vorix-run did not end after Ctrl+C");
    const QByteArray err = cut.readAllStandardError();
    QCOMPARE(cut.exitCode(), int(vorix::cli::kExitInterrupted));
    QVERIFY2(err.contains("carries the transfer on to its end"), err);
    QVERIFY2(!err.contains("stopped the stage"), err);
    // The download ends in the window, which then answers again.
    QTRY_COMPARE_WITH_TIMEOUT(vorixRun({"position"}).exit, 0, 60000);
}

// A folder that vorix-run cannot trust is named, not passed over in silence.
void TwoProcessTest::folderProblemIsNamed()
{
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkdir("vorix"));
    QVERIFY(::chmod(QFile::encodeName(elsewhere.path() + "/vorix").constData(), 0777) == 0);
    QProcessEnvironment env = environment();
    env.insert("XDG_RUNTIME_DIR", elsewhere.path());
    const Run run = vorixRun({"position"}, {}, true, env);
    QVERIFY2(run.err.contains("can be entered by other users"), run.err);
}

QTEST_GUILESS_MAIN(TwoProcessTest)
#include "TwoProcessTest.moc"
