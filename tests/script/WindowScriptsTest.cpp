// A script's requests carried out by the stage window on the simulated controller: the move on the
// plan with the window locked, Stop ending a script's move, a script that goes away mid-move, the
// busy window, and the safe travel answered to the script rather than in a box.
#include "PlanPixels.h"
#include "StageFixture.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "WhenReady.h"
#include "book/PositionBookFile.h"
#include "ctrlprog/UnfinishedSlots.h"
#include "ctrlprog/dialogs/CTransferProgress.h"
#include "request/ExitStatus.h"
#include "res/Resources.h"
#include "script/ScriptServer.h"
#include "script/SocketFolder.h"
#include "script/WindowScripts.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"
#include "view/CVorixView.h"

#include <sys/stat.h>
#include <QAction>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QtTest>
#include <functional>

using namespace vorix;
using namespace vorix::test;

namespace {

// The window with its control socket, as the program wires it, and a script connected to it.
struct ScriptedWindow {
    explicit ScriptedWindow(double speedFactor, bool fakeClock = false) : fx(speedFactor)
    {
        // With the fake clock a silent controller's reply time-outs pass in milliseconds.
        fx.fakeClock = fakeClock;
        fx.writeSettings(kExampleLine);
        frame = fx.start();
        scripts = std::make_unique<script::WindowScripts>(*frame);
        server = std::make_unique<script::ScriptServer>(*scripts);
        QString problem;
        path = QDir(runtime.path()).filePath("COM1.socket");
        if (!server->listen(path, &problem))
            qFatal("%s", qPrintable(problem));
        script::showConnectedScripts(*server, *frame);
        client.connectToServer(path);
        client.waitForConnected(5000);
        QObject::connect(&client, &QLocalSocket::readyRead, [this] { received += client.readAll(); });
    }
    ~ScriptedWindow()
    {
        client.abort();
        server.reset();
    }

    void send(const QByteArray& line)
    {
        client.write(line + '\n');
        client.flush();
    }
    // The next reply; the window works (and the event loop runs) meanwhile.
    QJsonObject reply()
    {
        [this] { QTRY_VERIFY_WITH_TIMEOUT(received.contains('\n'), 30000); }();
        if (!received.contains('\n'))
            return {};
        const QByteArray line = received.left(received.indexOf('\n'));
        received.remove(0, line.size() + 1);
        return QJsonDocument::fromJson(line).object();
    }

    QTemporaryDir runtime;
    StageFixture fx;
    CMainFrame* frame = nullptr;
    std::unique_ptr<script::WindowScripts> scripts;
    std::unique_ptr<script::ScriptServer> server;
    QString path;
    QLocalSocket client;
    QByteArray received;
};

// What in the window ends a script's run or stored program, and what the script is told.
struct WindowEnding {
    const char* what;
    std::function<void(CMainFrame*)> end;
    const char* error;
    bool closes;  // the window closes once the script has been answered
};

const WindowEnding kWindowEndings[] = {
    {"Escape", [](CMainFrame* frame) { QTest::keyClick(frame, Qt::Key_Escape); }, "stopped", false},
    {"the close box", [](CMainFrame* frame) { frame->close(); }, "the window was closed", true},
};

// A request naming a file, with the file's absolute path put in.
QByteArray withFile(const char* request, const QString& path)
{
    return QByteArray(request).replace("FILE", path.toUtf8());
}

StagePosition um(int32_t x, int32_t y, int32_t z)
{
    return {umToMicrosteps(x), umToMicrosteps(y), umToMicrosteps(z)};
}

}  // namespace

class WindowScriptsTest : public QObject {
    Q_OBJECT
private slots:
    void scriptsMoveShowsOnThePlanWithTheWindowLocked();
    void windowEndsAScriptsMoveAndTellsTheScript();
    void scriptThatGoesAwayMidRequestStopsTheStage_data();
    void scriptThatGoesAwayMidRequestStopsTheStage();
    void busyWindowRefusesAScript();
    void positionStepGotoAndHaltGoThroughTheWindow();
    void aScriptMarksInTheWindowsBookAndGoesBackByName();
    void safeTravelRefusalIsToldToTheScriptNotInABox_data();
    void safeTravelRefusalIsToldToTheScriptNotInABox();
    void statusBarSaysWhileAScriptIsConnected();
    void runRepliesAsVorixRunAndAnswersPausesUnattended();
    void windowEndsAScriptsRunAndTellsTheScript();
    void downloadUploadAndExecuteGoThroughTheWindow();
    void windowEndsAScriptsStoredProgramAndTellsTheScript();
    void badFilesAreRefusedBeforeAnythingIsSent();
    void busyWindowRefusesRunsAndTransfers();
    void scriptGoneThenRecoveryLeavesTheWindowServing();
    void whatTheWindowTellsDuringARequestIsInTheReply();
    void filesThatAreNotRegularAreRefusedWithoutBlocking();
    void stepsAlongThePipetteAndRoutesGoThroughTheWindow();
    void scriptThatGoesAwayMidRouteSendsNoFurtherLeg();
    void scriptsFollowThePipetteFileAndRefuseARouteNobodyCanTell();
    void aLostLineCutsARequestShortWithOneStatus_data();
    void aLostLineCutsARequestShortWithOneStatus();
    void aScriptLeavingDuringTheRecoveryQuestionAsksNothingMore();
    void aScriptsCutOffDownloadIsCompletedWithCancelWhileOthersAreTurnedAway();
};

