// vorix-run as a script runs it, against the simulated controller: the bytes of each subcommand next to
// the bytes the window sends for the same input, what it prints, Ctrl+C during a move, and the exit
// status of each failure.
#include "CliProcess.h"
#include "StageFixture.h"
#include "cli/ExitStatus.h"
#include "ctrlprog/CDownloadDlg.h"
#include "ctrlprog/CProgramNumberDlg.h"
#include "ctrlprog/CUploadDlg.h"
#include "hostprog/CCaptureDlg.h"
#include "hostprog/CHostProgramsDlg.h"
#include "link/Protocol.h"
#include "res/Resources.h"
#include "setup/CVelocityDlg.h"
#include "stage/ControlsBar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
enum class WindowAction {
    UpdateCoordinates,
    MoveButton,
    VelocityDialog,
    CaptureParameters,
    ExecuteHostProgramOnce,
    DownloadDialog,
    UploadDialog
};

const QByteArray kFiveLines = "Low, 500\r\nMove, 10, -20, 30\r\nPause \r\nHigh, 200\r\nMove, 0, 0, 1\r\n";
const std::vector<sim::StoredStep> kFiveLineProgram = {
    {500, 250, -500, 750}, {0, 0, 0, 0}, {0x8000 + 200, 0, 0, 25}};

QPushButton* buttonOf(QWidget* window, int id)
{
    return window->findChild<QPushButton*>(QString::number(id));
}

// Answers the window's slot prompt with `slot` and OK once it is up.
void answerSlotPrompt(StageFixture& fx, int slot)
{
    fx.modals.expect([slot](QWidget* modal) {
        auto* prompt = qobject_cast<CProgramDestDlg*>(modal);
        QVERIFY(prompt);
        prompt->edit()->setText(QString::number(slot));
        prompt->findChild<QPushButton*>("1")->click();
    });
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
    void executeRunsTheStoredProgramAndLeavesInAbsoluteMode();
    void downloadThenUploadGivesTheSameSteps();
    void pauseWithoutATerminalHaltsTheRun();
    void interruptDuringARunHaltsItAndExits130();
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
    void uploadTellsOfSkippedBytesOnStandardError_data();
    void uploadTellsOfSkippedBytesOnStandardError();
};

void RunnerTest::subcommandSendsWhatTheWindowSends_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<WindowAction>("action");
    QTest::addColumn<QStringList>("typed");  // into the window's edits
    QTest::addColumn<QByteArray>("file");    // list.dat in the working directory, when not empty
    QTest::addColumn<QByteArray>("expected");

    const QByteArray low = settingsLine("COM1", 1000, kResolutionLow);
    const QByteArray high = settingsLine("COM1", 1000, kResolutionHigh);
    QTest::newRow("position") << QStringList{"position"} << low << WindowAction::UpdateCoordinates
                              << QStringList{} << QByteArray() << hexBytes("63 0D");
    QTest::newRow("move") << QStringList{"move", "100", "-50", "0"} << low << WindowAction::MoveButton
                          << QStringList{"100", "-50", "0"} << QByteArray()
                          << hexBytes("6D C4 09 00 00 1E FB FF FF 00 00 00 00 0D 63 0D 63 0D");
    QTest::newRow("move to the ends of travel")
        << QStringList{"move", "-12700", "12700", "1"} << low << WindowAction::MoveButton
        << QStringList{"-12700", "12700", "1"} << QByteArray()
        << hexBytes("6D C4 27 FB FF 3C D8 04 00 19 00 00 00 0D 63 0D 63 0D");
    QTest::newRow("velocity, low resolution")
        << QStringList{"velocity", "2500"} << low << WindowAction::VelocityDialog << QStringList{"2500"}
        << QByteArray() << hexBytes("56 C4 09 0D");
    QTest::newRow("velocity, high resolution")
        << QStringList{"velocity", "1310", "--high"} << high << WindowAction::VelocityDialog
        << QStringList{"1310"} << QByteArray() << hexBytes("56 1E 85 0D");
    QTest::newRow("status") << QStringList{"status"} << low << WindowAction::CaptureParameters
                            << QStringList{} << QByteArray() << hexBytes("73 0D");
    // The Pause is answered Yes in the window and by --on-pause continue; the stored velocity ends it.
    QTest::newRow("run") << QStringList{"run", "list.dat", "--on-pause", "continue"} << low
                         << WindowAction::ExecuteHostProgramOnce << QStringList{} << kFiveLines
                         << hexBytes(
                                "56 F4 01 0D  6D FA 00 00 00 0C FE FF FF EE 02 00 00 0D  63 0D 63 0D  65 0D"
                                "56 C8 80 0D  6D 00 00 00 00 00 00 00 00 19 00 00 00 0D  63 0D 63 0D"
                                "56 E8 03 0D");
    QTest::newRow("download") << QStringList{"download", "4", "list.dat"} << low
                              << WindowAction::DownloadDialog << QStringList{"4"} << kFiveLines
                              << hexBytes(
                                     "64 04 00 03 00 0D  F4 01 FA 00 00 00 0C FE FF FF EE 02 00 00"
                                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                     "C8 80 00 00 00 00 00 00 00 00 19 00 00 00  6E 0D");
    // A Move before any speed line carries the stored setting: 1000 um/s at high resolution.
    QTest::newRow("download, stored setting")
        << QStringList{"download", "1", "list.dat"} << high << WindowAction::DownloadDialog
        << QStringList{"1"} << QByteArray("Move, 0, 0, 1\r\n")
        << hexBytes("64 01 00 01 00 0D  E8 83 00 00 00 00 00 00 00 00 19 00 00 00  6E 0D");
    QTest::newRow("upload") << QStringList{"upload", "10", "up.dat"} << low << WindowAction::UploadDialog
                            << QStringList{"10"} << QByteArray() << hexBytes("75 0A 00 0D");
}

