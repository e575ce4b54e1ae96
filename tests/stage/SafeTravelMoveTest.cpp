// The safe travel in the stage window, on the simulated controller: a target outside the box puts
// nothing on the wire and tells the user why, whichever control asked for it, and a run ends before
// its first line outside the box.
#include "FakeLinkClock.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "ctrlprog/dialogs/CDownloadDlg.h"
#include "ctrlprog/dialogs/CExecStoredDlg.h"
#include "hostprog/PathRunner.h"
#include "hostprog/dialogs/CHostProgramsDlg.h"
#include "res/Resources.h"
#include "settings/SafeTravel.h"
#include "setup/CHardwareSetupDlg.h"
#include "setup/CSafeTravelDlg.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"
#include "view/CVorixView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <QLineEdit>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

namespace {

const char* const kBoxFile = "on 1\nX -100 200\nY -12700 12700\nZ -2000 1000\n";

void writeBox(StageFixture& fx, const QByteArray& text)
{
    writeFile(fx.dir.filePath(kSafeTravelFileName), text);
}

}  // namespace

Q_DECLARE_METATYPE(vorix::StagePosition)
Q_DECLARE_METATYPE(vorix::UmPosition)

class SafeTravelMoveTest : public QObject {
    Q_OBJECT
private slots:
    void typedMovesAgainstTheBox_data();
    void typedMovesAgainstTheBox();
    void aRefusedStepLeavesTheNextStepFromWhereTheStageIs();
    void aDamagedFileRefusesEveryMove();
    void aHostRunEndsBeforeItsFirstLineOutsideTheBox();
    void aPathEndsBeforeItsFirstLineOutsideTheBox();
    void limitsSetAtTheBenchHoldForTheNextMove();
    void aListLeavingTheBoxIsNotDownloaded();
    void everyRouteOutsideTheBoxMovesNothing_data();
    void everyRouteOutsideTheBoxMovesNothing();
    void aStageOutsideTheBoxComesBackOneAxisAtATime_data();
    void aStageOutsideTheBoxComesBackOneAxisAtATime();
    void storedProgramsKeepToTheBox_data();
    void storedProgramsKeepToTheBox();
    void setOriginKeepsTheBoxOnTheSamePlace();
    void aBoxChangedWhileTheWindowRunsHoldsAtOnce();
};

void SafeTravelMoveTest::typedMovesAgainstTheBox_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("refusal");  // empty: the move goes
    QTest::newRow("inside") << QStringList{"100", "5000", "-1500"} << QString();
    QTest::newRow("on the bounds") << QStringList{"-100", "-12700", "1000"} << QString();
    QTest::newRow("Z past its maximum")
        << QStringList{"0", "0", "1500"}
        << QString::fromUtf8("Z 1500 µm is outside the safe travel (−2000 to 1000 µm). Nothing was moved.");
    QTest::newRow("X one micrometre under its minimum")
        << QStringList{"-101", "0", "0"}
        << QString::fromUtf8("X −101 µm is outside the safe travel (−100 to 200 µm). Nothing was moved.");
}

void SafeTravelMoveTest::typedMovesAgainstTheBox()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, refusal);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, kBoxFile);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->edit(1001)->setText(edits[0]);
    frame->controlsBar()->edit(1003)->setText(edits[1]);
    frame->controlsBar()->edit(1004)->setText(edits[2]);
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    if (refusal.isEmpty()) {
        const StagePosition target{edits[0].toInt() * 25, edits[1].toInt() * 25, edits[2].toInt() * 25};
        QCOMPARE(commandsOnWire(fx.wire()),
                 (QList<QByteArray>{protocol::move(target), protocol::positionRequest(),
                                    protocol::positionRequest()}));
        QVERIFY(fx.prompter.texts().isEmpty());
    } else {
        // Where the stage stands is asked (a stage outside may come back); no move goes out.
        QCOMPARE(fx.wire(), protocol::positionRequest());
        QCOMPARE(fx.prompter.texts(), QStringList{refusal});
        QCOMPARE(fx.prompter.shown()[0].icon, PromptIcon::Warning);
        QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
        QVERIFY(frame->controlsBar()->button(1000)->isEnabled());
    }
    QVERIFY(!frame->stage().busy());
}