void WindowScriptsTest::scriptsMoveShowsOnThePlanWithTheWindowLocked()
{
    ScriptedWindow w(1.0);
    QVERIFY(QTest::qWaitForWindowExposed(w.frame));
    QTRY_VERIFY(w.frame->view()->geometry().valid() && !w.frame->view()->planImage().isNull());
    QCoreApplication::processEvents();
    const PlotGeometry& plot = w.frame->view()->geometry();
    const StagePosition from = w.frame->stage().position();
    bool lockedDuringTheMove = false;
    whenReady(
        w.frame, [&] { return w.frame->moveInProgress() && w.frame->stage().busy(); },
        [&] {
            lockedDuringTheMove = !w.frame->controlsBar()->edit(res::IDC_EDIT_X)->isEnabled() &&
                                  !w.frame->controlsBar()->button(res::IDC_MOVE)->isEnabled() &&
                                  w.frame->action(res::ID_STOP)->isEnabled();
        });
    w.send(R"({"request":"move","x":300,"y":-200,"z":100,"id":1})");
    const QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(reply.value("command").toString(), "move");
    QCOMPARE(reply.value("id").toInt(), 1);
    QCOMPARE((StagePosition{reply.value("x").toInt(), reply.value("y").toInt(), reply.value("z").toInt()}),
             (StagePosition{300, -200, 100}));
    QVERIFY(lockedDuringTheMove);
    QCOMPARE(lastMove(w.fx.wire()), um(300, -200, 100));
    // The marker stands at the target, and the old one is painted over.
    const QImage plan = w.frame->view()->planImage();
    QVERIFY(markerPixels(plot, from) != markerPixels(plot, um(300, -200, 100)));
    QCOMPARE(pixelsOf(plan, CVorixView::kMarkerColor), markerPixels(plot, um(300, -200, 100)));
    QVERIFY(w.frame->controlsBar()->edit(res::IDC_EDIT_X)->isEnabled());
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

// Stop (the toolbar's, Escape's) or the close box during a script's move: the move is stopped and the
// script told so, with the position reached. After Stop the window serves the next request; after the
// close box it closes.
void WindowScriptsTest::windowEndsAScriptsMoveAndTellsTheScript()
{
    for (const WindowEnding& c : kWindowEndings) {
        const QByteArray what = c.what;
        ScriptedWindow w(1.0);
        whenReady(
            w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
            [&] { c.end(w.frame); });
        w.fx.device.clearReceived();
        w.send(R"({"request":"move","x":10000,"y":0,"z":0})");
        const QJsonObject reply = w.reply();
        QCOMPARE(reply.value("exit").toInt(), int(cli::kExitInterrupted));
        QCOMPARE(reply.value("error").toString(), QString(c.error));
        // The position reached, as the controller reports it after the stop.
        const int x = reply.value("x").toInt();
        QVERIFY2(x < 10000, what + ' ' + QByteArray::number(x));
        QCOMPARE(x, w.frame->stage().lastReadUm().X);
        const QList<QByteArray> commands = commandsOnWire(w.fx.wire());
        QVERIFY2(commands.size() >= 2, what);
        QCOMPARE(commands[0][0], 'm');
        QCOMPARE(commands[1], hexBytes("03 0D"));
        QVERIFY2(!w.fx.device.moving(), what);
        if (c.closes) {
            QTRY_VERIFY2(!w.frame->isVisible(), what);
            continue;
        }
        // The next request is served as usual.
        w.send(R"({"request":"position"})");
        QCOMPARE(w.reply().value("x").toInt(), x);
    }
}

// A script that goes away during its move, or during its run's first move: the window stops the stage
// there, as Stop does, and the run goes no further.
void WindowScriptsTest::scriptThatGoesAwayMidRequestStopsTheStage_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("move") << QByteArray(R"({"request":"move","x":10000,"y":0,"z":0})");
    QTest::newRow("run") << QByteArray(R"({"request":"run","file":"FILE"})");
}

void WindowScriptsTest::scriptThatGoesAwayMidRequestStopsTheStage()
{
    QFETCH(QByteArray, request);
    // Each row has its own bound: a window that no longer stops the stage fails this row at once, and
    // the next row starts afresh.
    const Watchdog bound(60, "a script that went away mid-request: the window never ended the request");
    ScriptedWindow w(1.0);
    const QString list = w.fx.dir.filePath("list.dat");
    writeFile(list, "Move, 10000, 0, 0\r\nMove, 0, 0, 0\r\n");
    bool gone = false;
    whenReady(
        w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
        [&] {
            w.client.abort();
            gone = true;
        });
    w.fx.device.clearReceived();
    w.send(withFile(request.constData(), list));
    QTRY_VERIFY_WITH_TIMEOUT(gone && !w.server->clientConnected() && !w.server->requestUnderWay(), 20000);
    const QByteArray wire = w.fx.wire();
    QVERIFY2(movesOnWire(wire).size() == 1, wire.toHex(' '));
    // The interrupt follows the move.
    const QList<QByteArray> commands = commandsOnWire(wire);
    qsizetype move = 0;
    while (move < commands.size() && !commands[move].startsWith('m'))
        ++move;
    QVERIFY(move + 1 < commands.size() && commands[move + 1] == hexBytes("03 0D"));
    QVERIFY(!w.fx.device.moving());
    QVERIFY(w.frame->stage().lastReadUm().X < 10000);
    // Stop the simulated stage whatever happened, so that nothing carries over to the next row.
    w.fx.device.setPosition(w.fx.device.position());
}

void WindowScriptsTest::busyWindowRefusesAScript()
{
    ScriptedWindow w(1.0);
    // The window's own move: a script's request is refused, not queued behind it.
    QJsonObject duringMove;
    whenReady(
        w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
        [&] {
            w.send(R"({"request":"move","x":-500,"y":0,"z":0})");
            duringMove = w.reply();
            w.frame->action(res::ID_STOP)->trigger();
        });
    w.frame->controlsBar()->edit(res::IDC_EDIT_X)->setText("10000");
    w.frame->controlsBar()->button(res::IDC_MOVE)->click();
    QCOMPARE(duringMove.value("exit").toInt(), int(cli::kExitBusy));
    QCOMPARE(duringMove.value("command").toString(), "move");
    QVERIFY(duringMove.value("error").toString().contains("busy"));
    QCOMPARE(movesOnWire(w.fx.wire()).size(), 1);

    // A dialog open in the window.
    QJsonObject duringDialog;
    w.fx.modals.expect([&](QWidget* modal) {
        w.send(R"({"request":"position"})");
        duringDialog = w.reply();
        static_cast<QDialog*>(modal)->reject();
    });
    w.frame->RunCommand(res::ID_SETUP_VELOCITY);
    QCOMPARE(duringDialog.value("exit").toInt(), int(cli::kExitBusy));
    QCOMPARE(w.fx.modals.unexpected(), QStringList());
}

