// vorix-run as a script runs it, against the simulated controller: the bytes of each subcommand next to
// the bytes the window sends for the same input, what it prints, Ctrl+C during a move, and the exit
// status of each failure.
#include "CliProcess.h"
#include "FiveLineExample.h"
#include "SlotPrompt.h"
#include "StageFixture.h"
#include "ctrlprog/UnfinishedSlots.h"
#include "ctrlprog/dialogs/CDownloadDlg.h"
#include "ctrlprog/dialogs/CProgramNumberDlg.h"
#include "ctrlprog/dialogs/CUploadDlg.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "hostprog/dialogs/CHostProgramsDlg.h"
#include "link/Protocol.h"
#include "request/ExitStatus.h"
#include "res/Resources.h"
#include "setup/CVelocityDlg.h"
#include "stage/ControlsBar.h"

#include <fcntl.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QStandardPaths>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <thread>

using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;
using namespace std::chrono_literals;

namespace {

// Builds a one-line settings file: the port, fifteen numeric fields all zero, then the stored
// velocity, the resolution code, 250 and the line settings. Other tests put stored positions in
// those fifteen fields; here every one of them is the origin.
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
    // Each value selects one branch of the switch in subcommandSendsWhatTheWindowSends. That
    // branch drives the window's own widgets with the input the command-line row gives.
    UpdateCoordinates,
    MoveButton,
    VelocityDialog,
    CaptureParameters,
    ExecuteHostProgramOnce,
    DownloadDialog,
    UploadDialog
};

// Sleeps until what the controller received ends with `tail` (at most 10 s).
bool waitForWireEnding(const sim::SimulatedController& device, const QByteArray& tail)
{
    // One fixed deadline, so repeated waits that each wake on a single new byte still end within
    // 10 s in total.
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const QByteArray wire = bytesOf(device.receivedBytes());
        if (wire.endsWith(tail))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Waits for at least one byte more than is on the wire now, for no longer than the time
        // left. A timeout or a spent deadline ends the search with false.
        if (left <= 0ms || !device.waitForReceived(static_cast<size_t>(wire.size()) + 1, left))
            return false;
    }
}

bool isOneLine(const QByteArray& text)
{
    // True only when the text holds exactly one newline and it is the last byte. Empty text and
    // text without a final newline fail.
    return text.endsWith('\n') && text.count('\n') == 1;
}

}  // namespace

// Registers the enum so that QTest can carry it in a data column.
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
    void positionIsReadASettlingPauseAfterTheMovesEnd_data();
    void positionIsReadASettlingPauseAfterTheMovesEnd();
    void settingsFileIsReadAndNeverWritten();
    void simulateRunsOnItsOwnController();
    void traceRecordsEveryByte();
    void programLoadsNoWidgetLibrary();
    void secondSignalStillStopsTheStage_data();
    void secondSignalStillStopsTheStage();
    void silentControllerIsFoundBeforeAnythingMoves_data();
    void silentControllerIsFoundBeforeAnythingMoves();
    void moveThatDoesNotEndIsHaltedWithStatus5_data();
    void moveThatDoesNotEndIsHaltedWithStatus5();
    void uploadOfAnEmptySlotLeavesTheFile();
    void runReadsAListFromAPipeOncePerPass_data();
    void runReadsAListFromAPipeOncePerPass();
    void outputThatCannotBeWrittenFails_data();
    void outputThatCannotBeWrittenFails();
    void portInUseIsNamed();
    void jsonOutputHasItsDocumentedKeys_data();
    void jsonOutputHasItsDocumentedKeys();
    void stepGotoAndHaltSendTheirBytes_data();
    void stepGotoAndHaltSendTheirBytes();
    void checkReportsLinesByNumber();
    void interruptedMoveStaysJson();
    void uploadTellsOfSkippedBytesOnStandardError_data();
    void uploadTellsOfSkippedBytesOnStandardError();
    void uploadOfASpoiltReplyLeavesTheFileAndEndsWith5_data();
    void uploadOfASpoiltReplyLeavesTheFileAndEndsWith5();
    void baudOptionOverridesTheFilesRate();
};