void RunnerTest::subcommandSendsWhatTheWindowSends()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(WindowAction, action);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);

    StageFixture fx;
    fx.writeSettings(settings);
    const QString list = fx.dir.filePath("list.dat");
    if (!file.isEmpty())
        writeFile(list, file);
    fx.device.setProgram(10, kFiveLineProgram);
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
        case WindowAction::CaptureParameters: {
            frame->RunCommand(res::ID_HOST_CAPTURE);
            CCaptureDlg* capture = frame->findChild<CCaptureDlg*>();
            QVERIFY(capture);
            buttonOf(capture, 1061)->click();
            break;
        }
        case WindowAction::ExecuteHostProgramOnce: {
            CHostProgramsDlg dialog(*frame, fx.prompter, frame);
            fx.prompter.fileName(list);
            buttonOf(&dialog, 1063)->click();
            fx.prompter.answer(PromptAnswer::Yes);
            buttonOf(&dialog, 1064)->click();
            break;
        }
        case WindowAction::DownloadDialog: {
            CDownloadDlg dialog(*frame, fx.prompter, frame);
            fx.prompter.fileName(list);
            buttonOf(&dialog, 1034)->click();
            answerSlotPrompt(fx, typed[0].toInt());
            buttonOf(&dialog, 1033)->click();
            break;
        }
        case WindowAction::UploadDialog: {
            CUploadDlg dialog(*frame, fx.prompter, frame);
            dialog.slotButton(typed[0].toInt())->click();
            fx.prompter.fileName(fx.dir.filePath("window.dat"));
            buttonOf(&dialog, 1041)->click();
            break;
        }
    }
    QVERIFY2(fx.prompter.unexpected().isEmpty(), qPrintable(fx.prompter.unexpected().join('|')));
    const QByteArray window = fx.wire();
    fx.frame.reset();
    fx.device.setPosition({0, 0, 0});
    fx.device.clearReceived();

    const CliResult cli = runCli(fx.dir.path(), arguments, devicePath(fx.device));
    QVERIFY2(cli.exitCode == kExitOk, cli.err.constData());
    QCOMPARE(window, expected);
    QCOMPARE(fx.wire(), window);
    if (action == WindowAction::UploadDialog)
        QCOMPARE(readFile(fx.dir.filePath("up.dat")), readFile(fx.dir.filePath("window.dat")));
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

void RunnerTest::executeRunsTheStoredProgramAndLeavesInAbsoluteMode()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setProgram(3, {{1000, 250, 0, 0}, {1000, 0, 250, 0}});

    const CliResult run = runCli(dir.path(), {"execute", "3", "--relative"}, devicePath(device));
    QCOMPARE(run.exitCode, int(kExitOk));
    const QByteArray probe = hexBytes("75 03 00 0D");
    const QByteArray relativeRun = hexBytes("62 0D  6B 03 00 0D");
    const QByteArray closing = hexBytes("6E 0D  63 0D  56 E8 03 0D");
    const QByteArray leaving = hexBytes("61 0D");
    QCOMPARE(bytesOf(device.receivedBytes()), probe + relativeRun + closing + leaving);
    QVERIFY(!device.relativeMode());

    // An empty slot: the probe, the message, nothing run.
    device.clearReceived();
    const CliResult empty = runCli(dir.path(), {"execute", "5"}, devicePath(device));
    QCOMPARE(empty.exitCode, int(kExitEmptySlot));
    QCOMPARE(
        empty.err,
        QByteArray("vorix-run: You have selected a program without any content, please select Again!\n"));
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("75 05 00 0D"));
}