void WindowScriptsTest::positionStepGotoAndHaltGoThroughTheWindow()
{
    ScriptedWindow w(0);
    w.fx.device.setPosition({umToMicrosteps(1000), umToMicrosteps(2000), umToMicrosteps(3000)});
    w.send(R"({"request":"position"})");
    QJsonObject reply = w.reply();
    QCOMPARE(reply.value("x").toInt(), 1000);
    // The controls bar shows what the script read.
    QCOMPARE(w.frame->controlsBar()->edit(res::IDC_EDIT_Z)->text(), "3000");
    // A step goes from where the stage is, read anew.
    w.fx.device.setPosition({umToMicrosteps(1500), umToMicrosteps(2000), umToMicrosteps(3000)});
    w.send(R"({"request":"step","axis":"X","delta":-25})");
    reply = w.reply();
    QCOMPARE(reply.value("x").toInt(), 1475);
    QCOMPARE(lastMove(w.fx.wire()), um(1475, 2000, 3000));
    // Position 1 of the window (100 200 -300 in the settings file).
    w.send(R"({"request":"goto","preset":1})");
    reply = w.reply();
    QCOMPARE(lastMove(w.fx.wire()), um(100, 200, -300));
    QCOMPARE(reply.value("z").toInt(), -300);
    // Halt: the executors' sequence, with the stored velocity back at its end.
    w.fx.device.clearReceived();
    w.send(R"({"request":"halt"})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    const QList<QByteArray> commands = commandsOnWire(w.fx.wire());
    QVERIFY(commands.size() >= 4);
    QCOMPARE(commands[0], hexBytes("56 01 00 0D"));
    QVERIFY(commands.contains(hexBytes("03 0D")));
    QVERIFY(commands.contains(hexBytes("56 E8 03 0D")));
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

// A script's mark goes into the window's own book (and its file), names the book refuses are answered
// with 2, and goto by name goes where the mark was made; nothing stands in the window.
void WindowScriptsTest::aScriptMarksInTheWindowsBookAndGoesBackByName()
{
    ScriptedWindow w(0);
    w.fx.device.setPosition({umToMicrosteps(1000), umToMicrosteps(2000), umToMicrosteps(3000)});
    w.send(R"({"request":"mark","name":"Cell A","note":"first patch"})");
    QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(reply.value("name").toString(), "Cell A");
    QCOMPARE(reply.value("note").toString(), "first patch");
    QCOMPARE(reply.value("y").toInt(), 2000);
    QCOMPARE(w.frame->stage().book().book().size(), 1);
    QCOMPARE(loadPositionBook(w.fx.dir.filePath(kPositionBookFileName)).book, w.frame->stage().book().book());

    w.send(R"({"request":"mark","name":"cell a"})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitUsage));
    QVERIFY(reply.value("error").toString().contains("already"));
    QCOMPARE(w.frame->stage().book().book().size(), 1);

    w.fx.device.setPosition({0, 0, 0});
    w.send(R"({"request":"goto","preset":"Cell A","no-route":true})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(lastMove(w.fx.wire()), um(1000, 2000, 3000));

    w.fx.device.clearReceived();
    w.send(R"({"request":"goto","preset":"Cell B"})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitUsage));
    QVERIFY(reply.value("error").toString().contains("no position \"Cell B\""));
    QVERIFY(!w.fx.wire().contains('m'));
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

// Each request of a script that would leave the box is answered with 10 and the reason, nothing moves,
// and nothing stands in the window. Box X -1000..1000, Z -200..1000; Position 1 is at Z -300.
void WindowScriptsTest::safeTravelRefusalIsToldToTheScriptNotInABox_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("said");
    QTest::newRow("move") << QByteArray(R"({"request":"move","x":1500,"y":0,"z":0})")
                          << QString::fromUtf8("X 1500 µm is outside the safe travel");
    QTest::newRow("step") << QByteArray(R"({"request":"step","axis":"X","delta":1001})")
                          << QString::fromUtf8("X 1001 µm is outside the safe travel");
    QTest::newRow("goto") << QByteArray(R"({"request":"goto","preset":1})")
                          << QString::fromUtf8("Z −300 µm is outside the safe travel");
    QTest::newRow("goto by route")
        << QByteArray(R"({"request":"goto","preset":1,"route":true})")
        << QString::fromUtf8(
               "The route would leave the safe travel on its way out along the pipette: Z −325 µm");
    QTest::newRow("execute") << QByteArray(R"({"request":"execute","slot":3})")
                             << QString::fromUtf8(
                                    "Step 1 of program 3 would take X to 5000 µm, 4000 µm past");
}

void WindowScriptsTest::safeTravelRefusalIsToldToTheScriptNotInABox()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, said);
    ScriptedWindow w(0);
    w.fx.device.setProgram(3, {{1000, 5000 * 25, 0, 0}});
    SafeTravel travel;
    travel.enabled = true;
    travel.axes[0] = {-1000, 1000};
    travel.axes[2] = {-200, 1000};
    w.frame->commands().safeTravel().set(travel);
    QVERIFY(savePipetteFile(w.fx.dir.filePath(kPipetteFileName),
                            PipetteSettings{{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, false}));
    w.fx.device.clearReceived();
    w.send(request);
    const QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitSafeTravel));
    QVERIFY2(reply.value("error").toString().contains(said), qPrintable(reply.value("error").toString()));
    QVERIFY(movesOnWire(w.fx.wire()).isEmpty());
    QVERIFY(!w.fx.wire().contains(hexBytes("6B 03 00 0D")));
    QCOMPARE(w.fx.device.position().x, 0);
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

void WindowScriptsTest::statusBarSaysWhileAScriptIsConnected()
{
    ScriptedWindow w(0);
    QLabel* note = w.frame->statusPanes()->scriptLabel();
    QCOMPARE(note->text(), "Script connected");
    QCOMPARE(note->accessibleName(), "Script connected");
    QTRY_VERIFY(note->isVisible());
    w.client.disconnectFromServer();
    QTRY_VERIFY(!note->isVisible());
    QLocalSocket another;
    another.connectToServer(w.path);
    QTRY_VERIFY(note->isVisible());
}

void WindowScriptsTest::runRepliesAsVorixRunAndAnswersPausesUnattended()
{
    ScriptedWindow w(0);
    const QString list = w.fx.dir.filePath("list.dat");
    writeFile(list, "Move, 100, 0, 0\r\nPause \r\nMove, 200, 0, 0\r\n");
    struct Case {
        const char* request;
        int exit;
        int lines;
        int passes;
        QList<StagePosition> moves;
        bool halted;  // the halt sequence at the Pause: the slowest velocity, continue and the interrupt
    };
    const Case cases[] = {
        // Nobody to ask: the run halts at the Pause, as vorix-run's does without a terminal.
        {R"({"request":"run","file":"FILE"})", int(cli::kExitHalted), 1, 0, {um(100, 0, 0)}, true},
        {R"({"request":"run","file":"FILE","on-pause":"halt"})",
         int(cli::kExitHalted),
         1,
         0,
         {um(100, 0, 0)},
         true},
        {R"({"request":"run","file":"FILE","on-pause":"continue","loop":2})",
         0,
         6,
         2,
         {um(100, 0, 0), um(200, 0, 0), um(100, 0, 0), um(200, 0, 0)},
         false},
    };
    for (const Case& c : cases) {
        w.fx.device.setPosition({});
        w.fx.device.clearReceived();
        w.send(withFile(c.request, list));
        const QJsonObject reply = w.reply();
        QVERIFY2(reply.value("exit").toInt() == c.exit, c.request);
        QCOMPARE(reply.value("command").toString(), "run");
        QCOMPARE(reply.value("lines").toInt(), c.lines);
        QCOMPARE(reply.value("passes").toInt(), c.passes);
        QCOMPARE(reply.value("x").toInt(), positionToUm(c.moves.constLast()).X);
        QCOMPARE(movesOnWire(w.fx.wire()), c.moves);
        QCOMPARE(commandsOnWire(w.fx.wire()).contains(hexBytes("56 01 00 0D")), c.halted);
        if (c.exit == int(cli::kExitHalted))
            QVERIFY(reply.value("error").toString().contains("Pause"));
        // Every run ends with the window's stored velocity.
        QCOMPARE(commandsOnWire(w.fx.wire()).constLast(), hexBytes("56 E8 03 0D"));
    }
    QCOMPARE(w.fx.prompter.shown().size(), 0);
    QVERIFY(w.frame->controlsBar()->edit(res::IDC_EDIT_X)->isEnabled());
}

// Escape in the window, or its close box, during a script's run: the move under way is stopped, the run
// goes no further, and the script is told which of the two ended it. A close is carried out only then,
// and saves the settings as usual.
void WindowScriptsTest::windowEndsAScriptsRunAndTellsTheScript()
{
    for (const WindowEnding& c : kWindowEndings) {
        const QByteArray what = c.what;
        ScriptedWindow w(1.0);
        const QString list = w.fx.dir.filePath("list.dat");
        writeFile(list, "Move, 10000, 0, 0\r\nMove, 0, 0, 0\r\nMove, 5000, 0, 0\r\n");
        bool lockedDuringTheRun = false;
        bool openDuringTheRun = false;
        whenReady(
            w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
            [&] {
                lockedDuringTheRun = !w.frame->controlsBar()->button(res::IDC_MOVE)->isEnabled();
                c.end(w.frame);
                openDuringTheRun = w.frame->isVisible();
            });
        w.fx.device.clearReceived();
        w.send(withFile(R"({"request":"run","file":"FILE","loop":1})", list));
        const QJsonObject reply = w.reply();
        QVERIFY2(lockedDuringTheRun && openDuringTheRun, what);
        QCOMPARE(reply.value("exit").toInt(), int(cli::kExitInterrupted));
        QCOMPARE(reply.value("error").toString(), QString(c.error));
        QCOMPARE(reply.value("lines").toInt(), 0);
        QCOMPARE(reply.value("passes").toInt(), 0);
        QVERIFY2(reply.value("x").toInt() < 10000, what);
        QCOMPARE(reply.value("x").toInt(), w.frame->stage().lastReadUm().X);
        // The first move was stopped, and the run went no further.
        QCOMPARE(movesOnWire(w.fx.wire()).size(), 1);
        QVERIFY2(commandsOnWire(w.fx.wire()).contains(hexBytes("03 0D")), what);
        QVERIFY2(!w.fx.device.moving(), what);
        QCOMPARE(w.fx.prompter.shown().size(), 0);
        if (c.closes) {
            QTRY_VERIFY2(!w.frame->isVisible(), what);
            QVERIFY2(!w.fx.settingsOnDisk().isEmpty(), what);
        } else {
            QVERIFY2(w.frame->isVisible(), what);
        }
    }
}

void WindowScriptsTest::downloadUploadAndExecuteGoThroughTheWindow()
{
    ScriptedWindow w(0);
    const QString list = w.fx.dir.filePath("list.dat");
    writeFile(list, "Move, 1, 2, 3\r\nLow, 500\r\nMove, 10, -20, 30\r\n");
    w.fx.device.clearReceived();
    w.send(withFile(R"({"request":"download","slot":7,"file":"FILE","id":1})", list));
    QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(reply.value("command").toString(), "download");
    QCOMPARE(reply.value("slot").toInt(), 7);
    QCOMPARE(reply.value("steps").toInt(), 2);
    // The download message: 'd', slot 7 and 2 steps, then the steps; the refresh closes it.
    QVERIFY(w.fx.wire().startsWith(hexBytes("64 07 00 02 00 0D")));
    QCOMPARE(w.fx.device.program(7).size(), size_t(2));

    const QString copy = w.fx.dir.filePath("copy.dat");
    w.send(withFile(R"({"request":"upload","slot":7,"file":"FILE"})", copy));
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(reply.value("steps").toInt(), 2);
    QCOMPARE(reply.value("file").toString(), copy);
    QVERIFY(readFile(copy).contains("10, -20, 30"));

    // The stored program's run: the probe, the run in relative mode, its close, and absolute mode again,
    // as vorix-run sends them.
    w.fx.device.setProgram(3, {{1000, 250, 0, 0}, {1000, 0, 250, 0}});
    w.fx.device.clearReceived();
    w.send(R"({"request":"execute","slot":3,"relative":true})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QCOMPARE(reply.value("slot").toInt(), 3);
    QCOMPARE(reply.value("relative").toBool(), true);
    QCOMPARE(w.fx.wire(), hexBytes("75 03 00 0D  62 0D  6B 03 00 0D  6E 0D  63 0D  56 E8 03 0D  61 0D"));
    QVERIFY(!w.fx.device.relativeMode());
    QCOMPARE(reply.value("x").toInt(), w.frame->stage().lastReadUm().X);

    // An empty slot: the probe alone.
    w.fx.device.clearReceived();
    w.send(R"({"request":"execute","slot":5})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitEmptySlot));
    QCOMPARE(reply.value("error").toString(), "program slot 5 holds no program");
    QCOMPARE(w.fx.wire(), hexBytes("75 05 00 0D"));
    // A slot whose last download did not complete: said so, not taken for an empty slot, and nothing
    // goes out for it.
    UnfinishedSlots::mark(3);
    w.fx.device.clearReceived();
    w.send(R"({"request":"execute","slot":3})");
    reply = w.reply();
    UnfinishedSlots::clear(3);
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitEmptySlot));
    QVERIFY2(reply.value("error").toString().startsWith(
                 "the last download to program slot 3 did not complete; download the program to it again"),
             qPrintable(reply.value("error").toString()));
    QCOMPARE(w.fx.wire(), QByteArray());
    w.fx.device.clearReceived();
    w.send(withFile(R"({"request":"upload","slot":5,"file":"FILE"})", copy));
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitEmptySlot));
    QVERIFY(readFile(copy).contains("10, -20, 30"));  // left as it was
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

// Escape in the window, or its close box, during a script's stored program: the program is stopped as
// Stop stops it, and the script is told which of the two ended it; a close is carried out only then.
void WindowScriptsTest::windowEndsAScriptsStoredProgramAndTellsTheScript()
{
    for (const WindowEnding& c : kWindowEndings) {
        const QByteArray what = c.what;
        ScriptedWindow w(1.0);
        w.fx.device.setProgram(3, {{1000, 250000, 0, 0}});
        bool lockedDuringTheRun = false;
        bool openDuringTheRun = false;
        whenReady(
            w.frame, [&] { return w.fx.device.programRunning() && w.fx.device.moving(); },
            [&] {
                lockedDuringTheRun = !w.frame->controlsBar()->button(res::IDC_MOVE)->isEnabled();
                c.end(w.frame);
                openDuringTheRun = w.frame->isVisible();
            });
        w.send(R"({"request":"execute","slot":3})");
        const QJsonObject reply = w.reply();
        QVERIFY2(lockedDuringTheRun && openDuringTheRun, what);
        QCOMPARE(reply.value("exit").toInt(), int(cli::kExitInterrupted));
        QCOMPARE(reply.value("error").toString(), QString(c.error));
        QVERIFY2(reply.value("x").toInt() < 10000, what);
        QCOMPARE(reply.value("x").toInt(), w.frame->stage().lastReadUm().X);
        QVERIFY2(!w.fx.device.programRunning(), what);
        QVERIFY2(!w.fx.device.moving(), what);
        if (c.closes) {
            QTRY_VERIFY2(!w.frame->isVisible(), what);
            QVERIFY2(!w.fx.settingsOnDisk().isEmpty(), what);
        } else {
            QVERIFY2(w.frame->controlsBar()->button(res::IDC_MOVE)->isEnabled(), what);
        }
    }
}

void WindowScriptsTest::badFilesAreRefusedBeforeAnythingIsSent()
{
    ScriptedWindow w(0);
    const QString missing = w.fx.dir.filePath("missing.dat");
    const QString noFolder = w.fx.dir.filePath("no/such/folder/out.dat");
    const QString outside = w.fx.dir.filePath("outside.dat");
    writeFile(outside, "Move, 0, 0, 0\r\nMove, 1500, 0, 0\r\n");
    SafeTravel travel;
    travel.enabled = true;
    travel.axes[0] = {-1000, 1000};
    w.frame->commands().safeTravel().set(travel);
    const std::pair<QByteArray, int> cases[] = {
        {withFile(R"({"request":"run","file":"FILE"})", missing), int(cli::kExitFile)},
        {withFile(R"({"request":"download","slot":1,"file":"FILE"})", missing), int(cli::kExitFile)},
        {withFile(R"({"request":"upload","slot":1,"file":"FILE"})", noFolder), int(cli::kExitFile)},
        // A list that leaves the safe travel on any line is refused whole, before its first move.
        {withFile(R"({"request":"run","file":"FILE"})", outside), int(cli::kExitSafeTravel)},
        {withFile(R"({"request":"download","slot":1,"file":"FILE"})", outside), int(cli::kExitSafeTravel)},
        // The window does not know the script's working folder.
        {R"({"request":"run","file":"list.dat"})", int(cli::kExitUsage)},
        {R"({"request":"upload","slot":1,"file":"-"})", int(cli::kExitUsage)},
    };
    for (const auto& [request, exit] : cases) {
        w.fx.device.clearReceived();
        w.send(request);
        const QJsonObject reply = w.reply();
        QVERIFY2(reply.value("exit").toInt() == exit, request.constData());
        QVERIFY(!reply.value("error").toString().isEmpty());
        QVERIFY2(w.fx.wire().isEmpty(), request.constData());
    }
    QVERIFY(!QFile::exists(noFolder));
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

void WindowScriptsTest::busyWindowRefusesRunsAndTransfers()
{
    ScriptedWindow w(1.0);
    const QString list = w.fx.dir.filePath("list.dat");
    writeFile(list, "Move, 1, 0, 0\r\n");
    QList<QJsonObject> replies;
    whenReady(
        w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
        [&] {
            for (const char* request :
                 {R"({"request":"run","file":"FILE"})", R"({"request":"download","slot":1,"file":"FILE"})",
                  R"({"request":"upload","slot":1,"file":"FILE"})", R"({"request":"execute","slot":1})"}) {
                w.send(withFile(request, list));
                replies << w.reply();
            }
            w.frame->action(res::ID_STOP)->trigger();
        });
    w.frame->controlsBar()->edit(res::IDC_EDIT_X)->setText("10000");
    w.frame->controlsBar()->button(res::IDC_MOVE)->click();
    QCOMPARE(replies.size(), 4);
    for (const QJsonObject& reply : replies)
        QCOMPARE(reply.value("exit").toInt(), int(cli::kExitBusy));
    QCOMPARE(movesOnWire(w.fx.wire()).size(), 1);
    for (const QByteArray& command : commandsOnWire(w.fx.wire()))
        QVERIFY(command[0] != 'd' && command[0] != 'k' && command[0] != 'u');
    QCOMPARE(readFile(list), QByteArray("Move, 1, 0, 0\r\n"));
}

// A script that goes away during its move while the controller has stopped answering: the window stops
// the stage, its position read times out, the user answers the recovery question and picks the port.
// The connection is not freed while its request is on the stack, and the window serves the next script.
void WindowScriptsTest::scriptGoneThenRecoveryLeavesTheWindowServing()
{
    ScriptedWindow w(1.0, true);
    w.fx.prompter.answer(PromptAnswer::Yes);
    // The communications dialog runs an event loop of its own while the user picks the port.
    w.fx.onCommChoice = [&w](LinkSettings&) {
        QEventLoop dialog;
        QTimer::singleShot(50, &dialog, &QEventLoop::quit);
        dialog.exec();
        w.fx.device.setFault({});
    };
    bool gone = false;
    whenReady(
        w.frame, [&] { return w.frame->stage().busy() && w.fx.device.moving(); },
        [&] {
            w.fx.device.setFault({sim::FaultMode::Silent});
            w.client.abort();
            gone = true;
        });
    // The window's end of the script's connection is never freed while the request is on the stack.
    QTRY_VERIFY(w.server->clientConnected());
    bool freedDuringTheRequest = false;
    for (QLocalSocket* end : w.server->findChildren<QLocalSocket*>())
        QObject::connect(end, &QObject::destroyed,
                         [&] { freedDuringTheRequest |= w.server->requestUnderWay(); });
    w.send(R"({"request":"move","x":10000,"y":0,"z":0})");
    QTRY_VERIFY_WITH_TIMEOUT(gone && !w.server->clientConnected() && !w.server->requestUnderWay(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(w.fx.commChoices == 1, "the recovery's choice of port never came", 30000);
    QVERIFY(!freedDuringTheRequest);
    // The recovery question, then what the recovery did to the move: the controller was told to stop on
    // the reopened port (a silent controller may never have heard the Stop).
    QCOMPARE(w.fx.prompter.shown().size(), 2);
    QVERIFY(w.fx.prompter.shown()[0].text.startsWith("Cannot communicate with the controller"));
    QVERIFY(w.fx.prompter.shown()[1].text.startsWith("The line to the controller was lost during the move"));
    // Events that were pending (the gone connection's) are handled with the window still standing.
    QTest::qWait(50);
    QLocalSocket next;
    next.connectToServer(w.path);
    QVERIFY2(next.waitForConnected(5000), "the window took no new script after the recovery");
    next.write("{\"request\":\"position\"}\n");
    QTRY_VERIFY2_WITH_TIMEOUT(next.canReadLine(), "no reply to the next script's position request", 30000);
    QCOMPARE(QJsonDocument::fromJson(next.readLine()).object().value("exit").toInt(), 0);
}

// Whatever a runner or the link tells the window's user during a script's request goes into the reply,
// and work that was not done is never a success: a stored program whose mode command went unanswered
// never started; a move or a run whose position read ended in a recovery did not reach its target.
void WindowScriptsTest::whatTheWindowTellsDuringARequestIsInTheReply()
{
    struct Case {
        const char* request;
        char silentOn;     // the command the controller leaves unanswered, once
        const char* told;  // a text the reply carries
        bool executed;     // the program's run command went out
    };
    const Case cases[] = {
        {R"({"request":"execute","slot":3})", 'a', "program was not started", false},
        {R"({"request":"move","x":100,"y":0,"z":0})", 'c', "stopped answering", false},
        {R"({"request":"run","file":"FILE"})", 'c', "stopped answering", false},
    };
    for (const Case& c : cases) {
        ScriptedWindow w(0, true);
        const QString list = w.fx.dir.filePath("list.dat");
        writeFile(list, "Move, 100, 0, 0\r\nMove, 200, 0, 0\r\n");
        w.fx.device.setProgram(3, {{1000, 250, 0, 0}});
        w.fx.device.setFault({sim::FaultMode::Silent, 0, 1, c.silentOn});
        w.fx.prompter.answer(PromptAnswer::Yes);
        w.fx.onCommChoice = [&w](LinkSettings&) { w.fx.device.setFault({}); };
        w.fx.device.clearReceived();
        w.send(withFile(c.request, list));
        const QJsonObject reply = w.reply();
        QVERIFY2(reply.value("exit").toInt() == int(cli::kExitSilent),
                 c.request + (' ' + QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        const QString all = reply.value("error").toString() + ' ' +
                            QJsonDocument(reply.value("told").toArray()).toJson(QJsonDocument::Compact);
        QVERIFY2(all.contains(c.told, Qt::CaseInsensitive), qPrintable(c.request + (' ' + all)));
        bool executed = false;
        for (const QByteArray& command : commandsOnWire(w.fx.wire()))
            executed = executed || command.startsWith('k');
        QCOMPARE(executed, c.executed);
    }
}

// A file the window would open by its name that is not a regular file (its own standard input, a named
// pipe with nobody writing) is refused at once, and the window stays free.
void WindowScriptsTest::filesThatAreNotRegularAreRefusedWithoutBlocking()
{
    ScriptedWindow w(0);
    const QString pipe = w.fx.dir.filePath("pipe");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    for (const char* request :
         {R"({"request":"run","file":"FILE"})", R"({"request":"download","slot":2,"file":"FILE"})",
          R"({"request":"upload","slot":2,"file":"FILE"})"}) {
        // /dev/stdin and /proc/self/... name the window's own files, whatever they lead to.
        for (const QString& file : {QStringLiteral("/dev/null"), pipe, QStringLiteral("/dev/stdin"),
                                    QStringLiteral("/proc/self/environ"), QStringLiteral("/dev/fd/0")}) {
            w.fx.device.clearReceived();
            w.send(withFile(request, file));
            const QJsonObject reply = w.reply();
            const QByteArray what = withFile(request, file);
            QVERIFY2(reply.value("exit").toInt() == int(cli::kExitFile), what);
            QVERIFY2(reply.value("error").toString().contains("not a regular file"), what);
            QVERIFY2(w.fx.wire().isEmpty(), what);
        }
    }
}

// A script's step along the pipette and its goto by the route run as the window's own: the same legs
// on the wire, the reply where the line ended; without a pipette they are refused with status 3.
void WindowScriptsTest::stepsAlongThePipetteAndRoutesGoThroughTheWindow()
{
    ScriptedWindow w(0);
    w.send(R"({"request":"step","axis":"advance","delta":20})");
    QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitFile));
    QVERIFY(reply.value("error").toString().contains("no pipette is set"));

    const PipetteSettings pipette{{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, true};
    QVERIFY(savePipetteFile(w.fx.dir.filePath(kPipetteFileName), pipette));
    w.fx.device.clearReceived();
    w.send(R"({"request":"step","axis":"advance","delta":20})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    QList<StagePosition> expected;
    for (const PlannedLeg& leg : planStep({0, 0, 0}, pipette, 20).legs)
        expected << leg.target;
    QCOMPARE(movesOnWire(w.fx.wire()), expected);
    QCOMPARE(reply.value("z").toInt(), microstepsToUm(expected.last().Z));

    // Routes on: goto takes the route from where the stage is; --no-route the one move.
    const StagePosition from = expected.last();
    w.fx.device.clearReceived();
    w.send(R"({"request":"goto","preset":1})");
    reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), 0);
    expected.clear();
    for (const PlannedLeg& leg : planRoute(from, um(100, 200, -300), pipette).legs)
        expected << leg.target;
    QCOMPARE(movesOnWire(w.fx.wire()), expected);
    w.fx.device.clearReceived();
    w.send(R"({"request":"goto","preset":"home","no-route":true})");
    reply = w.reply();
    QCOMPARE(movesOnWire(w.fx.wire()), (QList<StagePosition>{{0, 0, 0}}));
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

void WindowScriptsTest::scriptThatGoesAwayMidRouteSendsNoFurtherLeg()
{
    ScriptedWindow w(1.0);
    w.frame->setVelocity(20);
    w.frame->SendStoredVelocity();
    QVERIFY(savePipetteFile(w.fx.dir.filePath(kPipetteFileName),
                            PipetteSettings{{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, true}));
    bool gone = false;
    whenReady(
        w.frame, [&] { return w.fx.device.moving() && movesOnWire(w.fx.wire()).size() == 2; },
        [&] {
            w.client.abort();
            gone = true;
        });
    w.fx.device.clearReceived();
    w.send(R"({"request":"goto","preset":1})");
    QTRY_VERIFY_WITH_TIMEOUT(gone && !w.server->clientConnected() && !w.server->requestUnderWay(), 30000);
    QVERIFY(!w.frame->planRunning());
    const QList<QByteArray> commands = commandsOnWire(w.fx.wire());
    QCOMPARE(movesOnWire(w.fx.wire()).size(), 2);
    const qsizetype interrupt = commands.indexOf(hexBytes("03 0D"));
    QVERIFY(interrupt > 0);
    for (const QByteArray& command : commands.mid(interrupt))
        QVERIFY(!command.startsWith('m'));
    QVERIFY(!w.fx.device.moving());
}

// The window reads the pipette file before each line a script asks for, as its own Advance does: an
// edited file is in force at once, and one that cannot be read refuses a goto that may have wanted
// the route (status 3) while --no-route still makes the one move.
void WindowScriptsTest::scriptsFollowThePipetteFileAndRefuseARouteNobodyCanTell()
{
    ScriptedWindow w(0);
    const QString path = w.fx.dir.filePath(kPipetteFileName);
    PipetteSettings pipette{{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, false};
    QVERIFY(savePipetteFile(path, pipette));
    w.send(R"({"request":"step","axis":"advance","delta":10})");
    QCOMPARE(w.reply().value("exit").toInt(), 0);
    const StagePosition after30 = w.frame->stage().position();
    QCOMPARE(after30, alongPipette({0, 0, 0}, pipette.direction, 10));

    // Steps asked again and again continue one line: ten of 1 um at 30 degrees end where one of 10 would
    // (216.5 microsteps along X, not the 220 of ten steps rounded one by one), and a withdrawal of 10
    // comes back.
    w.send(R"({"request":"step","axis":"withdraw","delta":10})");
    QCOMPARE(w.reply().value("exit").toInt(), 0);
    QCOMPARE(w.frame->stage().position(), (StagePosition{0, 0, 0}));
    for (int i = 0; i < 10; ++i) {
        w.send(R"({"request":"step","axis":"advance","delta":1})");
        QCOMPARE(w.reply().value("exit").toInt(), 0);
    }
    QCOMPARE(w.frame->stage().position(), (StagePosition{217, 0, 125}));
    QCOMPARE(w.frame->stage().position(), after30);

    pipette.direction = {60.0, PipettePointing::MinusX, std::nullopt};
    QVERIFY(savePipetteFile(path, pipette));
    w.fx.device.clearReceived();
    w.send(R"({"request":"step","axis":"advance","delta":10})");
    QCOMPARE(w.reply().value("exit").toInt(), 0);
    QList<StagePosition> expected;
    for (const PlannedLeg& leg : planStep(after30, pipette, 10).legs)
        expected << leg.target;
    QCOMPARE(movesOnWire(w.fx.wire()), expected);

    writeFile(path, "tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 1000000\nroutes 1\n");
    w.fx.device.clearReceived();
    w.send(R"({"request":"goto","preset":1})");
    QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitFile));
    QVERIFY2(reply.value("error").toString().contains(
                 "(line 5, \"withdraw 1000000\": the withdraw distance must lie between 1 and 25400 µm), so "
                 "whether this move should take the safe route cannot be told"),
             qPrintable(reply.value("error").toString()));
    QVERIFY(movesOnWire(w.fx.wire()).isEmpty());
    w.send(R"({"request":"goto","preset":1,"no-route":true})");
    QCOMPARE(w.reply().value("exit").toInt(), 0);
    QCOMPARE(movesOnWire(w.fx.wire()), (QList<StagePosition>{um(100, 200, -300)}));
    QCOMPARE(w.fx.prompter.shown().size(), 0);
}

namespace {

// The window on a controller whose line goes (an adapter pulled out) once `ready` holds, and comes back
// under the same name when the user asks for the port again; the recovery question is answered Yes.
struct LineThatGoes {
    LineThatGoes(ScriptedWindow& w, const std::function<bool()>& ready) : w(w)
    {
        w.fx.prompter.answer(PromptAnswer::Yes);
        w.fx.onCommChoice = [this](LinkSettings&) {
            this->w.fx.device.start();
            this->w.fx.pointPortAtDevice();
            backAt = this->w.fx.device.receivedBytes().size();
        };
        whenReady(w.frame, ready, [this] { this->w.fx.device.closeLine(); });
    }
    // What the reopened port carried.
    QByteArray afterBack() const { return bytesOf(w.fx.device.receivedBytes()).mid(qsizetype(backAt)); }
    int questions() const
    {
        int asked = 0;
        for (const ShownPrompt& shown : w.fx.prompter.shown())
            asked += shown.text == QLatin1String(kCannotCommunicate);
        return asked;
    }

    ScriptedWindow& w;
    size_t backAt = 0;
};

}  // namespace

// A line lost in the middle of a request ends it with the same status whichever request it cut: 6,
// "the line ... was lost", never 130 (Stop's) nor a success; the stop is the first thing on the reopened
// port.
void WindowScriptsTest::aLostLineCutsARequestShortWithOneStatus_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<char>("held");  // the command whose end the controller holds back
    QTest::newRow("move") << QByteArray(R"({"request":"move","x":2000,"y":0,"z":0})") << 'm';
    QTest::newRow("execute") << QByteArray(R"({"request":"execute","slot":3})") << 'k';
}

void WindowScriptsTest::aLostLineCutsARequestShortWithOneStatus()
{
    QFETCH(QByteArray, request);
    QFETCH(char, held);
    const Watchdog bound(60, "a request cut by a lost line was never answered");
    ScriptedWindow w(1.0);
    w.fx.device.setProgram(3, {{1000, 2000 * 25, 0, 0}});
    w.fx.device.setFault({sim::FaultMode::Hold, 0, 1, held});
    LineThatGoes line(w, [&] {
        for (const QByteArray& command : commandsOnWire(w.fx.wire()))
            if (command.startsWith(held))
                return true;
        return false;
    });
    w.fx.device.clearReceived();
    w.send(request);
    const QJsonObject reply = w.reply();
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitLineGone));
    QVERIFY2(reply.value("error").toString().contains("the line to the controller was lost"),
             qPrintable(reply.value("error").toString()));
    QCOMPARE(line.questions(), 1);
    QVERIFY2(line.afterBack().startsWith(protocol::interrupt()), line.afterBack().toHex(' '));
}

// A script that gives up while the window asks its user about the lost line adds no question of its
// own: its Stop cannot reach the controller and sends nothing, the recovery's interrupt is the one stop
// on the reopened port, and another script is told that the stop waits on the person at the window.
void WindowScriptsTest::aScriptLeavingDuringTheRecoveryQuestionAsksNothingMore()
{
    const Watchdog bound(60, "the recovery question with a script leaving");
    ScriptedWindow w(1.0);
    w.fx.device.setFault({sim::FaultMode::Hold, 0, 1, 'm'});
    LineThatGoes line(w, [&] { return movesOnWire(w.fx.wire()).size() == 1; });
    QJsonObject toldMeanwhile;
    w.fx.prompter.onMessage([&](const ShownPrompt& shown) {
        if (shown.text != QLatin1String(kCannotCommunicate))
            return;
        // The script's time-out runs out while the question is up.
        w.client.abort();
        QTRY_VERIFY(!w.server->clientConnected());
        QLocalSocket other;
        other.connectToServer(w.path);
        QVERIFY(other.waitForConnected(5000));
        other.write("{\"request\":\"position\"}\n");
        QTRY_VERIFY(other.canReadLine());
        toldMeanwhile = QJsonDocument::fromJson(other.readLine()).object();
    });
    w.fx.device.clearReceived();
    w.send(R"({"request":"move","x":2000,"y":0,"z":0})");
    QTRY_VERIFY_WITH_TIMEOUT(w.fx.commChoices == 1 && !w.server->requestUnderWay(), 30000);
    QCOMPARE(line.questions(), 1);
    QCOMPARE(w.fx.commChoices, 1);
    // One stop on the reopened port, not one for the question and one for the script.
    const QList<QByteArray> afterBack = commandsOnWire(line.afterBack());
    QVERIFY2(!afterBack.isEmpty() && afterBack.first() == protocol::interrupt(), line.afterBack().toHex(' '));
    QCOMPARE(afterBack.count(protocol::interrupt()), 1);
    QCOMPARE(toldMeanwhile.value("exit").toInt(), int(cli::kExitBusy));
    QCOMPARE(toldMeanwhile.value("recovering").toString(), QString("line gone"));
    QVERIFY(toldMeanwhile.value("error").toString().contains("the stage's stop waits on that person"));
}

// A script's download cut off by a lost line is completed with empty records as the Download window's
// own is: under its own label, with Cancel, and the window goes on serving meanwhile (another script is
// told at once that it is busy).
void WindowScriptsTest::aScriptsCutOffDownloadIsCompletedWithCancelWhileOthersAreTurnedAway()
{
    const Watchdog bound(90, "a script's cut-off download");
    ScriptedWindow w(1.0);
    QString list;
    for (int i = 0; i < 60; ++i)
        list += QStringLiteral("Move, %1, 0, 0\r\n").arg(i);
    const QString file = w.fx.dir.filePath("long.dat");
    writeFile(file, list.toLatin1());
    LineThatGoes line(w, [&] { return w.fx.wire().size() > 6 + 14 * 5; });
    QString label;
    QJsonObject otherReply;
    bool cancelled = false;
    QLocalSocket other;
    QTimer look;
    // Looked at between the filler's records, which keep the window's events going.
    QObject::connect(&look, &QTimer::timeout, [&] {
        CTransferProgress* filling = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<CTransferProgress*>(top);
            if (progress && progress->isVisible() && progress->cancelButton())
                filling = progress;
        }
        if (!filling)
            return;
        if (other.state() == QLocalSocket::UnconnectedState && label.isEmpty()) {
            label = filling->label()->text();
            other.connectToServer(w.path);
            other.write("{\"request\":\"position\"}\n");
            other.flush();
            return;
        }
        if (otherReply.isEmpty() && other.canReadLine())
            otherReply = QJsonDocument::fromJson(other.readLine()).object();
        if (!otherReply.isEmpty() && !cancelled) {
            filling->cancelButton()->click();
            cancelled = true;
        }
    });
    look.start(20);
    w.send(withFile(R"({"request":"download","slot":2,"file":"FILE"})", file));
    const QJsonObject reply = w.reply();
    look.stop();
    QVERIFY(cancelled);
    QVERIFY2(label.startsWith("Completing the cut-off download to program 2 with empty records"),
             qPrintable(label));
    // The second script connected while the first one was connected: refused as busy at once.
    QCOMPARE(otherReply.value("exit").toInt(), int(cli::kExitBusy));
    QCOMPARE(reply.value("exit").toInt(), int(cli::kExitLineGone));
    QCOMPARE(line.questions(), 1);
}

QTEST_MAIN(WindowScriptsTest)
#include "WindowScriptsTest.moc"