void RunnerTest::subcommandSendsWhatTheWindowSends_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<WindowAction>("action");
    QTest::addColumn<QStringList>("typed");  // into the window's edits
    QTest::addColumn<QByteArray>("file");    // list.dat in the working directory, when not empty
    QTest::addColumn<QByteArray>("expected");

    // The same velocity 1000 at the two resolution codes; the two velocity rows send different
    // bytes because of this.
    const QByteArray low = settingsLine("COM1", 1000, kResolutionLow);
    const QByteArray high = settingsLine("COM1", 1000, kResolutionHigh);
    QTest::newRow("position") << QStringList{"position"} << low << WindowAction::UpdateCoordinates
                              << QStringList{} << QByteArray() << hexBytes("63 0D");
    // The window's three edits get the same numbers the command line takes as arguments, so both
    // paths start from the same input.
    QTest::newRow("move") << QStringList{"move", "100", "-50", "0"} << low << WindowAction::MoveButton
                          << QStringList{"100", "-50", "0"} << QByteArray()
                          << hexBytes("6D C4 09 00 00 1E FB FF FF 00 00 00 00 0D 63 0D 63 0D");
    // The ends of the travel, -12700 and 12700 um, must encode exactly as the window encodes them.
    QTest::newRow("move to the ends of travel")
        << QStringList{"move", "-12700", "12700", "1"} << low << WindowAction::MoveButton
        << QStringList{"-12700", "12700", "1"} << QByteArray()
        << hexBytes("6D C4 27 FB FF 3C D8 04 00 19 00 00 00 0D 63 0D 63 0D");
    QTest::newRow("velocity, low resolution")
        << QStringList{"velocity", "2500"} << low << WindowAction::VelocityDialog << QStringList{"2500"}
        << QByteArray() << hexBytes("56 C4 09 0D");
    // --high on the command line matches the high-resolution settings file the window reads.
    QTest::newRow("velocity, high resolution")
        << QStringList{"velocity", "1310", "--high"} << high << WindowAction::VelocityDialog
        << QStringList{"1310"} << QByteArray() << hexBytes("56 1E 85 0D");
    // Status sends its request alone, with no position request before it.
    QTest::newRow("status") << QStringList{"status"} << low << WindowAction::CaptureParameters
                            << QStringList{} << QByteArray() << hexBytes("73 0D");
    // The Pause is answered Yes in the window and by --on-pause continue; the stored velocity ends it.
    QTest::newRow("run") << QStringList{"run", "list.dat", "--on-pause", "continue"} << low
                         << WindowAction::ExecuteHostProgramOnce << QStringList{} << kFiveLines
                         << hexBytes(
                                "56 F4 01 0D  6D FA 00 00 00 0C FE FF FF EE 02 00 00 0D  63 0D 63 0D  65 0D"
                                "56 C8 80 0D  6D 00 00 00 00 00 00 00 00 19 00 00 00 0D  63 0D 63 0D"
                                "56 E8 03 0D");
    // Both paths store list.dat in slot 4.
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
    // Uploads slot 10, which the test body fills with kFiveLineStored before either path runs.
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

    // The window runs first, against the same simulated controller the command line uses
    // afterwards.
    StageFixture fx;
    fx.writeSettings(settings);
    const QString list = fx.dir.filePath("list.dat");
    if (!file.isEmpty())
        writeFile(list, file);
    // Gives the upload row something to read back; the other rows never touch slot 10.
    fx.device.setProgram(10, kFiveLineStored);
    CMainFrame* frame = fx.start();
    // Clears the window's start-up traffic, so only the action's own bytes are compared.
    fx.device.clearReceived();
    switch (action) {
        case WindowAction::UpdateCoordinates:
            frame->RunCommand(res::ID_UPDATE_COORDINATES);
            break;
        case WindowAction::MoveButton:
            // The three edits take X, Y and Z from typed, in that order, and the button click
            // sends the move the way the window does.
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
            // The capture dialog that the command opened is found among the frame's children.
            // Clicking button 1061 must produce this row's status request.
            button(capture, 1061)->click();
            break;
        }
        case WindowAction::ExecuteHostProgramOnce: {
            CHostProgramsDlg dialog(*frame, fx.prompter, frame);
            // The file name and the Yes for the Pause are queued before the clicks that ask for
            // them. A prompt with nothing queued lands in unexpected(), which is checked after the
            // switch.
            fx.prompter.fileName(list);
            button(&dialog, 1063)->click();
            fx.prompter.answer(PromptAnswer::Yes);
            button(&dialog, 1064)->click();
            break;
        }
        case WindowAction::DownloadDialog: {
            CDownloadDlg dialog(*frame, fx.prompter, frame);
            fx.prompter.fileName(list);
            button(&dialog, 1034)->click();
            // The slot prompt is answered with the row's slot before the second click starts the
            // download.
            answerSlotPrompt(fx, typed[0].toInt());
            button(&dialog, 1033)->click();
            break;
        }
        case WindowAction::UploadDialog: {
            CUploadDlg dialog(*frame, fx.prompter, frame);
            dialog.slotButton(typed[0].toInt())->click();
            // The window writes window.dat, apart from the command line's up.dat, so that the two
            // files can be compared.
            fx.prompter.fileName(fx.dir.filePath("window.dat"));
            button(&dialog, 1041)->click();
            break;
        }
    }
    QVERIFY2(fx.prompter.unexpected().isEmpty(), qPrintable(fx.prompter.unexpected().join('|')));
    const QByteArray window = fx.wire();
    // The window is destroyed before the command line runs. The stage goes back to the origin so
    // that both paths start from the same position.
    fx.frame.reset();
    fx.device.setPosition({0, 0, 0});
    fx.device.clearReceived();

    const CliResult cli = runCli(fx.dir.path(), arguments, devicePath(fx.device));
    QVERIFY2(cli.exitCode == kExitOk, cli.err.constData());
    // The window is checked against the literal bytes first, so a difference found below lies with
    // the command line.
    QCOMPARE(window, expected);
    // Before its first motion command vorix-run asks for the position, as the window did when it started:
    // a controller that does not answer is found before anything moves.
    const bool moves = action == WindowAction::MoveButton || action == WindowAction::VelocityDialog ||
                       action == WindowAction::ExecuteHostProgramOnce;
    // Move, velocity and run get a leading position request. Status, download and upload send
    // exactly what the window sent, and so does position, whose only command is that request.
    QCOMPARE(fx.wire(), (moves ? hexBytes("63 0D") : QByteArray()) + window);
    if (action == WindowAction::UploadDialog)
        QCOMPARE(readFile(fx.dir.filePath("up.dat")), readFile(fx.dir.filePath("window.dat")));
}

void RunnerTest::positionPrintsMicrometres_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    // 2512 microsteps are 100.48 um: the nearest whole micrometre, as the window shows it.
    QTest::newRow("text") << QStringList{"position"} << QByteArray("100 -50 1\n");
    // --json gives the same numbers as one compact object. The move row prints where the stage
    // ended: 100 -50 1 um.
    QTest::newRow("json")
        << QStringList{"position", "--json"}
        << QByteArray("{\"command\":\"position\",\"exit\":0,\"version\":1,\"x\":100,\"y\":-50,\"z\":1}\n");
    QTest::newRow("move prints where it ended")
        << QStringList{"move", "100", "-50", "1", "--json"}
        << QByteArray("{\"command\":\"move\",\"exit\":0,\"version\":1,\"x\":100,\"y\":-50,\"z\":1}\n");
}

void RunnerTest::positionPrintsMicrometres()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // 2512, -1250 and 25 microsteps are 100.48, -50 and 1 um at 25 per micrometre.
    device.setPosition({2512, -1250, 25});
    const CliResult cli = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(cli.exitCode, int(kExitOk));
    QCOMPARE(cli.out, printed);
    // The JSON text is also parsed, so the output must be a valid document and not just the
    // expected bytes.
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
    // 100, -50 and 1 um in microsteps.
    device.setPosition({2500, -1250, 25});

    const CliResult text = runCli(dir.path(), {"status"}, devicePath(device));
    QCOMPARE(text.exitCode, int(kExitOk));
    // Status sends only its request; no position request comes before it.
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("73 0D"));
    QVERIFY(text.out.startsWith("Status, "));
    QVERIFY(isOneLine(text.out));
    // Skips the 8 characters of "Status, " and splits the rest on commas.
    const QList<QByteArray> values = text.out.mid(8).trimmed().split(',');
    QCOMPARE(values.size(), 19);

    const CliResult json = runCli(dir.path(), {"status", "--json"}, devicePath(device));
    QCOMPARE(json.exitCode, int(kExitOk));
    QVERIFY(isOneLine(json.out));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The JSON line field holds the text output without its newline.
    QCOMPARE(object.value("line").toString().toUtf8() + '\n', text.out);
    const QJsonArray array = object.value("status").toArray();
    QCOMPARE(array.size(), 19);
    // Each JSON value must equal the text value at the same index.
    for (int i = 0; i < 19; ++i)
        QCOMPARE(array[i].toInt(), values[i].toInt());
    // Record order: velocity, then X, Y, Z in whole micrometres (the simulated controller's layout).
    QCOMPARE(array[4].toInt(), 1000);
    // 2500, -1250 and 25 microsteps print as 100, -50 and 1.
    QCOMPARE(array[5].toInt(), 100);
    QCOMPARE(array[6].toInt(), -50);
    QCOMPARE(array[7].toInt(), 1);
}