void RunnerTest::downloadThenUploadGivesTheSameSteps()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("list.dat"),
              "Move, 1, 2, 3\r\n" + kFiveLines + "Status, 1,2,3\r\nLow, 7\r\nMove, -26, 0, 0\r\n");

    QCOMPARE(runCli(dir.path(), {"download", "7", "list.dat"}, devicePath(device)).exitCode, int(kExitOk));
    const std::vector<sim::StoredStep> stored = device.program(7);
    QCOMPARE(stored.size(), size_t{5});
    const CliResult upload = runCli(dir.path(), {"upload", "7", "back.dat", "--json"}, devicePath(device));
    QCOMPARE(upload.exitCode, int(kExitOk));
    QCOMPARE(readFile(dir.filePath("back.dat")),
             QByteArray("Low,  1000\r\nMove, 1, 2, 3\r\nLow,  500\r\nMove, 10, -20, 30\r\nPause  \r\n"
                        "High,  200\r\nMove, 0, 0, 1\r\nLow,  7\r\nMove, -26, 0, 0\r\n"));
    // Progress on standard error, one JSON object per line.
    const QList<QByteArray> progress = upload.err.trimmed().split('\n');
    QVERIFY(!progress.isEmpty());
    for (const QByteArray& line : progress) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("progress").toString(), QString("upload"));
        QCOMPARE(object.value("total").toInt(), 5);
    }
    QCOMPARE(QJsonDocument::fromJson(progress.last()).object().value("done").toInt(), 5);

    QCOMPARE(runCli(dir.path(), {"download", "8", "back.dat"}, devicePath(device)).exitCode, int(kExitOk));
    QVERIFY(device.program(8) == stored);
}

void RunnerTest::pauseWithoutATerminalHaltsTheRun()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("list.dat"), "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");
    const CliResult result = runCli(dir.path(), {"run", "list.dat", "--loop", "0"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitHalted));
    QCOMPARE(
        result.err,
        QByteArray("vorix-run: Continue execution? no (no terminal to ask; --on-pause continue goes on)\n"));
    const QByteArray wire = bytesOf(device.receivedBytes());
    const QByteArray expected =
        protocol::move({25, 0, 0}) + hexBytes("63 0D 63 0D  56 01 00 0D 65 0D 03 0D  56 E8 03 0D");
    QCOMPARE(wire, expected);
}

void RunnerTest::interruptDuringARunHaltsItAndExits130()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("list.dat"), "High, 1000\r\nMove, 10000, 0, 0\r\nMove, 0, 0, 0\r\n");
    CliProcess cli;
    cli.start(dir.path(), {"run", "list.dat", "--loop", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(4 + 14, 10s));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    const QByteArray wire = bytesOf(device.receivedBytes());
    const QByteArray expected = hexBytes("56 E8 83 0D") + protocol::move({250000, 0, 0}) +
                                hexBytes("56 01 00 0D 65 0D 03 0D  63 0D 63 0D  56 E8 03 0D");
    QCOMPARE(wire, expected);
    QVERIFY(!device.moving());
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
    QCOMPARE(bytesOf(device.receivedBytes()), expected);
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
    QCOMPARE(bytesOf(device.receivedBytes()).mid(14), hexBytes("56 01 00 0D 65 0D 03 0D 63 0D"));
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
        << QByteArray(
               "vorix-run: The controller did not send its whole status, so no status line was added.");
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

void RunnerTest::uploadTellsOfSkippedBytesOnStandardError_data()
{
    QTest::addColumn<QByteArray>("padding");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("nothing between the records and the CR") << QByteArray() << QByteArray();
    QTest::newRow("two bytes") << QByteArray("  ")
                               << QByteArray("vorix-run: " + QString(kUploadSkipped).arg(2).toLatin1() +
                                             "\n");
}

void RunnerTest::uploadTellsOfSkippedBytesOnStandardError()
{
    QFETCH(QByteArray, padding);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setProgram(7, {{500, 250, -500, 750}});
    device.setBehaviour({false, false, 0, {padding.begin(), padding.end()}});
    const CliResult upload = runCli(dir.path(), {"upload", "7", "back.dat"}, devicePath(device));
    QCOMPARE(upload.exitCode, int(kExitOk));
    QCOMPARE(readFile(dir.filePath("back.dat")), QByteArray("Low,  500\r\nMove, 10, -20, 30\r\n"));
    QCOMPARE(upload.err, "vorix-run: upload: 1 of 1 steps\n" + err);  // after the progress
}

QTEST_MAIN(RunnerTest)
#include "RunnerTest.moc"
