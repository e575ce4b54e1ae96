// vorix-run as a script runs it, against the simulated controller: the bytes of each subcommand next to
// the bytes the window sends for the same input, what it prints, Ctrl+C during a move, and the exit
// status of each failure.
#include "CliProcess.h"
#include "StageFixture.h"
#include "cli/ExitStatus.h"
#include "link/Protocol.h"
#include "res/Resources.h"
#include "setup/CVelocityDlg.h"
#include "stage/ControlsBar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <chrono>

using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;
using namespace std::chrono_literals;

namespace {

QByteArray settingsLine(const char* port, int velocity, int resolution,
                        const char* lineSettings = "9600,N,8,1")
{
    return QStringLiteral("%1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 %2 %3 250 %4")
        .arg(QLatin1String(port))
        .arg(velocity)
        .arg(resolution)
        .arg(QLatin1String(lineSettings))
        .toLatin1();
}

// What the window does for the same input as the command line.
enum class WindowAction { UpdateCoordinates, MoveButton, VelocityDialog };

// The halt's 'e' CR goes out just before a full purge. Until a write waits for its bytes to leave
// the line, that purge can drop them, even on a pseudo-terminal; everything else must be exact.
bool sameAsSentWithHalt(const QByteArray& wire, const QByteArray& expected)
{
    const QByteArray continueThenInterrupt = hexBytes("65 0D 03 0D");
    QByteArray dropped = expected;
    dropped.replace(continueThenInterrupt, hexBytes("03 0D"));
    return wire == expected || wire == dropped;
}

// Sleeps until what the controller received ends with `tail` (at most 10 s).
bool waitForWireEnding(const sim::SimulatedController& device, const QByteArray& tail)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const QByteArray wire = bytesOf(device.receivedBytes());
        if (wire.endsWith(tail))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms || !device.waitForReceived(static_cast<size_t>(wire.size()) + 1, left))
            return false;
    }
}

bool isOneLine(const QByteArray& text)
{
    return text.endsWith('\n') && text.count('\n') == 1;
}

}  // namespace

Q_DECLARE_METATYPE(WindowAction)

class RunnerTest : public QObject {
    Q_OBJECT
private slots:
    void subcommandSendsWhatTheWindowSends_data();
    void subcommandSendsWhatTheWindowSends();
    void positionPrintsMicrometres_data();
    void positionPrintsMicrometres();
    void statusPrintsTheNineteenValues();
    void interruptDuringAMoveHaltsTheStageAndExits130_data();
    void interruptDuringAMoveHaltsTheStageAndExits130();
    void secondInterruptEndsAtOnce();
    void failuresEndWithTheirOwnStatus_data();
    void failuresEndWithTheirOwnStatus();
    void lineGoneDuringAMoveEndsWithItsStatus();
    void settingsFileIsReadAndNeverWritten();
    void simulateRunsOnItsOwnController();
    void traceRecordsEveryByte();
    void programLoadsNoWidgetLibrary();
};

void RunnerTest::subcommandSendsWhatTheWindowSends_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<WindowAction>("action");
    QTest::addColumn<QStringList>("typed");  // into the window's edits
    QTest::addColumn<QByteArray>("expected");

    const QByteArray low = settingsLine("COM1", 1000, kResolutionLow);
    const QByteArray high = settingsLine("COM1", 1000, kResolutionHigh);
    QTest::newRow("position") << QStringList{"position"} << low << WindowAction::UpdateCoordinates
                              << QStringList{} << hexBytes("63 0D");
    QTest::newRow("move") << QStringList{"move", "100", "-50", "0"} << low << WindowAction::MoveButton
                          << QStringList{"100", "-50", "0"}
                          << hexBytes("6D C4 09 00 00 1E FB FF FF 00 00 00 00 0D 63 0D 63 0D");
    QTest::newRow("move to the ends of travel")
        << QStringList{"move", "-12700", "12700", "1"} << low << WindowAction::MoveButton
        << QStringList{"-12700", "12700", "1"}
        << hexBytes("6D C4 27 FB FF 3C D8 04 00 19 00 00 00 0D 63 0D 63 0D");
    QTest::newRow("velocity, low resolution")
        << QStringList{"velocity", "2500"} << low << WindowAction::VelocityDialog << QStringList{"2500"}
        << hexBytes("56 C4 09 0D");
    QTest::newRow("velocity, high resolution")
        << QStringList{"velocity", "1310", "--high"} << high << WindowAction::VelocityDialog
        << QStringList{"1310"} << hexBytes("56 1E 85 0D");
}