void RunnerTest::executeRunsTheStoredProgramAndLeavesInAbsoluteMode()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // Slot 3 holds two steps at velocity 1000: 250 microsteps (10 um) along X, then the same along
    // Y. The order is velocity, X, Y, Z, the order uploadTellsOfSkippedBytes reads back.
    device.setProgram(3, {{1000, 250, 0, 0}, {1000, 0, 250, 0}});

    const CliResult run = runCli(dir.path(), {"execute", "3", "--relative"}, devicePath(device));
    QCOMPARE(run.exitCode, int(kExitOk));
    // The probe reads slot 3 before anything runs, which is how an empty slot is found first. The
    // parts below must follow one another in this order.
    const QByteArray probe = hexBytes("75 03 00 0D");
    const QByteArray relativeRun = hexBytes("62 0D  6B 03 00 0D");
    const QByteArray closing = hexBytes("6E 0D  63 0D  56 E8 03 0D");
    const QByteArray leaving = hexBytes("61 0D");
    QCOMPARE(bytesOf(device.receivedBytes()), probe + relativeRun + closing + leaving);
    // The run was relative, yet the controller is left in absolute mode.
    QVERIFY(!device.relativeMode());

    // An empty slot: the probe, the message, nothing run.
    device.clearReceived();
    // Slot 5 was never filled: only its probe goes out, and execute ends with kExitEmptySlot.
    const CliResult empty = runCli(dir.path(), {"execute", "5"}, devicePath(device));
    QCOMPARE(empty.exitCode, int(kExitEmptySlot));
    QCOMPARE(empty.err, QByteArray("vorix-run: program slot 5 holds no program\n"));
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("75 05 00 0D"));

    // A slot whose last download did not complete: said so, not taken for an empty slot, and nothing
    // goes out for it, not even the probe.
    writeFile(QDir(dir.path()).filePath(kUnfinishedSlotsFile), "unfinished 3\r\n");
    device.clearReceived();
    const CliResult unfinished = runCli(dir.path(), {"execute", "3"}, devicePath(device));
    QCOMPARE(unfinished.exitCode, int(kExitEmptySlot));
    QVERIFY2(
        unfinished.err.endsWith("vorix-run: the last download to program slot 3 did not complete; download "
                                "the program to it again before running it\n"),
        unfinished.err.constData());
    // Not even the probe goes out; the file alone decides.
    QCOMPARE(bytesOf(device.receivedBytes()), QByteArray());
}

void RunnerTest::downloadThenUploadGivesTheSameSteps()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // A Move before the five lines, a Status line that stores nothing, and a Low line with a Move
    // after it. That makes five stored steps in all.
    writeFile(dir.filePath("list.dat"),
              "Move, 1, 2, 3\r\n" + kFiveLines + "Status, 1,2,3\r\nLow, 7\r\nMove, -26, 0, 0\r\n");

    QCOMPARE(runCli(dir.path(), {"download", "7", "list.dat"}, devicePath(device)).exitCode, int(kExitOk));
    const std::vector<sim::StoredStep> stored = device.program(7);
    QCOMPARE(stored.size(), size_t{5});
    const CliResult upload = runCli(dir.path(), {"upload", "7", "back.dat", "--json"}, devicePath(device));
    QCOMPARE(upload.exitCode, int(kExitOk));
    // Every Move comes back preceded by a speed line, the Pause comes back alone, and the Status
    // line is gone.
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
        QCOMPARE(object.value("version").toInt(), 1);
        QCOMPARE(object.value("event").toString(), QString("progress"));
        QCOMPARE(object.value("what").toString(), QString("upload"));
        QCOMPARE(object.value("total").toInt(), 5);
    }
    QCOMPARE(QJsonDocument::fromJson(progress.last()).object().value("done").toInt(), 5);

    QCOMPARE(runCli(dir.path(), {"download", "8", "back.dat"}, devicePath(device)).exitCode, int(kExitOk));
    // Downloading the uploaded file into slot 8 gives exactly the steps stored in slot 7, so
    // nothing the download needs is lost on the way.
    QVERIFY(device.program(8) == stored);
}

void RunnerTest::pauseWithoutATerminalHaltsTheRun()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // A Pause between two moves. With no terminal to answer it, the Pause is taken as No and the
    // run halts.
    writeFile(dir.filePath("list.dat"), "Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");
    const CliResult result = runCli(dir.path(), {"run", "list.dat", "--loop", "0"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitHalted));
    QCOMPARE(
        result.err,
        QByteArray("vorix-run: Continue execution? no (no terminal to ask; --on-pause continue goes on)\n"));
    const QByteArray wire = bytesOf(device.receivedBytes());
    // The first move (1 um, 25 microsteps) and its read-back, then the halt sequence and the
    // stored velocity. Move, 2, 0, 0 never goes out.
    const QByteArray expected = hexBytes("63 0D") + protocol::move({25, 0, 0}) +
                                hexBytes("63 0D 63 0D  56 01 00 0D 65 0D 03 0D  56 E8 03 0D");
    QCOMPARE(wire, expected);
}

void RunnerTest::interruptDuringARunHaltsItAndExits130()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    // A speed line, then a 10 mm move long enough in real time to be interrupted, then a move back
    // that must never be sent.
    writeFile(dir.filePath("list.dat"), "High, 1000\r\nMove, 10000, 0, 0\r\nMove, 0, 0, 0\r\n");
    CliProcess cli;
    cli.start(dir.path(), {"run", "list.dat", "--loop", "0"}, devicePath(device));
    // 2 + 4 + 14 bytes: the position request, the velocity command and the 14-byte move, laid out
    // as in the expected bytes below.
    QVERIFY(device.waitForReceived(2 + 4 + 14, 10s));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    const QByteArray wire = bytesOf(device.receivedBytes());
    // 10000 um is 250000 microsteps. After the halt the run still reads the position back and
    // restores the stored velocity, and the second move is missing.
    const QByteArray expected = hexBytes("63 0D  56 E8 83 0D") + protocol::move({250000, 0, 0}) +
                                hexBytes("56 01 00 0D 65 0D 03 0D  63 0D 63 0D  56 E8 03 0D");
    QCOMPARE(wire, expected);
    QVERIFY(!device.moving());
}