void SafeTravelMoveTest::aRefusedStepLeavesTheNextStepFromWhereTheStageIs()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, kBoxFile);
    fx.device.setPosition({150 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("100");
    fx.device.clearReceived();
    frame->controlsBar()->button(1014)->click();  // X+ to 250 um: outside
    QCOMPARE(fx.wire(), protocol::positionRequest());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "X 250 µm is outside the safe travel (−100 to 200 µm). Nothing was moved.")});
    frame->controlsBar()->button(1016)->click();  // X- from 150, not from the refused 250
    QCOMPARE(lastMove(fx.wire()), (StagePosition{50 * 25, 0, 0}));
}

void SafeTravelMoveTest::aDamagedFileRefusesEveryMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 1\nX -100 200\n");
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();  // 0 0 0, where the stage already is
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts().size(), 1);
    QVERIFY(fx.prompter.texts()[0].contains("cannot be read"));
}

void SafeTravelMoveTest::aHostRunEndsBeforeItsFirstLineOutsideTheBox()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nLow, 500\r\nMove, 0, 0, 1500\r\nMove, 20, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    button(&dialog, 1064)->click();
    QCOMPARE(fx.wire(),
             moveWire(10) + protocol::velocity(500) + protocol::positionRequest() + storedVelocityWire());
    QCOMPARE(fx.prompter.texts(),
             (QStringList{"open file prompt", QString::fromUtf8("Z 1500 µm is outside the safe travel "
                                                                "(−2000 to 1000 µm). Nothing was moved.")}));
    QVERIFY(dialog.runner().m_bIdle);
    QVERIFY(dialog.runner().m_bHalted);  // a Loop stops there too
}

void SafeTravelMoveTest::aPathEndsBeforeItsFirstLineOutsideTheBox()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nMove, 300, 0, 0\r\nMove, 20, 0, 0\r\n");
    PathRunner path(*fx.frame, fx.prompter);
    path.run(file, fx.frame.get());
    QCOMPARE(fx.wire(), moveWire(10) + protocol::positionRequest());
    QCOMPARE(fx.prompter.texts().size(), 1);
}

// Jog to the edge, take the bound from there, turn the limits on: the file is written, the status bar
// says so, and a move past the bound sends nothing.
void SafeTravelMoveTest::limitsSetAtTheBenchHoldForTheNextMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    fx.device.setPosition({0, 0, 40 * 25});
    CMainFrame* frame = fx.start();
    QVERIFY(!frame->statusPanes()->safeTravelLabel()->isVisibleTo(frame->statusPanes()));
    QString title;
    fx.modals.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<CSafeTravelDlg*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->useCurrentButton(2, 1)->click();  // Z maximum from where the stage is
        dialog->enabledBox()->setChecked(true);
        dialog->findChild<QPushButton*>("1")->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    frame->action(res::ID_SETUP_SAFE_TRAVEL)->trigger();
    QCOMPARE(title, QString("Safe Travel"));
    QVERIFY(fx.prompter.texts().isEmpty());
    QCOMPARE(loadSafeTravelFile(fx.dir.filePath(kSafeTravelFileName)).values.axes[2],
             (AxisRange{-12700, 40}));
    QVERIFY(frame->statusPanes()->safeTravelLabel()->isVisibleTo(frame->statusPanes()));
    QCOMPARE(frame->statusPanes()->safeTravelLabel()->text(), QString("Safe travel on"));
    frame->controlsBar()->setStepSizeText("1");
    fx.device.clearReceived();
    frame->controlsBar()->button(1018)->click();  // Z+ (down) past the bound
    QCOMPARE(fx.wire(), protocol::positionRequest());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "Z 41 µm is outside the safe travel (−12700 to 40 µm). Nothing was moved.")});
}

void SafeTravelMoveTest::aListLeavingTheBoxIsNotDownloaded()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nPause \r\nMove, 0, 0, 1500\r\n");
    CDownloadDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    dialog.button(1034)->click();  // Select File
    dialog.button(1033)->click();  // Download File: nothing was taken
    QCOMPARE(
        fx.prompter.texts(),
        (QStringList{"open file prompt",
                     QString::fromUtf8("Line 3: Z 1500 µm is outside the safe travel (−2000 to 1000 µm), so "
                                       "the list is not downloaded."),
                     "Please select a file first!"}));
    QCOMPARE(fx.wire(), QByteArray());
}

// Each route that moves the stage from the window meets the box at the one check: a target outside it
// sends no move and says why. The stage stands at X 150; the box is X -100..200, Z -2000..1000.
void SafeTravelMoveTest::everyRouteOutsideTheBoxMovesNothing_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("said");
    QTest::newRow("typed move") << "typed" << QString::fromUtf8("Z 1500 µm is outside the safe travel");
    QTest::newRow("step button X+") << "step" << QString::fromUtf8("X 250 µm is outside the safe travel");
    QTest::newRow("keyboard jog Right") << "key" << QString::fromUtf8("X 250 µm is outside the safe travel");
    QTest::newRow("plan click") << "click"
                                << QString::fromUtf8("is outside the safe travel (−100 to 200 µm)");
    QTest::newRow("Go To Position 1") << "goto" << QString::fromUtf8("Z 1500 µm is outside the safe travel");
}