void RunnerTest::subcommandSendsWhatTheWindowSends()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(WindowAction, action);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, expected);

    StageFixture fx;
    fx.writeSettings(settings);
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    switch (action) {
        case WindowAction::UpdateCoordinates:
            frame->RunCommand(res::ID_UPDATE_COORDINATES);
            break;
        case WindowAction::MoveButton:
            frame->controlsBar()->edit(1001)->setText(typed[0]);
            frame->controlsBar()->edit(1003)->setText(typed[1]);
            frame->controlsBar()->edit(1004)->setText(typed[2]);
            frame->controlsBar()->button(1000)->click();
            break;
        case WindowAction::VelocityDialog: {
            CVelocityDlg dialog(*frame, fx.prompter);
            dialog.velocityEdit()->setText(typed[0]);
            dialog.accept();
            break;
        }
    }
    const QByteArray window = fx.wire();
    fx.frame.reset();
    fx.device.setPosition({0, 0, 0});
    fx.device.clearReceived();

    const CliResult cli = runCli(fx.dir.path(), arguments, devicePath(fx.device));
    QCOMPARE(cli.exitCode, int(kExitOk));
    QCOMPARE(cli.err, QByteArray());
    QCOMPARE(window, expected);
    QCOMPARE(fx.wire(), window);
}

void RunnerTest::positionPrintsMicrometres_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    // 2512 microsteps are 100.48 um: the nearest whole micrometre, as the window shows it.
    QTest::newRow("text") << QStringList{"position"} << QByteArray("100 -50 1\n");
    QTest::newRow("json") << QStringList{"position", "--json"}
                          << QByteArray("{\"x\": 100, \"y\": -50, \"z\": 1}\n");
    QTest::newRow("move prints where it ended") << QStringList{"move", "100", "-50", "1", "--json"}
                                                << QByteArray("{\"x\": 100, \"y\": -50, \"z\": 1}\n");
}

void RunnerTest::positionPrintsMicrometres()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setPosition({2512, -1250, 25});
    const CliResult cli = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(cli.exitCode, int(kExitOk));
    QCOMPARE(cli.out, printed);
    if (arguments.contains("--json")) {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(cli.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json.object().value("x").toInt(), 100);
        QCOMPARE(json.object().value("y").toInt(), -50);
        QCOMPARE(json.object().value("z").toInt(), 1);
    }
}

void RunnerTest::statusPrintsTheNineteenValues()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setPosition({2500, -1250, 25});

    const CliResult text = runCli(dir.path(), {"status"}, devicePath(device));
    QCOMPARE(text.exitCode, int(kExitOk));
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("73 0D"));
    QVERIFY(text.out.startsWith("Status, "));
    QVERIFY(isOneLine(text.out));
    const QList<QByteArray> values = text.out.mid(8).trimmed().split(',');
    QCOMPARE(values.size(), 19);

    const CliResult json = runCli(dir.path(), {"status", "--json"}, devicePath(device));
    QCOMPARE(json.exitCode, int(kExitOk));
    QVERIFY(isOneLine(json.out));
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(json.out, &error).object().value("status").toArray();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(array.size(), 19);
    for (int i = 0; i < 19; ++i)
        QCOMPARE(array[i].toInt(), values[i].toInt());
    // Record order: velocity, then X, Y, Z in whole micrometres (the simulated controller's layout).
    QCOMPARE(array[4].toInt(), 1000);
    QCOMPARE(array[5].toInt(), 100);
    QCOMPARE(array[6].toInt(), -50);
    QCOMPARE(array[7].toInt(), 1);
}