void RunnerTest::interruptDuringAMoveHaltsTheStageAndExits130_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP, an ssh session that dropped") << SIGHUP;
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
    // 16 bytes: the position request and the whole move. The stage is then checked to be moving
    // before the signal goes.
    QVERIFY(device.waitForReceived(2 + 14, 10s));
    QVERIFY(device.moving());
    cli.signal(signal);
    const CliResult result = cli.finish();

    QCOMPARE(result.exitCode, int(kExitInterrupted));
    QVERIFY(!result.crashed);
    const QByteArray halt = hexBytes("56 01 00 0D  65 0D  03 0D");
    const QByteArray readBack = hexBytes("63 0D 63 0D");
    const QByteArray storedVelocity = hexBytes("56 D0 07 0D");  // without the resolution bit, as the window
    const QByteArray expected =
        hexBytes("63 0D") + protocol::move({250000, 0, 0}) + halt + readBack + storedVelocity;
    QCOMPARE(bytesOf(device.receivedBytes()), expected);
    QVERIFY(!device.moving());
    // It prints where the stage stopped.
    const QList<QByteArray> position = result.out.trimmed().split(' ');
    QCOMPARE(position.size(), 3);
    // Stopped part-way: strictly between the start and the 10000 um target.
    QVERIFY(position[0].toInt() > 0 && position[0].toInt() < 10000);
}

void RunnerTest::secondInterruptEndsAtOnce()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(2 + 14, 10s));
    // From here the controller answers nothing, so the position request after the halt would wait
    // 6 to 7 s and end as a silent controller; the second Ctrl+C does not wait for that, and puts the
    // interrupt on the line once more on its way out.
    device.setFault({sim::FaultMode::Silent});
    cli.signal(SIGINT);
    // Waits until the position request after the halt is on the line. From there the program would
    // otherwise sit waiting for an answer.
    QVERIFY(waitForWireEnding(device, hexBytes("63 0D")));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    QVERIFY(waitForWireEnding(device, hexBytes("63 0D 03 0D")));
    // After the 16 bytes of request and move come the halt, the position request that gets no
    // answer, and the interrupt added by the second Ctrl+C. No stored velocity follows.
    QCOMPARE(bytesOf(device.receivedBytes()).mid(2 + 14), hexBytes("56 01 00 0D 65 0D 03 0D 63 0D 03 0D"));
}

void RunnerTest::failuresEndWithTheirOwnStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    const QByteArray plain = settingsLine("COM1", 1000, kResolutionLow);
    // A usage error prints a second line pointing to --help, so usage errors are exempt from the
    // one-line check below.
    QTest::newRow("unknown subcommand") << QStringList{"jump"} << plain << false << int(kExitUsage)
                                        << QByteArray(
                                               "vorix-run: unknown subcommand \"jump\"\n"
                                               "Try 'vorix-run --help'.\n");
    QTest::newRow("bad port mapping")
        << QStringList{"position", "--port", "COM9"} << plain << false << int(kExitUsage)
        << QByteArray("vorix-run: --port takes COMn=DEVICE, not \"COM9\"\n");
    // In the silent rows only the start of the message is fixed.
    QTest::newRow("silent controller") << QStringList{"position"} << plain << true << int(kExitSilent)
                                       << QByteArray("vorix-run: the controller does not answer");
    QTest::newRow("silent controller during a status")
        << QStringList{"status"} << plain << true << int(kExitSilent)
        << QByteArray("vorix-run: the controller did not send its whole status\n");
    // The parity letter Q is one the port does not take, so the port cannot be set up and
    // kExitPort follows.
    QTest::newRow("line settings no port takes")
        << QStringList{"position"} << settingsLine("COM1", 1000, kResolutionLow, "9600,Q,8,1") << false
        << int(kExitPort) << QByteArray("vorix-run: the serial port COM1 (");
    QTest::newRow("trace file cannot be written")
        << QStringList{"position", "--trace", "/nonexistent-dir/trace.txt"} << plain << false
        << int(kExitFile)
        << QByteArray("vorix-run: cannot write the trace file /nonexistent-dir/trace.txt\n");
    // run and check report a missing file with the same status and the same start of message.
    for (const char* subcommand : {"run", "check"})
        QTest::newRow(qPrintable(QString("%1 of a file that is not there").arg(subcommand)))
            << QStringList{subcommand, "no-such.dat"} << plain << false << int(kExitFile)
            << QByteArray("vorix-run: cannot read no-such.dat");
    QTest::newRow("download of a file that is not there")
        << QStringList{"download", "3", "no-such.dat"} << plain << false << int(kExitFile)
        << QByteArray("vorix-run: cannot read no-such.dat");
    // The settings file is at hand, and holds no line to download.
    QTest::newRow("download of a file with nothing to download")
        << QStringList{"download", "3", "Vorix.ini"} << plain << false << int(kExitFile)
        << QByteArray("vorix-run: Vorix.ini holds no Move or Pause line: there is nothing to download\n");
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
    // Without --json a failure prints nothing on standard output.
    QCOMPARE(result.out, QByteArray());
    // Every failure except a usage error is told in exactly one line.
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
    QVERIFY(device.waitForReceived(2 + 14, 10s));
    // The line closes under the running move.
    device.closeLine();
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitLineGone));
    QVERIFY2(result.err.startsWith("vorix-run: the serial line to the controller is gone"),
             result.err.constData());
    QVERIFY(isOneLine(result.err));

    // A device that is not there at all is a port that cannot be opened, and vorix-run says so.
    const CliResult missing = runCli(dir.path(), {"position"}, dir.filePath("no-such-tty"));
    QCOMPARE(missing.exitCode, int(kExitPort));
    QCOMPARE(missing.err,
             ("vorix-run: cannot open the serial port COM1 (" + dir.filePath("no-such-tty") +
              "): no such device; the serial adapters present are listed by ls /dev/serial/by-id/\n")
                 .toUtf8());
}

void RunnerTest::positionIsReadASettlingPauseAfterTheMovesEnd_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("the window") << true;
    QTest::newRow("vorix-run") << false;
}