void SafeTravelMoveTest::everyRouteOutsideTheBoxMovesNothing()
{
    QFETCH(QString, route);
    QFETCH(QString, said);
    StageFixture fx;
    // Position 1 at Z 1500 um, a step of 100 um.
    fx.writeSettings("COM1 0 0 0 0 0 1500 0 0 0 0 0 0 0 0 0 1000 1019 100 9600,N,8,1");
    writeBox(fx, kBoxFile);
    fx.device.setPosition({150 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    frame->show();
    QTRY_VERIFY(frame->view()->geometry().valid());
    fx.device.clearReceived();
    if (route == "typed") {
        frame->controlsBar()->edit(1004)->setText("1500");
        frame->controlsBar()->button(1000)->click();
    } else if (route == "step") {
        frame->controlsBar()->button(1014)->click();
    } else if (route == "key") {
        QTest::keyClick(frame->view(), Qt::Key_Right);
    } else if (route == "click") {
        const PlotRect area = frame->view()->geometry().xyArea();
        QTest::mouseClick(frame->view(), Qt::LeftButton, {}, QPoint(area.left + 10, area.top + 10));
    } else {
        frame->RunCommand(res::ID_GOTO_POSITION1);
    }
    QVERIFY2(movesOnWire(fx.wire()).isEmpty(), fx.wire().toHex(' ').constData());
    QCOMPARE(fx.prompter.texts().size(), 1);
    QVERIFY2(fx.prompter.texts()[0].contains(said), qPrintable(fx.prompter.texts()[0]));
    QCOMPARE(fx.device.position().x, 150 * 25);
    QVERIFY(!frame->stage().busy());
}

// The stage outside the box X -1000..1000, Z -2000..1000, above it at X 5000, Z 3000 or below it at
// X -5000, Z -5000: lifting Z alone, or bringing any axis back while the others stay, goes; anything
// that takes an axis further out, or past the box, is refused. The plan and the status bar say the
// stage is outside. (Every axis on both sides is checked on the guard itself, in settings_tests.)
void SafeTravelMoveTest::aStageOutsideTheBoxComesBackOneAxisAtATime_data()
{
    QTest::addColumn<UmPosition>("startUm");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("goes");
    const UmPosition above{5000, 0, 3000};
    const UmPosition below{-5000, 0, -5000};
    QTest::newRow("lift Z, X stays") << above << QStringList{"5000", "0", "500"} << true;
    QTest::newRow("Z to 0, X stays") << above << QStringList{"5000", "0", "0"} << true;
    QTest::newRow("X closer, Z stays") << above << QStringList{"3000", "0", "3000"} << true;
    QTest::newRow("Z further out") << above << QStringList{"5000", "0", "4000"} << false;
    QTest::newRow("X past the box") << above << QStringList{"-1001", "0", "0"} << false;
    QTest::newRow("Y leaves while X and Z stay") << above << QStringList{"5000", "12701", "3000"} << false;
    QTest::newRow("below: X closer, Z down towards the box")
        << below << QStringList{"-3000", "0", "-2500"} << true;
    QTest::newRow("below: X further out") << below << QStringList{"-5001", "0", "-5000"} << false;
    QTest::newRow("below: Z further out, X back in") << below << QStringList{"0", "0", "-6000"} << false;
}

void SafeTravelMoveTest::aStageOutsideTheBoxComesBackOneAxisAtATime()
{
    QFETCH(UmPosition, startUm);
    QFETCH(QStringList, edits);
    QFETCH(bool, goes);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 1\nX -1000 1000\nY -12700 12700\nZ -2000 1000\n");
    const StagePosition start = positionToMicrosteps(startUm);
    fx.device.setPosition({start.X, start.Y, start.Z});
    CMainFrame* frame = fx.start();
    QLabel* note = frame->statusPanes()->safeTravelLabel();
    QCOMPARE(note->text(), QString("Stage outside the safe travel"));
    QVERIFY(frame->view()->stageOutside());
    frame->controlsBar()->edit(1001)->setText(edits[0]);
    frame->controlsBar()->edit(1003)->setText(edits[1]);
    frame->controlsBar()->edit(1004)->setText(edits[2]);
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    const StagePosition target{edits[0].toInt() * 25, edits[1].toInt() * 25, edits[2].toInt() * 25};
    if (goes) {
        QCOMPARE(movesOnWire(fx.wire()), QList<StagePosition>{target});
        QVERIFY(fx.prompter.texts().isEmpty());
        QCOMPARE(frame->stage().position(), target);
    } else {
        QVERIFY(movesOnWire(fx.wire()).isEmpty());
        QCOMPARE(fx.prompter.texts().size(), 1);
        QVERIFY(fx.prompter.texts()[0].contains("The stage is outside the safe travel"));
    }
    // Back inside, the note says the limits are on, and the box is drawn as usual.
    fx.prompter.clear();
    for (int edit : {1001, 1003, 1004})
        frame->controlsBar()->edit(edit)->setText("0");
    frame->controlsBar()->button(1000)->click();
    QVERIFY(fx.prompter.texts().isEmpty());
    QCOMPARE(note->text(), QString("Safe travel on"));
    QVERIFY(!frame->view()->stageOutside());
}

Q_DECLARE_METATYPE(std::vector<vorix::sim::StoredStep>)

// A program stored in the controller is checked before 'k' goes out: Absolute steps as targets,
// Relative ones summed from where the stage stands; a damaged file, or steps that cannot be read,
// refuse the run too. The box is X -1000..1000, Z -2000..1000; the stage starts at X 100.
void SafeTravelMoveTest::storedProgramsKeepToTheBox_data()
{
    QTest::addColumn<std::vector<sim::StoredStep>>("program");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("said");  // empty: the program runs
    const QByteArray box = "on 1\nX -1000 1000\nY -12700 12700\nZ -2000 1000\n";
    const std::vector<sim::StoredStep> leaving = {
        {1000, 500 * 25, 0, 0}, {1000, 5000 * 25, 0, 3000 * 25}, {1000, 0, 0, 0}};
    const std::vector<sim::StoredStep> relativeLeaving = {{1000, 0, 0, 500 * 25}, {1000, 0, 0, 600 * 25}};
    QTest::newRow("absolute, inside")
        << std::vector<sim::StoredStep>{{1000, 500 * 25, 0, 0}, {1000, -500 * 25, 0, 1000 * 25}} << false
        << box << false << QString();
    QTest::newRow("absolute, leaving at a middle step")
        << leaving << false << box << false
        << QString::fromUtf8(
               "Step 2 of program 3 would take X to 5000 µm, 4000 µm past the safe travel "
               "(−1000 to 1000 µm), so the program was not started. Nothing was moved.");
    QTest::newRow("relative, inside")
        << std::vector<sim::StoredStep>{{1000, 400 * 25, 0, 0}} << true << box << false << QString();
    QTest::newRow("relative, leaving at a middle step")
        << relativeLeaving << true << box << false
        << QString::fromUtf8("Step 2 of program 3 would take Z to 1100 µm, 100 µm past the safe travel");
    QTest::newRow("relative, drifting out from where the stage stands")
        << std::vector<sim::StoredStep>{{1000, 950 * 25, 0, 0}} << true << box << false
        << QString::fromUtf8("would take X to 1050 µm, 50 µm past");
    QTest::newRow("damaged file") << std::vector<sim::StoredStep>{{1000, 0, 0, 0}} << false
                                  << QByteArray("on 1\nX 5\n") << false
                                  << QString("cannot be read, so no program is run");
    QTest::newRow("steps unreadable")
        << std::vector<sim::StoredStep>{{1000, 0, 0, 0}, {1000, 10, 0, 0}} << false << box << true
        << QString("could not be read from the controller");
    QTest::newRow("limits off, leaving")
        << leaving << false << QByteArray("on 0\nX -1000 1000\nY -12700 12700\nZ -2000 1000\n") << false
        << QString();
}

void SafeTravelMoveTest::storedProgramsKeepToTheBox()
{
    QFETCH(std::vector<sim::StoredStep>, program);
    QFETCH(bool, relative);
    QFETCH(QByteArray, box);
    QFETCH(bool, unreadable);
    QFETCH(QString, said);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 0\nX -12700 12700\nY -12700 12700\nZ -12700 12700\n");
    fx.device.setProgram(3, program);
    fx.device.setPosition({100 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    StoredProgramRun run(*frame, fx.prompter, frame);
    frame->setSelectedProgram(3);
    run.ProbeSelection();  // read while no limits were set
    QCOMPARE(frame->selectedProgram(), 3);
    // The box is set (or damaged) afterwards, as by another window: the run reads it again.
    writeBox(fx, box);
    if (unreadable) {
        // The steps are read again at Execute (chosen in an earlier opening of the window), and the
        // controller's reply is cut short.
        StoredProgramRun fresh(*frame, fx.prompter, frame);
        frame->commands().link().setClock(std::make_unique<FakeLinkClock>());
        fx.device.setFault({sim::FaultMode::Short, 0, 17, 'u'});
        fx.device.clearReceived();
        fresh.Execute(ExecutionMode::Absolute);
        fx.device.setFault({});
        QVERIFY(fresh.refusedBySafeTravel());
        QVERIFY(!fx.wire().contains(QByteArray::fromHex("6B0300")));
        QCOMPARE(fx.prompter.texts().size(), 1);
        QVERIFY2(fx.prompter.texts()[0].contains(said), qPrintable(fx.prompter.texts()[0]));
        return;
    }
    fx.device.clearReceived();
    run.Execute(relative ? ExecutionMode::Relative : ExecutionMode::Absolute);
    const bool started = fx.wire().contains(QByteArray::fromHex("6B0300"));
    QCOMPARE(started, said.isEmpty());
    QCOMPARE(run.refusedBySafeTravel(), !said.isEmpty());
    if (said.isEmpty()) {
        QVERIFY(fx.prompter.texts().isEmpty());
    } else {
        QCOMPARE(fx.prompter.texts().size(), 1);
        QVERIFY2(fx.prompter.texts()[0].contains(said), qPrintable(fx.prompter.texts()[0]));
        QCOMPARE(fx.device.position().x, 100 * 25);
        QCOMPARE(frame->selectedProgram(), 3);  // kept for a run once the box allows it
    }
}

// Box X -1000..1000, the stage at X 900; Set Origin: the box moves with the coordinates to -1900..100,
// so a move to X 1000 (1900 um from where the box was set) is refused, and the user was told.
void SafeTravelMoveTest::setOriginKeepsTheBoxOnTheSamePlace()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 1\nX -1000 1000\nY -12700 12700\nZ -2000 1000\n");
    fx.device.setPosition({900 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    fx.modals.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<CHardwareSetupDlg*>(modal);
        QVERIFY(dialog);
        fx.prompter.answer(PromptAnswer::Yes);
        dialog->findChild<QPushButton*>("1032")->click();
        dialog->reject();
    });
    frame->action(res::ID_SETUP_HARDWARE)->trigger();
    QCOMPARE(loadSafeTravelFile(fx.dir.filePath(kSafeTravelFileName)).values,
             (SafeTravel{true, {AxisRange{-1900, 100}, AxisRange{-12700, 12700}, AxisRange{-2000, 1000}}}));
    QCOMPARE(fx.prompter.texts().size(), 2);
    QCOMPARE(
        fx.prompter.texts()[1],
        QString::fromUtf8("The origin is now where the stage stood. The safe travel (on) was moved with it, "
                          "so it fences the same place on the stage: X −1900 to 100, Y −12700 to 12700, Z "
                          "−2000 to 1000 µm."));
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
    fx.prompter.clear();
    frame->controlsBar()->edit(1001)->setText("1000");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(movesOnWire(fx.wire()).isEmpty());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "X 1000 µm is outside the safe travel (−1900 to 100 µm). Nothing was moved.")});
}

// Another program narrows the box while the window runs: the next move keeps to the new box, and the
// status bar and the plan follow the file without a move.
void SafeTravelMoveTest::aBoxChangedWhileTheWindowRunsHoldsAtOnce()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 1\nX -1000 1000\nY -12700 12700\nZ -12700 12700\n");
    CMainFrame* frame = fx.start();
    QLabel* note = frame->statusPanes()->safeTravelLabel();
    QVERIFY(note->isVisibleTo(frame->statusPanes()));
    writeBox(fx, "on 0\nX -1000 1000\nY -12700 12700\nZ -12700 12700\n");
    QTRY_VERIFY2_WITH_TIMEOUT(!note->isVisibleTo(frame->statusPanes()), "the note never followed the file",
                              5000);
    writeBox(fx, "on 1\nX -100 100\nY -12700 12700\nZ -12700 12700\n");
    frame->controlsBar()->edit(1001)->setText("500");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(movesOnWire(fx.wire()).isEmpty());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "X 500 µm is outside the safe travel (−100 to 100 µm). Nothing was moved.")});
}

QTEST_MAIN(SafeTravelMoveTest)
#include "SafeTravelMoveTest.moc"