void RunnerTest::interruptDuringAMoveHaltsTheStageAndExits130_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void RunnerTest::interruptDuringAMoveHaltsTheStageAndExits130()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    // The stored velocity comes from the settings file: 2000 um/s.
    writeFile(dir.filePath("Vorix.ini"), settingsLine("COM1", 2000, kResolutionHigh));
    sim::SimulatedController device({1.0, false, 0});  // real time: 10 mm at 1000 um/s take 10 s
    QVERIFY(device.start());

    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(14, 10s));
    QVERIFY(device.moving());
    cli.signal(signal);
    const CliResult result = cli.finish();

    QCOMPARE(result.exitCode, int(kExitInterrupted));
    QVERIFY(!result.crashed);
    const QByteArray halt = hexBytes("56 01 00 0D  65 0D  03 0D");
    const QByteArray readBack = hexBytes("63 0D 63 0D");
    const QByteArray storedVelocity = hexBytes("56 D0 07 0D");  // without the resolution bit, as the window
    const QByteArray expected = protocol::move({250000, 0, 0}) + halt + readBack + storedVelocity;
    QVERIFY2(sameAsSentWithHalt(bytesOf(device.receivedBytes()), expected),
             bytesOf(device.receivedBytes()).toHex(' ').constData());
    QVERIFY(!device.moving());
    // It prints where the stage stopped.
    const QList<QByteArray> position = result.out.trimmed().split(' ');
    QCOMPARE(position.size(), 3);
    QVERIFY(position[0].toInt() > 0 && position[0].toInt() < 10000);
}

void RunnerTest::secondInterruptEndsAtOnce()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(14, 10s));
    // From here the controller answers nothing, so the position request after the halt would wait
    // 6 to 7 s and end as a silent controller; the second Ctrl+C does not wait for that.
    device.setFault({sim::FaultMode::Silent});
    cli.signal(SIGINT);
    QVERIFY(waitForWireEnding(device, hexBytes("63 0D")));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    QVERIFY(sameAsSentWithHalt(bytesOf(device.receivedBytes()).mid(14),
                               hexBytes("56 01 00 0D 65 0D 03 0D 63 0D")));
}

void RunnerTest::failuresEndWithTheirOwnStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    const QByteArray plain = settingsLine("COM1", 1000, kResolutionLow);
    QTest::newRow("unknown subcommand") << QStringList{"jump"} << plain << false << int(kExitUsage)
                                        << QByteArray(
                                               "vorix-run: unknown subcommand \"jump\"\n"
                                               "Try 'vorix-run --help'.\n");
    QTest::newRow("bad port mapping")
        << QStringList{"position", "--port", "COM9"} << plain << false << int(kExitUsage)
        << QByteArray("vorix-run: --port takes COMn=DEVICE, not \"COM9\"\n");
    QTest::newRow("silent controller") << QStringList{"position"} << plain << true << int(kExitSilent)
                                       << QByteArray("vorix-run: the controller does not answer");
    QTest::newRow("silent controller during a status")
        << QStringList{"status"} << plain << true << int(kExitSilent)
        << QByteArray("vorix-run: the controller does not answer");
    QTest::newRow("line settings no port takes")
        << QStringList{"position"} << settingsLine("COM1", 1000, kResolutionLow, "9600,Q,8,1") << false
        << int(kExitPort) << QByteArray("vorix-run: the serial port COM1 (");
    QTest::newRow("trace file cannot be written")
        << QStringList{"position", "--trace", "/nonexistent-dir/trace.txt"} << plain << false
        << int(kExitFile)
        << QByteArray("vorix-run: cannot write the trace file /nonexistent-dir/trace.txt\n");
}

void RunnerTest::failuresEndWithTheirOwnStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(bool, silent);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    writeFile(dir.filePath("Vorix.ini"), settings);
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    if (silent)
        device.setFault({sim::FaultMode::Silent});
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(result.exitCode, status);
    QVERIFY(!result.crashed);
    QVERIFY2(result.err.startsWith(message), result.err.constData());
    QCOMPARE(result.out, QByteArray());
    if (status != kExitUsage)
        QVERIFY2(isOneLine(result.err), result.err.constData());
}