// After the move's end byte the controller is given 100 ms before its position is asked for. On the
// wire: from the move command's last byte, the move's own time (100 um at 1000 um/s) and the pause
// pass before the position request arrives; load can only lengthen the gap.
void RunnerTest::positionIsReadASettlingPauseAfterTheMovesEnd()
{
    QFETCH(bool, window);
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);  // velocity 1000, low resolution
    if (window) {
        CMainFrame* frame = fx.start();
        fx.device.clearReceived();
        // 2500 microsteps, the same 100 um the vorix-run row moves.
        frame->MoveAndWait(2500, 0, 0);
    } else {
        fx.device.clearReceived();
        const CliResult cli = runCli(fx.dir.path(), {"move", "100", "0", "0"}, devicePath(fx.device));
        QVERIFY2(cli.exitCode == kExitOk, cli.err.constData());
    }
    const std::vector<sim::ReceivedByte> received = fx.device.received();
    // The first move command, found by its leading byte 'm'.
    const auto move = std::find_if(received.begin(), received.end(),
                                   [](const sim::ReceivedByte& b) { return b.byte == 'm'; });
    // More than 14 bytes from the move on: the whole 14-byte command plus at least one byte after
    // it.
    QVERIFY2(received.end() - move > 14, "no whole move command came");
    // The move cannot end before its last byte arrived plus its run time: 100 um at 1000 um/s is
    // 100 ms.
    const auto moveEnd = (move + 13)->at + std::chrono::milliseconds(100);
    // The first position request after the move command.
    const auto request =
        std::find_if(move + 14, received.end(), [](const sim::ReceivedByte& b) { return b.byte == 'c'; });
    QVERIFY2(request != received.end(), "no position request came after the move");
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(request->at - moveEnd);
    // The gap past that reckoned end must be at least kSettleMs, for the window and the command
    // line alike.
    QVERIFY2(gap >= std::chrono::milliseconds(kSettleMs), qPrintable(QString("%1 ms").arg(gap.count())));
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
    // No device argument: --port maps the file's COM2 to the simulated controller.
    const CliResult fromFile = runCli(dir.path(), {"move", "1", "2", "3", "--port", toDevice});
    QCOMPARE(fromFile.exitCode, int(kExitOk));
    // The file is unchanged byte for byte: the command line reads the settings and does not write
    // them back.
    QCOMPARE(readFile(dir.filePath("Vorix.ini")), stored);

    // Without a file: COM1 and the defaults, and no file appears.
    QFile::remove(dir.filePath("Vorix.ini"));
    // With no settings file, COM1 is mapped and the defaults serve.
    const CliResult without = runCli(dir.path(), {"position", "--port", "COM1=" + devicePath(device)});
    QCOMPARE(without.exitCode, int(kExitOk));
    QVERIFY(!QFile::exists(dir.filePath("Vorix.ini")));

    // A file naming no valid port: a warning, then the defaults.
    writeFile(dir.filePath("Vorix.ini"), "COM9 1 2 3");
    const CliResult invalid = runCli(dir.path(), {"position", "--port", "COM1=" + devicePath(device)});
    QCOMPARE(invalid.exitCode, int(kExitOk));
    QCOMPARE(invalid.err,
             QByteArray("vorix-run: Vorix.ini names no port COM1..COM4; using COM1 at 9600,N,8,1\n"));
    // The file that was set aside is left as it was.
    QCOMPARE(readFile(dir.filePath("Vorix.ini")), QByteArray("COM9 1 2 3"));
}

void RunnerTest::simulateRunsOnItsOwnController()
{
    QTemporaryDir dir;
    // --simulate needs no device path; the position printed is the target itself.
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
    // The position request appears as a line marked > with its bytes in hex, and some line marked
    // < must appear as well.
    QVERIFY2(trace.contains(" > 63 0D\n"), trace.constData());
    QVERIFY2(trace.contains(" < "), trace.constData());
}

void RunnerTest::programLoadsNoWidgetLibrary()
{
    // readelf -d lists the shared libraries a binary needs; the test is skipped where readelf is
    // not installed.
    const QString readelf = QStandardPaths::findExecutable("readelf");
    if (readelf.isEmpty())
        QSKIP("readelf is not installed");
    QProcess elf;
    elf.start(readelf, {"-d", VORIX_RUN});
    QVERIFY(elf.waitForFinished());
    const QByteArray needed = elf.readAllStandardOutput();
    QVERIFY(needed.contains("libQt6Core"));
    QVERIFY(needed.contains("libQt6SerialPort"));
    // The command-line program must need Core and SerialPort, but neither Widgets nor Gui.
    QVERIFY2(!needed.contains("libQt6Widgets"), needed.constData());
    QVERIFY2(!needed.contains("libQt6Gui"), needed.constData());
}

void RunnerTest::secondSignalStillStopsTheStage_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // The first signal starts the halt. The second, of the same kind or another, comes 50 ms
    // later.
    QTest::newRow("Ctrl+C twice") << SIGINT << SIGINT;
    QTest::newRow("SIGTERM, then Ctrl+C") << SIGTERM << SIGINT;
    QTest::newRow("SIGHUP twice") << SIGHUP << SIGHUP;
}

// The second signal comes while the halt sequence is under way (in the pause after its velocity
// command): the interrupt still reaches the line before the program ends.
void RunnerTest::secondSignalStillStopsTheStage()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});  // real time: the move takes 10 s
    QVERIFY(device.start());
    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0"}, devicePath(device));
    QVERIFY(device.waitForReceived(2 + 14, 10s));
    QVERIFY(device.moving());
    cli.signal(first);
    // 50 ms after the first signal, so the second lands while the halt sequence is still running.
    std::this_thread::sleep_for(50ms);
    cli.signal(second);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    QVERIFY(!result.crashed);
    // The program may exit before its last bytes arrive, so this waits for the interrupt at the
    // end of the wire.
    QVERIFY(waitForWireEnding(device, hexBytes("03 0D")));
    const QByteArray afterMove = bytesOf(device.receivedBytes()).mid(2 + 14);
    // Whatever else the halt managed to send, the interrupt is among the bytes after the move.
    QVERIFY2(afterMove.contains(hexBytes("03 0D")), afterMove.toHex(' ').constData());
    // QTRY_VERIFY polls, giving the simulated stage time to come to rest.
    QTRY_VERIFY(!device.moving());
}

void RunnerTest::silentControllerIsFoundBeforeAnythingMoves_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("wire");
    const QByteArray request = hexBytes("63 0D");
    // Against a silent controller, move, step, goto, run and velocity send only the position
    // request and then give up.
    QTest::newRow("move") << QStringList{"move", "100", "0", "0"} << request;
    QTest::newRow("step") << QStringList{"step", "x", "100"} << request;
    QTest::newRow("goto") << QStringList{"goto", "home"} << request;
    QTest::newRow("run") << QStringList{"run", "list.dat"} << request;
    // Against a dead line a velocity used to be written and reported done.
    QTest::newRow("velocity") << QStringList{"velocity", "100"} << request;
    // execute sends its slot probe instead, and nothing more.
    QTest::newRow("execute") << QStringList{"execute", "3"} << hexBytes("75 03 00 0D");
}

void RunnerTest::silentControllerIsFoundBeforeAnythingMoves()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, wire);
    QTemporaryDir dir;
    // A list and a stored program, so that run and execute would have work to do if the controller
    // answered.
    writeFile(dir.filePath("list.dat"), "Move, 100, 0, 0\r\n");
    writeFile(dir.filePath("Vorix.ini"), settingsLine("COM1", 1000, kResolutionLow));
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setProgram(3, {{1000, 250, 0, 0}});
    device.setFault({sim::FaultMode::Silent});  // a controller that is off: nobody answers
    CliProcess cli;
    cli.start(dir.path(), arguments, devicePath(device));
    const CliResult result = cli.finish(20000);  // 6 to 7 s, and never for ever
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, int(kExitSilent));
    QVERIFY2(result.err.startsWith("vorix-run: the controller does not answer"), result.err.constData());
    // Only the first request or probe reached the controller.
    QCOMPARE(bytesOf(device.receivedBytes()), wire);
}

void RunnerTest::moveThatDoesNotEndIsHaltedWithStatus5_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("move");
    QTest::addColumn<QByteArray>("afterHalt");
    // 100 um along X is 2500 microsteps: the first line of list.dat and the target of the move
    // rows.
    const QByteArray to100 = protocol::move({2500, 0, 0});
    const QByteArray readBack = hexBytes("63 0D 63 0D");
    const QByteArray stored = hexBytes("56 E8 03 0D");
    // A lone move's halt puts the stored velocity back itself; a run's end step sends it after the
    // move's read-back.
    QTest::newRow("move, --timeout") << QStringList{"move", "100", "0", "0", "--timeout", "1"} << to100
                                     << stored + readBack;
    QTest::newRow("run, --timeout") << QStringList{"run", "list.dat", "--timeout", "1"} << to100
                                    << readBack + stored;
    // 1 um at 1000 um/s: the bound is the margin alone, some seconds.
    QTest::newRow("move, reckoned bound")
        << QStringList{"move", "1", "0", "0"} << protocol::move({25, 0, 0}) << stored + readBack;
}

void RunnerTest::moveThatDoesNotEndIsHaltedWithStatus5()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, move);
    QFETCH(QByteArray, afterHalt);
    QTemporaryDir dir;
    // Two moves, so a run that carried on after the timeout would show a second move command.
    writeFile(dir.filePath("list.dat"), "Move, 100, 0, 0\r\nMove, 200, 0, 0\r\n");
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // The controller answers position requests but never reports the end of a move.
    device.setFault({sim::FaultMode::Silent, 0, 1, 'm'});
    CliProcess cli;
    cli.start(dir.path(), arguments, devicePath(device));
    // Up to 40 s, room for the margin of the reckoned bound.
    const CliResult result = cli.finish(40000);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, int(kExitSilent));
    QVERIFY2(result.err.contains("did not report the end of"), result.err.constData());
    const QByteArray halt = hexBytes("56 01 00 0D  65 0D  03 0D");
    // Only the first move goes out; the halt follows it, then the read-back and the stored
    // velocity in the row's order.
    const QByteArray expected = hexBytes("63 0D") + move + halt + afterHalt;
    QCOMPARE(bytesOf(device.receivedBytes()), expected);
}

void RunnerTest::uploadOfAnEmptySlotLeavesTheFile()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // Existing content that an upload of an empty slot must leave untouched.
    const QByteArray kept = "Low,  1000\r\nMove, 1, 2, 3\r\n";
    writeFile(dir.filePath("kept.dat"), kept);

    const CliResult result = runCli(dir.path(), {"upload", "5", "kept.dat"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitEmptySlot));
    QCOMPARE(result.err,
             QByteArray("vorix-run: program slot 5 holds no program; kept.dat was left as it was\n"));
    // kept.dat is byte for byte as before.
    QCOMPARE(readFile(dir.filePath("kept.dat")), kept);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.dat"});  // no file left beside it

    // Uploading an empty slot under a new name creates no file.
    const CliResult absent = runCli(dir.path(), {"upload", "5", "new.dat"}, devicePath(device));
    QCOMPARE(absent.exitCode, int(kExitEmptySlot));
    QVERIFY(!QFile::exists(dir.filePath("new.dat")));
}

void RunnerTest::runReadsAListFromAPipeOncePerPass_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("passes");
    QTest::newRow("-, 2 passes") << "-" << 2;
    QTest::newRow("/dev/stdin, 2 passes") << "/dev/stdin" << 2;
    QTest::newRow("a file, 3 passes") << "list.dat" << 3;
    QTest::newRow("-, 5 passes") << "-" << 5;
}

void RunnerTest::runReadsAListFromAPipeOncePerPass()
{
    QFETCH(QString, file);
    QFETCH(int, passes);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    const QByteArray list = "Move, 1, 0, 0\r\nMove, 2, 0, 0\r\n";
    // - and /dev/stdin name standard input; any other name is written as a file first.
    const bool piped = file.startsWith('-') || file.startsWith("/dev/");
    if (!piped)
        writeFile(dir.filePath(file), list);
    CliProcess cli;
    cli.start(dir.path(), {"run", file, "--loop", QString::number(passes)}, devicePath(device));
    // The list goes down the pipe only once, so the program must keep it for the later passes.
    if (piped)
        cli.process.write(list);
    // Closed for every row, so that a piped list reaches its end of input.
    cli.process.closeWriteChannel();
    const CliResult result = cli.finish();
    QVERIFY2(result.exitCode == kExitOk, result.err.constData());
    // Every pass runs the whole list and ends with the stored velocity, exactly `passes` times.
    const QByteArray readBack = hexBytes("63 0D 63 0D");
    // 1 um and 2 um along X are 25 and 50 microsteps, each followed by a read-back, and each pass
    // closes with the stored velocity.
    const QByteArray pass = protocol::move({25, 0, 0}) + readBack + protocol::move({50, 0, 0}) + readBack +
                            hexBytes("56 E8 03 0D");
    // One position request opens the whole run, not one per pass.
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("63 0D") + pass.repeated(passes));
}

// Three ways for standard output to refuse a write; the data pairs each with the system's error
// text.
enum class BrokenOutput { FullDisk, Closed, PipeWithoutReader };
Q_DECLARE_METATYPE(BrokenOutput)

void RunnerTest::outputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<BrokenOutput>("output");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("a full disk") << BrokenOutput::FullDisk << QByteArray("No space left on device");
    QTest::newRow("closed standard output") << BrokenOutput::Closed << QByteArray("Bad file descriptor");
    QTest::newRow("a pipe nobody reads") << BrokenOutput::PipeWithoutReader << QByteArray("Broken pipe");
}