void RunnerTest::lineGoneDuringAMoveEndsWithItsStatus()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(14, 10s));
    device.closeLine();
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitLineGone));
    QVERIFY2(result.err.startsWith("vorix-run: the serial line to the controller is gone"),
             result.err.constData());
    QVERIFY(isOneLine(result.err));

    // A device that is not there at all is a port that cannot be opened.
    const CliResult missing = runCli(dir.path(), {"position"}, dir.filePath("no-such-tty"));
    QCOMPARE(missing.exitCode, int(kExitPort));
    QCOMPARE(
        missing.err,
        ("vorix-run: cannot open the serial port COM1 (" + dir.filePath("no-such-tty") + ")\n").toUtf8());
}

void RunnerTest::settingsFileIsReadAndNeverWritten()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());

    // The port comes from the file: COM2, sent to the simulated controller.
    const QByteArray stored = settingsLine("COM2", 2000, kResolutionLow, "19200,N,8,1");
    writeFile(dir.filePath("Vorix.ini"), stored);
    const QString toDevice = "COM2=" + devicePath(device);
    const CliResult fromFile = runCli(dir.path(), {"move", "1", "2", "3", "--port", toDevice});
    QCOMPARE(fromFile.exitCode, int(kExitOk));
    QCOMPARE(readFile(dir.filePath("Vorix.ini")), stored);

    // Without a file: COM1 and the defaults, and no file appears.
    QFile::remove(dir.filePath("Vorix.ini"));
    const CliResult without = runCli(dir.path(), {"position", "--port", "COM1=" + devicePath(device)});
    QCOMPARE(without.exitCode, int(kExitOk));
    QVERIFY(!QFile::exists(dir.filePath("Vorix.ini")));

    // A file naming no valid port: a warning, then the defaults.
    writeFile(dir.filePath("Vorix.ini"), "COM9 1 2 3");
    const CliResult invalid = runCli(dir.path(), {"position", "--port", "COM1=" + devicePath(device)});
    QCOMPARE(invalid.exitCode, int(kExitOk));
    QCOMPARE(invalid.err,
             QByteArray("vorix-run: Vorix.ini names no port COM1..COM4; using COM1 at 9600,N,8,1\n"));
    QCOMPARE(readFile(dir.filePath("Vorix.ini")), QByteArray("COM9 1 2 3"));
}

void RunnerTest::simulateRunsOnItsOwnController()
{
    QTemporaryDir dir;
    const CliResult result =
        runCli(dir.path(), {"--simulate", "--speed-factor", "1000", "move", "10", "-20", "30"});
    QCOMPARE(result.exitCode, int(kExitOk));
    QCOMPARE(result.out, QByteArray("10 -20 30\n"));
    QCOMPARE(result.err, QByteArray());
}

void RunnerTest::traceRecordsEveryByte()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    const CliResult result = runCli(dir.path(), {"position", "--trace", "trace.txt"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitOk));
    const QByteArray trace = readFile(dir.filePath("trace.txt"));
    QVERIFY2(trace.contains(" > 63 0D\n"), trace.constData());
    QVERIFY2(trace.contains(" < "), trace.constData());
}

void RunnerTest::programLoadsNoWidgetLibrary()
{
    const QString readelf = QStandardPaths::findExecutable("readelf");
    if (readelf.isEmpty())
        QSKIP("readelf is not installed");
    QProcess elf;
    elf.start(readelf, {"-d", VORIX_RUN});
    QVERIFY(elf.waitForFinished());
    const QByteArray needed = elf.readAllStandardOutput();
    QVERIFY(needed.contains("libQt6Core"));
    QVERIFY(needed.contains("libQt6SerialPort"));
    QVERIFY2(!needed.contains("libQt6Widgets"), needed.constData());
    QVERIFY2(!needed.contains("libQt6Gui"), needed.constData());
}

QTEST_MAIN(RunnerTest)
#include "RunnerTest.moc"