void RunnerTest::outputThatCannotBeWrittenFails()
{
    QFETCH(BrokenOutput, output);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    int pipeEnds[2] = {-1, -1};
    // A pipe whose read end is closed at once, so writes to its other end fail with a broken pipe.
    QVERIFY(::pipe(pipeEnds) == 0);
    ::close(pipeEnds[0]);  // nobody will read
    CliProcess cli;
    // Standard output as the shell would leave it for "> /dev/full", ">&-" or "| a reader that ended".
    cli.process.setChildProcessModifier([output, writeEnd = pipeEnds[1]] {
        switch (output) {
            case BrokenOutput::FullDisk:
                // /dev/full accepts the open but fails every write with no space left.
                if (const int full = ::open("/dev/full", O_WRONLY); full >= 0)
                    ::dup2(full, STDOUT_FILENO);
                break;
            case BrokenOutput::Closed:
                ::close(STDOUT_FILENO);
                break;
            case BrokenOutput::PipeWithoutReader:
                ::dup2(writeEnd, STDOUT_FILENO);
                break;
        }
    });
    cli.start(dir.path(), {"position"}, devicePath(device));
    const CliResult result = cli.finish();
    ::close(pipeEnds[1]);
    QVERIFY(!result.crashed);
    // A lost report is a failure, even though the work was done.
    QCOMPARE(result.exitCode, int(kExitFailure));
    QCOMPARE(result.err, "vorix-run: cannot write the output: " + reason + "\n");
    // The work was done; only its report was lost.
    QCOMPARE(bytesOf(device.receivedBytes()), hexBytes("63 0D"));
}

void RunnerTest::portInUseIsNamed()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // This process holds the port open, so the command line's open fails as busy. The holder it
    // names must carry this test's pid.
    QSerialPort holder(devicePath(device));
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const CliResult result = runCli(dir.path(), {"position"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitPort));
    QVERIFY2(result.err.contains("): it is in use by another program, "), result.err.constData());
    QVERIFY2(
        result.err.contains(QByteArray("(pid ") + QByteArray::number(QCoreApplication::applicationPid())),
        result.err.constData());
}

void RunnerTest::jsonOutputHasItsDocumentedKeys_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");
    // The position keys, shared by every row that ends with the stage at some place.
    const QStringList position{"x", "y", "z"};
    QTest::newRow("position") << QStringList{"position"} << 0 << position;
    QTest::newRow("move") << QStringList{"move", "1", "2", "3"} << 0 << position;
    QTest::newRow("step") << QStringList{"step", "Z", "-5"} << 0 << position;
    QTest::newRow("goto") << QStringList{"goto", "1"} << 0 << position;
    QTest::newRow("halt") << QStringList{"halt"} << 0 << position;
    QTest::newRow("status") << QStringList{"status"} << 0 << QStringList{"status", "line"};
    QTest::newRow("velocity") << QStringList{"velocity", "500", "--high"} << 0
                              << QStringList{"velocity", "high"};
    QTest::newRow("run") << QStringList{"run", "list.dat"} << 0
                         << QStringList{"lines", "passes", "x", "y", "z"};
    QTest::newRow("check") << QStringList{"check", "list.dat"} << 0
                           << QStringList{"file", "lines", "problems"};
    QTest::newRow("download") << QStringList{"download", "2", "list.dat"} << 0
                              << QStringList{"slot", "steps"};
    QTest::newRow("upload") << QStringList{"upload", "3", "up.dat"} << 0
                            << QStringList{"slot", "steps", "file"};
    QTest::newRow("execute") << QStringList{"execute", "3"} << 0
                             << QStringList{"slot", "relative", "x", "y", "z"};
    QTest::newRow("version") << QStringList{"version"} << 0 << QStringList{"vorix_run"};
    // A failure also prints one JSON object on standard output, with an error key.
    QTest::newRow("an error") << QStringList{"execute", "4"} << int(kExitEmptySlot) << QStringList{"error"};
    // A move with a single coordinate is a usage error.
    QTest::newRow("a usage error") << QStringList{"move", "1"} << int(kExitUsage) << QStringList{"error"};
}

void RunnerTest::jsonOutputHasItsDocumentedKeys()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    QTemporaryDir dir;
    // Position 1 at 100 200 -300 um with velocity 1000, so that goto 1 has a target.
    writeFile(dir.filePath("Vorix.ini"),
              "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    writeFile(dir.filePath("list.dat"), "Low, 1000\r\nMove, 10, 20, 30\r\n");
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // Slot 3 holds a step, so execute and upload succeed; slot 4 stays empty for the error row.
    device.setProgram(3, {{1000, 250, 0, 0}});
    const CliResult result = runCli(dir.path(), arguments + QStringList{"--json"}, devicePath(device));
    QCOMPARE(result.exitCode, status);
    // Even a failure gives exactly one line on standard output.
    QVERIFY2(isOneLine(result.out), result.out.constData());
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(result.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("version").toInt(), 1);
    // toInt(-1) makes a missing exit key fail the comparison instead of reading as 0.
    QCOMPARE(object.value("exit").toInt(-1), status);
    // A usage error need not know its command, so the command key is checked only for the other
    // rows.
    if (status != kExitUsage)
        QCOMPARE(object.value("command").toString(), arguments.first());
    for (const QString& key : keys)
        QVERIFY2(object.contains(key), qPrintable(key + " in " + result.out));
    // Standard error carries JSON lines only.
    for (const QByteArray& line : result.err.split('\n'))
        if (status != kExitUsage && !line.isEmpty())
            QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
}

void RunnerTest::stepGotoAndHaltSendTheirBytes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("printed");
    const QByteArray request = hexBytes("63 0D");
    const QByteArray readBack = hexBytes("63 0D 63 0D");
    // The stage stands at 100 -50 1 um (2500 -1250 25 microsteps).
    QTest::newRow("step X") << QStringList{"step", "X", "100"}
                            << request + protocol::move({5000, -1250, 25}) + readBack
                            << QByteArray("200 -50 1\n");
    // Z goes from 1 um down by 1 um: 25 - 25 = 0 microsteps.
    QTest::newRow("step z back") << QStringList{"step", "z", "-1"}
                                 << request + protocol::move({2500, -1250, 0}) + readBack
                                 << QByteArray("100 -50 0\n");
    QTest::newRow("goto 1") << QStringList{"goto", "1"}
                            << request + protocol::move({2500, 5000, -7500}) + readBack
                            << QByteArray("100 200 -300\n");
    // The previous position in the settings line, -1 0 12700 um, is -25, 0 and 317500 microsteps.
    QTest::newRow("goto previous") << QStringList{"goto", "previous"}
                                   << request + protocol::move({-25, 0, 12700 * 25}) + readBack
                                   << QByteArray("-1 0 12700\n");
    // The Halt sequence, which ends with the stored velocity, then where the stage stopped.
    QTest::newRow("halt") << QStringList{"halt"} << hexBytes("56 01 00 0D 65 0D 03 0D  56 D0 07 0D  63 0D")
                          << QByteArray("100 -50 1\n");
}

void RunnerTest::stepGotoAndHaltSendTheirBytes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, printed);
    QTemporaryDir dir;
    writeFile(dir.filePath("Vorix.ini"),
              "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 -1 0 12700 2000 1019 250 9600,N,8,1");
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setPosition({2500, -1250, 25});
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QVERIFY2(result.exitCode == kExitOk, result.err.constData());
    QCOMPARE(bytesOf(device.receivedBytes()), wire);
    QCOMPARE(result.out, printed);
}

void RunnerTest::checkReportsLinesByNumber()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("list.dat"), "High, 1000\r\nMove, abc, 2, 3\r\nMove, 1, 2, 3\r\nJump, 1\r\n");
    writeFile(dir.filePath("clean.dat"), "High, 1000\r\nMove, 1, 2, 3\r\nPause \r\n");
    // No controller is needed: nothing is opened.
    const CliResult found = runCli(dir.path(), {"check", "list.dat", "--device", dir.filePath("none")});
    // kExitCheckFound keeps problems found apart from a file that cannot be read.
    QCOMPARE(found.exitCode, int(kExitCheckFound));
    QCOMPARE(found.out, QByteArray("list.dat:2: X \"abc\" is not a number and reads as 0\n"
                                   "list.dat:4: the keyword \"Jump\" is unknown and the line is skipped\n"));
    // A clean file: success, and nothing on either stream.
    const CliResult clean = runCli(dir.path(), {"check", "clean.dat"});
    QCOMPARE(clean.exitCode, int(kExitOk));
    QCOMPARE(clean.out, QByteArray());
    QCOMPARE(clean.err, QByteArray());
    const CliResult missing = runCli(dir.path(), {"check", "gone.dat"});
    QCOMPARE(missing.exitCode, int(kExitFile));
    // The system's reason follows the file name.
    QCOMPARE(missing.err, QByteArray("vorix-run: cannot read gone.dat: No such file or directory\n"));
}

// With --json a script parses both streams, also when a signal ends the move.
void RunnerTest::interruptedMoveStaysJson()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    CliProcess cli;
    cli.start(dir.path(), {"move", "10000", "0", "0", "--json"}, devicePath(device));
    QVERIFY(device.waitForReceived(2 + 14, 10s));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    // Standard output is a JSON object even when the move is cut short. It carries the exit
    // status, the place where the stage stopped and an error.
    const QJsonObject object = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(object.value("exit").toInt(), int(kExitInterrupted));
    QVERIFY(object.value("x").toInt() > 0 && object.value("x").toInt() < 10000);
    QVERIFY(object.contains("error"));
    const QList<QByteArray> events = result.err.trimmed().split('\n');
    // The first line on standard error is the halting event, and every line after it must parse as
    // an object too.
    QCOMPARE(QJsonDocument::fromJson(events.first()).object().value("event").toString(), QString("halting"));
    for (const QByteArray& line : events)
        QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
}

void RunnerTest::uploadTellsOfSkippedBytesOnStandardError_data()
{
    QTest::addColumn<QByteArray>("padding");
    QTest::addColumn<QByteArray>("err");
    // With no padding there is no warning; two padding bytes bring a warning that names 2.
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
    // The padding goes between the upload's records and its CR.
    device.setBehaviour({false, false, 0, {padding.begin(), padding.end()}});
    const CliResult upload = runCli(dir.path(), {"upload", "7", "back.dat"}, devicePath(device));
    QCOMPARE(upload.exitCode, int(kExitOk));
    // 500 comes back as the Low speed, and 250, -500, 750 microsteps come back as 10, -20, 30 um.
    QCOMPARE(readFile(dir.filePath("back.dat")), QByteArray("Low,  500\r\nMove, 10, -20, 30\r\n"));
    // The progress line comes first, then the warning when there is one.
    QCOMPARE(upload.err, "vorix-run: upload: 1 of 1 steps\n" + err);  // after the progress
}

void RunnerTest::uploadOfASpoiltReplyLeavesTheFileAndEndsWith5_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("told");  // the last line on standard error, a pattern
    // The last byte lost: the reply never ends where its count said.
    QTest::newRow("short") << int(sim::FaultMode::Short)
                           << QRegularExpression::escape(
                                  "vorix-run: the controller's reply did not end where "
                                  "its step count said; no file was written\n");
    // A garbled count promises more steps than come.
    QTest::newRow("garbage") << int(sim::FaultMode::Garbage)
                             << QRegularExpression::escape(
                                    "vorix-run: " + QString(kShortUpload).arg(2).arg(999999) + "\n")
                                    .replace("999999", "\\d+");
}

void RunnerTest::uploadOfASpoiltReplyLeavesTheFileAndEndsWith5()
{
    QFETCH(int, fault);
    QFETCH(QString, told);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // Two steps, so a reply missing its last byte, or promising more steps than come, falls short.
    device.setProgram(3, {{500, 250, -500, 750}, {0, 0, 0, 0}});
    const QByteArray kept = "Low,  1000\r\nMove, 1, 2, 3\r\n";
    writeFile(dir.filePath("kept.dat"), kept);
    // The fault is set for the command letter 'u', as 'm' selects the move in the timeout test.
    device.setFault({sim::FaultMode(fault), 0, 1, 'u'});

    const CliResult result = runCli(dir.path(), {"upload", "3", "kept.dat"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSilent));
    // Anchored with $, so the message must be the last thing on standard error.
    QVERIFY2(QRegularExpression(told + "$").match(QString::fromLatin1(result.err)).hasMatch(),
             result.err.constData());
    QCOMPARE(readFile(dir.filePath("kept.dat")), kept);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.dat"});  // no file left beside it
}

void RunnerTest::baudOptionOverridesTheFilesRate()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Vorix.ini"), settingsLine("COM1", 1000, kResolutionLow));  // 9600 baud
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    // The line's rate is looked at while the port is open (closing it puts back what was there).
    CliProcess cli;
    cli.start(dir.path(), {"move", "2000", "0", "0", "--baud", "19200"}, devicePath(device));
    // The baud rate is read while the move runs and the port is still open; the move has up to 20
    // s to start.
    QTRY_VERIFY_WITH_TIMEOUT(device.moving(), 20000);
    // --baud 19200 wins over the file's 9600.
    QCOMPARE(device.lineBaud(), 19200);
    const CliResult result = cli.finish();
    QVERIFY2(result.exitCode == kExitOk, result.err.constData());
    // The option leaves the settings file unchanged.
    QCOMPARE(readFile(dir.filePath("Vorix.ini")), settingsLine("COM1", 1000, kResolutionLow));
}

QTEST_MAIN(RunnerTest)
#include "RunnerTest.moc"
