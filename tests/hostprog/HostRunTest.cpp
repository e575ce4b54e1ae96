// Runs of command-list files on the simulated controller: the executor window (once, in a loop,
// halted) and paths 1 and 2 from the stage window, judged by the bytes on the wire.
#include "RunFixture.h"
#include "hostprog/CommandListRun.h"
#include "hostprog/PathRunner.h"
#include "hostprog/RunProgress.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "hostprog/dialogs/CHostProgramsDlg.h"
#include "res/Resources.h"
#include "stage/CStageStatusBar.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

// Registered so RunProgress values can fill a QTest data column in
// progressTextSaysLinePassAndTimeTaken_data.
Q_DECLARE_METATYPE(vorix::RunProgress)

class HostRunTest : public QObject {
    Q_OBJECT
private slots:
    void runOnceSendsEachLineThenTheStoredVelocity();
    void haltDuringAMoveSendsItsSequenceAndEndsTheRun();
    void haltWithNoMoveRunningDoesNothing();
    void pauseAnsweredNoHaltsALoop();
    // Each _data slot fills rows that QtTest runs one by one through the slot of the same name
    // without the suffix.
    void loopEndsWhenAPassGivesNoChanceToHalt_data();
    void loopEndsWhenAPassGivesNoChanceToHalt();
    void startsDuringARunAreRefusedAndTheRunGoesOn_data();
    void startsDuringARunAreRefusedAndTheRunGoesOn();
    void haltAfterALastPauseAnsweredYesPutsTheStoredVelocityBack();
    void afterAHaltAStartAsksAboutTheSameFile();
    void executeWithoutAFileSaysSoAndSendsTheStoredVelocity();
    void selectFileCountsEveryLine();
    void cancelledSelectFileCountsTheSameFileAgainAndClearsTheHalt();
    void aLoopReadsTheFileAnewOnEveryPass();
    void pathRunKeepsThePathsVelocity();
    void stopDuringTheSecondMoveOfAPathGoesOnToTheThird();
    void pauseAnsweredNoEndsThePath();
    void pathsAreDefinedByTheCaptureWindowsSaveAndLoad();
    void closingTheStageWindowDuringAPathEndsTheRun();
    void closingTheStageWindowDuringAnExecutionEndsTheRunAndItsWindow();
    void aQuitDuringAPauseQuestionEndsTheRunThenTheProgram_data();
    void aQuitDuringAPauseQuestionEndsTheRunThenTheProgram();
    void aQuitWhileAModalWindowIsOpenIsCarriedOutWhenItCloses();
    void aLinkRecoveryDuringARunEndsIt_data();
    void aLinkRecoveryDuringARunEndsIt();
    void progressTextSaysLinePassAndTimeTaken_data();
    void progressTextSaysLinePassAndTimeTaken();
    void progressFollowsALoopInTheWindowAndTheLowerBar();
    void progressFollowsAPathOnTheLowerBarWhole();
    void timeLeftFromDistancesAndVelocities_data();
    void timeLeftFromDistancesAndVelocities();
};

// A whole run once: the High line's velocity, each Move, a continue for the Pause answered Yes,
// nothing for the Status line, then the stored velocity after the last line.
void HostRunTest::runOnceSendsEachLineThenTheStoredVelocity()
{
    RunFixture fx;
    const QString file =
        fx.writeFile("High, 1000\r\nMove, 10, 0, 0\r\nPause \r\nStatus, 1,2\r\nMove, 20, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    // The prompter hands out queued file names and answers in order instead of showing real
    // prompts, so the queue must be filled before the click that asks.
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    fx.prompter.answer(PromptAnswer::Yes);
    button(&dialog, 1064)->click();
    QCOMPARE(fx.wire(), protocol::velocity(0x8000 + 1000) + moveWire(10) + protocol::continueCommand() +
                            moveWire(20) + storedVelocityWire());
    QCOMPARE(fx.prompter.texts(), (QStringList{"open file prompt", "Continue Execution?"}));
    QCOMPARE(fx.prompter.shown()[1].caption, QString("Vorix"));
    QCOMPARE(fx.prompter.shown()[1].icon, PromptIcon::Question);
    // The device ends on 1000, not 0x8000 + 1000, because the stored velocity sent last replaces
    // the file's High word.
    QCOMPARE(fx.device.velocityWord(), uint16_t{1000});
    // The click returns only when the run has ended, so the runner is idle again.
    QVERIFY(dialog.runner().m_bIdle);
}

void HostRunTest::haltDuringAMoveSendsItsSequenceAndEndsTheRun()
{
    // This fixture is built with 1.0, and the test relies on the first move still running when
    // whenReady acts; 10000 um is 250000 microsteps.
    RunFixture fx(1.0);
    const QString file = fx.writeFile("Move, 10000, 0, 0\r\nMove, 0, 0, 0\r\n");  // ten seconds at 1000 um/s
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    bool exitRefused = false;
    // whenReady waits for the condition while the Execute click below is still running its list,
    // then makes the presses from inside that run.
    whenReady(
        &dialog, [&] { return fx.moving(); },
        [&] {
            button(&dialog, 2)->click();  // Exit is refused during a run
            exitRefused = dialog.isVisible();
            // The press that halts the run; the second Move is never sent.
            button(&dialog, 1062)->click();
        });
    // Shown so that isVisible after the refused Exit tells whether the window stayed open.
    dialog.show();
    button(&dialog, 1064)->click();
    QVERIFY(exitRefused);
    QCOMPARE(fx.prompter.texts().last(),
             QString("Execution in progress, can not exit now! Press halt then exit"));
    // After the halt come two position requests and then the stored velocity; no byte of the
    // second Move appears.
    QCOMPARE(fx.wire(), protocol::move({250000, 0, 0}) + haltWire() + protocol::positionRequest() +
                            protocol::positionRequest() + storedVelocityWire());
    QVERIFY(dialog.runner().m_bHalted);
    QVERIFY(dialog.runner().m_bIdle);
    QVERIFY(!fx.frame->stage().busy());
    QVERIFY(!fx.device.moving());
    // Strictly between 0 and 250000: the halt stopped the stage part way along the move.
    QVERIFY(fx.frame->stage().position().X > 0 && fx.frame->stage().position().X < 250000);
}

// With nothing running, a halt sends no byte and leaves the halted flag clear.
void HostRunTest::haltWithNoMoveRunningDoesNothing()
{
    RunFixture fx;
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    button(&dialog, 1062)->click();
    QVERIFY(fx.wire().isEmpty());
    QVERIFY(!dialog.runner().m_bHalted);
}

// A loop sends the stored velocity after each pass; in the second pass the Pause answered No sends
// the halt sequence and the stored velocity, and the loop stops there.
void HostRunTest::pauseAnsweredNoHaltsALoop()
{
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    fx.prompter.answer(PromptAnswer::Yes);
    fx.prompter.answer(PromptAnswer::No);
    button(&dialog, 1065)->click();
    const QByteArray pass = moveWire(1) + protocol::continueCommand() + moveWire(2) + storedVelocityWire();
    QCOMPARE(fx.wire(), pass + moveWire(1) + haltWire() + storedVelocityWire());
    QVERIFY(dialog.runner().m_bHalted);
    QVERIFY(!fx.frame->stage().busy());
    QVERIFY(fx.prompter.unexpected().isEmpty());
}

// A loop needs a line that lets the user stop it: a file of speed and status lines gets
// kLoopNeedsStops after one pass, an empty file ends without a word, a file removed after its
// selection reports that it cannot be loaded, and each ends with the stored velocity after
// whatever the pass sent.
void HostRunTest::loopEndsWhenAPassGivesNoChanceToHalt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("deleteAfterSelecting");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("speed and status lines only") << QByteArray("High, 500\r\nStatus, 1\r\n") << false
                                                 << QStringList{QString::fromLatin1(kLoopNeedsStops)}
                                                 << protocol::velocity(0x8000 + 500) + storedVelocityWire();
    QTest::newRow("empty file") << QByteArray() << false << QStringList{} << storedVelocityWire();
    QTest::newRow("file gone since it was selected")
        << QByteArray("Move, 1, 0, 0\r\n") << true
        << QStringList{"Can not load file, please check what is wrong!"} << storedVelocityWire();
}

void HostRunTest::loopEndsWhenAPassGivesNoChanceToHalt()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, deleteAfterSelecting);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, wire);
    RunFixture fx;
    const QString file = fx.writeFile(content);
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    // Removed after the click, so the selection and its line count saw the file.
    if (deleteAfterSelecting)
        QFile::remove(file);
    // Drops the prompts of the selection, so only the loop's own messages are compared.
    fx.prompter.clear();
    button(&dialog, 1065)->click();
    QCOMPARE(fx.prompter.texts(), messages);
    QCOMPARE(fx.wire(), wire);
    QVERIFY(dialog.runner().m_bIdle);
}

void HostRunTest::startsDuringARunAreRefusedAndTheRunGoesOn_data()
{
    QTest::addColumn<bool>("fileGoneMeanwhile");
    QTest::newRow("file still there") << false;
    QTest::newRow("file gone during the run") << true;
}

// Presses of Execute and Loop during a move are refused with the same message, and the move in
// progress goes on to its target.
void HostRunTest::startsDuringARunAreRefusedAndTheRunGoesOn()
{
    QFETCH(bool, fileGoneMeanwhile);
    RunFixture fx(1.0);
    const QString file = fx.writeFile("Move, 2000, 0, 0\r\n");  // 2 s
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    fx.prompter.clear();
    bool stillRunningAfterPresses = false;
    whenReady(
        &dialog, [&] { return fx.moving(); },
        [&] {
            // The file goes before the presses; the refusal comes whether it is there or not.
            if (fileGoneMeanwhile)
                QFile::remove(file);
            button(&dialog, 1064)->click();
            button(&dialog, 1065)->click();
            // The run on the stack still owns the window: it cannot be closed, and no end step ran.
            stillRunningAfterPresses = !dialog.runner().m_bIdle && fx.moving();
        });
    // This click starts the run; the presses in whenReady nest inside it and return before it
    // does.
    button(&dialog, 1064)->click();
    const QString refused(
        "Execution in progress, can not start execute now! Press halt first then take the action");
    QCOMPARE(fx.prompter.texts(), (QStringList{refused, refused}));
    QCOMPARE(fx.wire(), moveWire(2000) + storedVelocityWire());
    QVERIFY(stillRunningAfterPresses);
    QVERIFY(dialog.runner().m_bIdle);
    // 2000 um at 25 microsteps each: the first Move finished.
    QCOMPARE(fx.device.position().x, 50000);
}

// A Pause answered Yes as the last line of a path leaves the stage busy with no run going on; a
// halt from a new executor window then sends the halt sequence and the stored velocity and clears
// the busy state.
void HostRunTest::haltAfterALastPauseAnsweredYesPutsTheStoredVelocityBack()
{
    RunFixture fx;
    fx.frame->m_strPath1File = fx.writeFile("Low, 1\r\nPause \r\n");
    fx.prompter.answer(PromptAnswer::Yes);
    fx.frame->action(res::ID_PATH1)->trigger();
    QVERIFY(
        fx.frame->stage().busy());  // left set by the last Pause; nothing moves and no run is on the stack
    // Only the bytes of the halt are compared.
    fx.device.clearReceived();
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    button(&dialog, 1062)->click();
    QCOMPARE(fx.wire(), haltWire() + storedVelocityWire());
    QCOMPARE(fx.device.velocityWord(), uint16_t{1000});
    QVERIFY(!fx.frame->stage().busy());
    QVERIFY(dialog.runner().m_bIdle);
}

// After a halt, starting again first asks about the same file: No still sends the stored velocity
// for Execute Once but nothing for Loop, and Yes starts over from the first line.
void HostRunTest::afterAHaltAStartAsksAboutTheSameFile()
{
    RunFixture fx;
    const QString file = fx.writeFile("Pause \r\nMove, 5, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    button(&dialog, 1064)->click();  // the pause answered No halts
    QVERIFY(dialog.runner().m_bHalted);
    fx.device.clearReceived();
    fx.prompter.clear();

    button(&dialog, 1064)->click();  // No: nothing runs, the stored velocity still goes
    QCOMPARE(fx.prompter.texts(), QStringList{"Do you want to execute the same file you halted?"});
    QCOMPARE(fx.prompter.shown()[0].icon, PromptIcon::Question);
    QCOMPARE(fx.wire(), storedVelocityWire());
    button(&dialog, 1065)->click();  // Loop, No: nothing at all
    QCOMPARE(fx.wire(), storedVelocityWire());

    fx.device.clearReceived();
    // The first Yes answers the same-file question, the second the Pause.
    fx.prompter.answer(PromptAnswer::Yes);
    fx.prompter.answer(PromptAnswer::Yes);
    button(&dialog, 1064)->click();  // Yes: from the first line
    // The first line is the Pause, so its continue comes before move 5.
    QCOMPARE(fx.wire(), protocol::continueCommand() + moveWire(5) + storedVelocityWire());
    QVERIFY(!dialog.runner().m_bHalted);
}

// Without a selected file both buttons say so; the stored velocity goes only after Execute Once,
// not after Loop.
void HostRunTest::executeWithoutAFileSaysSoAndSendsTheStoredVelocity()
{
    RunFixture fx;
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    button(&dialog, 1064)->click();
    button(&dialog, 1065)->click();
    const QString none("No program has been selected, please select one first!");
    QCOMPARE(fx.prompter.texts(), (QStringList{none, none}));
    QCOMPARE(fx.wire(), storedVelocityWire());  // Execute Once only
}

// The steps field starts at "0", disabled; the file has four LF-ended lines, so the unended "no
// end" adds nothing.
void HostRunTest::selectFileCountsEveryLine()
{
    RunFixture fx;
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    QCOMPARE(dialog.stepsEdit()->text(), QString("0"));
    QVERIFY(!dialog.stepsEdit()->isEnabled());
    QCOMPARE(dialog.stepsEdit()->accessibleName(), QString("Steps"));
    fx.prompter.fileName(fx.writeFile("High, 1\r\n\r\nStatus, 1\r\nMove, 1, 2, 3\r\nno end"));
    button(&dialog, 1063)->click();
    QCOMPARE(dialog.stepsEdit()->text(), QString("4"));
    // A failed selection changes neither the count, the selected file nor the wire.
    fx.prompter.fileName(fx.dir.filePath("missing.dat"));
    button(&dialog, 1063)->click();
    QCOMPARE(fx.prompter.texts().last(), QString("Can not load file, please check what is wrong!"));
    QCOMPARE(dialog.stepsEdit()->text(), QString("4"));  // the field keeps the earlier count
    QCOMPARE(dialog.runner().m_nSteps, 4);
    QVERIFY(dialog.runner().m_bFileSelected);  // the earlier choice stays selected
    QVERIFY(fx.wire().isEmpty());
}

// A cancelled open prompt keeps the file already selected, counts it again as it now is, three
// lines, and clears the halt, so the next Execute runs without the same-file question.
void HostRunTest::cancelledSelectFileCountsTheSameFileAgainAndClearsTheHalt()
{
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nPause \r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    button(&dialog, 1064)->click();  // the Pause answered No halts
    QVERIFY(dialog.runner().m_bHalted);
    // Rewritten in place after the halt, so the recount can be told from the first count.
    fx.writeFile("Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");
    fx.prompter.fileName(QString());  // the prompt is cancelled
    button(&dialog, 1063)->click();
    QCOMPARE(dialog.stepsEdit()->text(), QString("3"));
    QCOMPARE(dialog.runner().m_strFile, file);
    QVERIFY(!dialog.runner().m_bHalted);
    fx.prompter.clear();
    fx.device.clearReceived();
    fx.prompter.answer(PromptAnswer::Yes);
    button(&dialog, 1064)->click();  // runs without asking about the halted file
    QCOMPARE(fx.prompter.texts(), QStringList{"Continue Execution?"});
    QCOMPARE(fx.wire(), moveWire(1) + protocol::continueCommand() + moveWire(2) + storedVelocityWire());
}

void HostRunTest::aLoopReadsTheFileAnewOnEveryPass()
{
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nPause \r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    int pauses = 0;
    fx.prompter.onMessage([&](const ShownPrompt& prompt) {
        // At the first pass's last line the file is rewritten (as long as before): the next pass
        // runs the new content from its first line.
        if (prompt.text == QLatin1String("Continue Execution?") && ++pauses == 1)
            fx.writeFile("Move, 2, 0, 0\r\nPause \r\n");
    });
    // The first Pause gets Yes, the one in the second pass No.
    fx.prompter.answer(PromptAnswer::Yes);
    fx.prompter.answer(PromptAnswer::No);
    button(&dialog, 1065)->click();
    QCOMPARE(pauses, 2);
    // First pass: move 1, continue and the stored velocity; second pass: the new move 2, then the
    // halt at its Pause and the stored velocity once more.
    QCOMPARE(fx.wire(), moveWire(1) + protocol::continueCommand() + storedVelocityWire() + moveWire(2) +
                            haltWire() + storedVelocityWire());
    QVERIFY(dialog.runner().m_bHalted);
}

// A path run sends the file's lines and nothing after them: the Low 20 stays in force, no stored
// velocity follows, and no question is shown.
void HostRunTest::pathRunKeepsThePathsVelocity()
{
    RunFixture fx;
    fx.frame->m_strPath1File = fx.writeFile("High, 500\r\nMove, 1, 0, 0\r\nMove, 2, 0, 0\r\nLow, 20\r\n");
    fx.frame->action(res::ID_PATH1)->trigger();
    QCOMPARE(fx.wire(),
             protocol::velocity(0x8000 + 500) + moveWire(1) + moveWire(2) + protocol::velocity(20));
    QCOMPARE(fx.device.velocityWord(), uint16_t{20});
    QVERIFY(fx.prompter.shown().isEmpty());
}

// The Stop lands during the second move, whose 5000 um are 125000 microsteps; the path goes on
// with the third line, so the stage ends at its target, X 0 and 100 um on Y, which is 2500
// microsteps.
void HostRunTest::stopDuringTheSecondMoveOfAPathGoesOnToTheThird()
{
    RunFixture fx(1.0);
    fx.frame->m_strPath2File = fx.writeFile("Move, 100, 0, 0\r\nMove, 5000, 0, 0\r\nMove, 0, 100, 0\r\n");
    whenReady(
        fx.frame.get(),
        [&] {
            // Waiting for the second Move on the wire keeps the Stop from hitting the first,
            // shorter move.
            return fx.moving() && fx.wire().contains(protocol::move({125000, 0, 0}));
        },
        [&] { fx.frame->action(res::ID_STOP)->trigger(); });
    fx.frame->action(res::ID_PATH2)->trigger();
    const QByteArray wire = fx.wire();
    // The interrupt must lie after the second Move and before the third.
    const qsizetype stop = wire.indexOf(protocol::interrupt());
    QVERIFY(stop > wire.indexOf(protocol::move({125000, 0, 0})));
    QVERIFY(wire.indexOf(protocol::move({0, 2500, 0})) > stop);
    QCOMPARE(fx.device.position(), (sim::Position{0, 2500, 0}));
    QCOMPARE(fx.frame->stage().position(), (StagePosition{0, 2500, 0}));
}

// In a path a Pause answered No ends it with no further bytes, not even a continue, and the stage
// is no longer busy; neither run sends the stored velocity.
void HostRunTest::pauseAnsweredNoEndsThePath()
{
    RunFixture fx;
    fx.frame->m_strPath1File = fx.writeFile("Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\nPause \r\n");
    fx.frame->action(res::ID_PATH1)->trigger();  // No
    QCOMPARE(fx.wire(), moveWire(1));
    QVERIFY(!fx.frame->stage().busy());
    fx.device.clearReceived();
    fx.prompter.answer(PromptAnswer::Yes);
    fx.prompter.answer(PromptAnswer::Yes);
    fx.frame->action(res::ID_PATH1)->trigger();  // a last Pause answered Yes leaves the busy state
    QCOMPARE(fx.wire(),
             moveWire(1) + protocol::continueCommand() + moveWire(2) + protocol::continueCommand());
    QVERIFY(fx.frame->stage().busy());
    // Path questions carry the same caption as the executor's.
    QCOMPARE(fx.prompter.shown().last().caption, QString("Vorix"));
}

// Save in the capture window opened for path 2 defines path 2 as the saved file and leaves path 1
// undefined; running the undefined path gives only a message.
void HostRunTest::pathsAreDefinedByTheCaptureWindowsSaveAndLoad()
{
    RunFixture fx;
    fx.frame->action(res::ID_DEFINE_PATH2)->trigger();
    auto* capture = qobject_cast<CCaptureDlg*>(fx.frame->captureDialog());
    QVERIFY(capture);
    // Adds a speed line to the capture list, the "Low, 1000" seen on the wire below.
    capture->list().captureSpeed();
    const QString saved = fx.dir.filePath("path2.dat");
    fx.prompter.fileName(saved);
    button(capture, 1055)->click();
    QCOMPARE(fx.frame->m_strPath2File, saved);
    QVERIFY(fx.frame->m_strPath1File.isEmpty());
    fx.frame->action(res::ID_PATH2)->trigger();
    QCOMPARE(fx.wire(), protocol::velocity(1000));  // "Low, 1000"
    fx.frame->action(res::ID_PATH1)->trigger();
    QCOMPARE(fx.prompter.texts().last(), QString("Please define path first!"));

    // Capture Commands leaves the mode: a later save still defines path 2. A cancelled prompt changes
    // nothing; a load defines the path without saving.
    fx.frame->action(res::ID_HOST_CAPTURE)->trigger();
    // The capture command leaves the mode at 2.
    QCOMPARE(fx.frame->m_nPathMode, 2);
    fx.prompter.fileName(QString());
    button(capture, 1055)->click();
    QCOMPARE(fx.frame->m_strPath2File, saved);
    // Mode 1, set by hand, makes the load define path 1.
    fx.frame->m_nPathMode = 1;
    fx.prompter.fileName(saved);
    // The load asks whether to append, answered Yes here.
    fx.prompter.answer(PromptAnswer::Yes);  // append
    button(capture, 1054)->click();
    QCOMPARE(fx.frame->m_strPath1File, saved);

    // A path whose file is gone gives the load warning when run.
    QFile::remove(saved);
    fx.prompter.clear();
    fx.frame->action(res::ID_PATH2)->trigger();
    QCOMPARE(fx.prompter.texts(), QStringList{"Can not load file, please check what is wrong!"});
    QCOMPARE(fx.prompter.shown()[0].icon, PromptIcon::Warning);
}

// Closing the stage window mid-move interrupts the move, drops the second Move and closes the
// link; the window goes away only after the run unwinds, hence QTRY.
void HostRunTest::closingTheStageWindowDuringAPathEndsTheRun()
{
    RunFixture fx(1.0);
    fx.frame->m_strPath1File = fx.writeFile("Move, 5000, 0, 0\r\nMove, 0, 0, 0\r\n");
    whenReady(
        fx.frame.get(), [&] { return fx.moving(); }, [&] { fx.frame->close(); });
    fx.frame->action(res::ID_PATH1)->trigger();
    QTRY_VERIFY(!fx.frame->isVisible());
    QVERIFY(!fx.wire().contains(protocol::move({0, 0, 0})));
    QVERIFY(fx.wire().contains(protocol::interrupt()));
    QVERIFY(!fx.frame->link().isOpen());
}

// Closing the stage window during a loop ends the loop and closes the executor window too; the
// stored velocity is still the last thing sent, and the stage window and link follow once the run
// is off the stack.
void HostRunTest::closingTheStageWindowDuringAnExecutionEndsTheRunAndItsWindow()
{
    RunFixture fx(1.0);
    const QString file = fx.writeFile("Move, 5000, 0, 0\r\nMove, 0, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    dialog.show();
    whenReady(
        &dialog, [&] { return fx.moving(); }, [&] { fx.frame->close(); });
    button(&dialog, 1065)->click();  // Loop
    QVERIFY(!dialog.isVisible());
    QVERIFY(!fx.wire().contains(protocol::move({0, 0, 0})));
    QVERIFY(fx.wire().endsWith(storedVelocityWire()));
    QTRY_VERIFY(!fx.frame->isVisible());
    QVERIFY(!fx.frame->link().isOpen());
    QVERIFY(fx.prompter.unexpected().isEmpty());
}

void HostRunTest::aQuitDuringAPauseQuestionEndsTheRunThenTheProgram_data()
{
    // A path sends no stored velocity at its end; the executor does, after move 1 and the
    // continue.
    QTest::addColumn<bool>("fromTheExecutor");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("path") << false << moveWire(1) + protocol::continueCommand();
    QTest::newRow("executor") << true << moveWire(1) + protocol::continueCommand() + storedVelocityWire();
}

void HostRunTest::aQuitDuringAPauseQuestionEndsTheRunThenTheProgram()
{
    // A quit (the close box, SIGTERM) while the question is open is held; the question is answered
    // Yes, the run ends at its next line, and then the program ends as a close does.
    QFETCH(bool, fromTheExecutor);
    QFETCH(QByteArray, wire);
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\nMove, 3, 0, 0\r\n");
    bool openWhileAsked = false;
    fx.prompter.onMessage([&](const ShownPrompt& prompt) {
        if (prompt.text != QLatin1String("Continue Execution?"))
            return;
        fx.frame->close();
        // Still visible just after the close: the quit waits for the question to be answered.
        openWhileAsked = fx.frame->isVisible();
    });
    // The one Yes answers the Pause; the run then stops before sending move 2.
    fx.prompter.answer(PromptAnswer::Yes);
    if (fromTheExecutor) {
        // The executor window opens modally; expect runs these presses while it is open.
        fx.modals.expect([&](QWidget* window) {
            auto* dialog = qobject_cast<CHostProgramsDlg*>(window);
            QVERIFY(dialog);
            fx.prompter.fileName(file);
            button(dialog, 1063)->click();
            button(dialog, 1064)->click();
        });
        fx.frame->action(res::ID_HOST_EXECUTE)->trigger();
    } else {
        fx.frame->m_strPath1File = file;
        fx.frame->action(res::ID_PATH1)->trigger();
    }
    QVERIFY(openWhileAsked);
    QTRY_VERIFY(!fx.frame->isVisible());
    QCOMPARE(fx.wire(), wire);
    QVERIFY(!fx.frame->link().isOpen());
    QVERIFY(fx.modals.unexpected().isEmpty());
    QVERIFY(fx.prompter.unexpected().isEmpty());
}

// A close while a modal dialog is open is held until the dialog is accepted, then the stage window
// closes and the link with it.
void HostRunTest::aQuitWhileAModalWindowIsOpenIsCarriedOutWhenItCloses()
{
    RunFixture fx;
    QDialog modal(fx.frame.get());
    bool openWhileModal = false;
    fx.modals.expect([&](QWidget* window) {
        fx.frame->close();
        openWhileModal = fx.frame->isVisible();
        qobject_cast<QDialog*>(window)->accept();
    });
    modal.exec();
    QVERIFY(openWhileModal);
    QTRY_VERIFY(!fx.frame->isVisible());
    QVERIFY(!fx.frame->link().isOpen());
}

void HostRunTest::aLinkRecoveryDuringARunEndsIt_data()
{
    QTest::addColumn<bool>("fromTheExecutor");
    QTest::addColumn<QByteArray>("afterReopen");  // what the run sends once the port is open again
    QTest::newRow("path") << false << QByteArray();
    QTest::newRow("executor loop") << true << storedVelocityWire();
}

void HostRunTest::aLinkRecoveryDuringARunEndsIt()
{
    // The line goes during the first move; the user answers Yes and the port is opened again (the
    // adapter back under its name). The run does not go on by itself on the reopened line.
    QFETCH(bool, fromTheExecutor);
    QFETCH(QByteArray, afterReopen);
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    fx.pointPortAtDevice();
    std::size_t backAt = 0;
    // Runs when the recovery asks for communication settings: the device is started again, the
    // port pointed at it, and the count of bytes received so far marks where the reopened line's
    // bytes begin.
    fx.onCommChoice = [&](LinkSettings&) {
        fx.device.start();
        fx.pointPortAtDevice();
        backAt = fx.device.receivedBytes().size();
    };
    fx.start();
    const QString file = QFileInfo(fx.dir.filePath("list.dat")).absoluteFilePath();
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("High, 500\r\nMove, 2000, 0, 0\r\nMove, 0, 100, 0\r\nPause \r\n");
    }
    // Answers the question asking to reset communication.
    fx.prompter.answer(PromptAnswer::Yes);  // reset communication
    // Drops the line while the first Move is running.
    whenReady(
        fx.frame.get(), [&] { return fx.frame->stage().busy() && fx.device.moving(); },
        [&] { fx.device.closeLine(); });
    std::unique_ptr<CHostProgramsDlg> dialog;
    if (fromTheExecutor) {
        dialog = std::make_unique<CHostProgramsDlg>(*fx.frame, fx.prompter, fx.frame.get());
        fx.prompter.fileName(file);
        button(dialog.get(), 1063)->click();
        button(dialog.get(), 1065)->click();
        // A loop ended by the recovery counts as halted and returns to idle.
        QVERIFY(dialog->runner().m_bHalted);
        QVERIFY(dialog->runner().m_bIdle);
    } else {
        fx.frame->m_strPath1File = file;
        fx.frame->action(res::ID_PATH1)->trigger();
    }
    QVERIFY(fx.frame->link().isOpen());
    QVERIFY(fx.frame->commands().recoveredSince(0));
    // Only the bytes sent after the port reopened.
    const QByteArray reopened = bytesOf(fx.device.receivedBytes()).mid(qsizetype(backAt));
    // The stop first: the controller may still be moving the line the run was on.
    QCOMPARE(reopened,
             protocol::interrupt() + protocol::positionRequest() + protocol::positionRequest() + afterReopen);
    QVERIFY(fx.prompter.texts().contains(QString::fromLatin1(kRunEndedByRecovery)));
    QVERIFY(!fx.frame->stage().busy());
    QVERIFY(fx.prompter.unexpected().isEmpty());
}

// QTEST_MAIN supplies main; the moc include must follow the Q_OBJECT class in this file, and the
// slots defined after it are still its members.
QTEST_MAIN(HostRunTest)
#include "HostRunTest.moc"

void HostRunTest::progressTextSaysLinePassAndTimeTaken_data()
{
    // Each row gives the line, the line count, the pass, the milliseconds taken and, when given,
    // the milliseconds left. Times show as minutes and seconds with seconds cut down: 7400 ms is
    // 0:07, 61000 is 1:01, an hour is 60:00, and 90000 left is 1:30. Pass 0 shows no pass, and
    // time left rounds up, so 1 ms is 0:01.
    QTest::addColumn<RunProgress>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("no run") << RunProgress{} << QString();
    QTest::newRow("single run") << RunProgress{12, 40, 0, 7'400} << "Line 12 of 40, 0:07 taken";
    QTest::newRow("a loop's third pass")
        << RunProgress{1, 40, 3, 61'000} << "Line 1 of 40, pass 3, 1:01 taken";
    QTest::newRow("an hour") << RunProgress{40, 40, 0, 3'600'000} << "Line 40 of 40, 60:00 taken";
    QTest::newRow("with the time left")
        << RunProgress{12, 40, 0, 7'400, 90'000} << "Line 12 of 40, 0:07 taken, about 1:30 left";
    QTest::newRow("part of a second left rounds up")
        << RunProgress{2, 2, 1, 0, 1} << "Line 2 of 2, pass 1, 0:00 taken, about 0:01 left";
    // The file grew after it was counted: never "Line 41 of 40".
    QTest::newRow("more lines than counted") << RunProgress{41, 40, 0, 0} << "Line 41 of 41, 0:00 taken";
}

void HostRunTest::progressTextSaysLinePassAndTimeTaken()
{
    QFETCH(RunProgress, progress);
    QFETCH(QString, text);
    QCOMPARE(runProgressText(progress), text);
}

namespace {

// "Line 2 of 3, pass 1" of "Line 2 of 3, pass 1, 0:00 taken, about 0:01 left": the times depend on the
// machine (the estimate has its own test).
QString withoutTime(const QString& text)
{
    // Static so the pattern is built once; it matches only the times at the end of the text.
    static const QRegularExpression times(QStringLiteral(", \\d+:\\d\\d taken(, about \\d+:\\d\\d left)?$"));
    QString shown = text;
    return shown.remove(times);
}

}  // namespace

// The window's label and the stage window's lower bar show the same progress at each Pause; the
// bar is hidden whenever no run is going, and the window keeps the last text after the run.
void HostRunTest::progressFollowsALoopInTheWindowAndTheLowerBar()
{
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nPause \r\nMove, 2, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    QLabel* shown = dialog.progressLabel();
    QCOMPARE(shown->accessibleName(), QString("Run progress"));
    QLabel* bar = fx.frame->noteBar()->runProgressLabel();
    QCOMPARE(bar->accessibleName(), QString("Run progress"));
    QVERIFY(bar->isHidden());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    QStringList atPauses;
    // Records both labels each time a question appears, which here is only at the Pauses.
    fx.prompter.onMessage([&](const ShownPrompt&) {
        atPauses << withoutTime(shown->text()) + " | " + withoutTime(bar->text());
    });
    fx.prompter.answer(PromptAnswer::Yes);
    fx.prompter.answer(PromptAnswer::No);
    button(&dialog, 1065)->click();
    QCOMPARE(atPauses, (QStringList{"Line 2 of 3, pass 1 | Line 2 of 3, pass 1",
                                    "Line 2 of 3, pass 2 | Line 2 of 3, pass 2"}));
    // The window keeps where the run stopped; the status bar has nothing to show once it has ended.
    QCOMPARE(withoutTime(shown->text()), QString("Line 2 of 3, pass 2"));
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->text(), QString());

    // A single run counts no passes.
    atPauses.clear();
    fx.prompter.answer(PromptAnswer::Yes);  // the same file after the halt
    fx.prompter.answer(PromptAnswer::Yes);  // the Pause
    button(&dialog, 1064)->click();
    QCOMPARE(atPauses.size(), 2);
    QCOMPARE(atPauses.last(), QString("Line 2 of 3 | Line 2 of 3"));
    QCOMPARE(withoutTime(shown->text()), QString("Line 3 of 3"));
}

// A path shows progress only on the lower bar; at the Pause it must fit inside the window in full,
// without the window being resized.
void HostRunTest::progressFollowsAPathOnTheLowerBarWhole()
{
    RunFixture fx;
    const QString file = fx.writeFile("Move, 1, 0, 0\r\nMove, 2, 0, 0\r\nPause \r\nMove, 3, 0, 0\r\n");
    QLabel* bar = fx.frame->noteBar()->runProgressLabel();
    const QSize windowSize = fx.frame->size();
    QStringList atPauses;
    QString raw;
    QRect shownAt, needed;
    fx.prompter.onMessage([&](const ShownPrompt&) {
        atPauses << withoutTime(bar->text());
        raw = bar->text();
        // Where the text lies in the window, against all the room it needs.
        QCoreApplication::processEvents();
        // Measured after processEvents, once the layout for the new text has settled.
        shownAt = QRect(bar->mapTo(fx.frame.get(), QPoint(0, 0)), bar->size());
        needed = bar->fontMetrics().boundingRect(bar->text());
    });
    fx.prompter.answer(PromptAnswer::Yes);
    // The runner is used directly with the frame as parent, not through the path action.
    PathRunner(*fx.frame, fx.prompter).run(file, fx.frame.get());
    QCOMPARE(atPauses, QStringList{"Line 3 of 4"});
    // Whole, within the window at its size, which it left as it was.
    QCOMPARE(fx.frame->size(), windowSize);
    QVERIFY2(fx.frame->rect().contains(shownAt), qPrintable(QStringLiteral("shown at %1,%2 %3x%4")
                                                                .arg(shownAt.x())
                                                                .arg(shownAt.y())
                                                                .arg(shownAt.width())
                                                                .arg(shownAt.height())));
    QVERIFY2(shownAt.width() >= needed.width(),
             qPrintable(QStringLiteral("%1 px for %2 px of text").arg(shownAt.width()).arg(needed.width())));
    // Left from the Pause: its continue (100 ms) and the last move of 1 um with its settling.
    QVERIFY2(raw.endsWith(", about 0:01 left"), qPrintable(raw));
    // Once the path ends the bar is emptied and hidden.
    QVERIFY(bar->text().isEmpty());
    QVERIFY(bar->isHidden());
    QCOMPARE(movesOnWire(fx.wire()).size(), 3);
}

// The estimate for each Move is the longest axis distance over the velocity plus 100 ms of
// settling, and a Pause and a speed line each add 100 ms: "High, 500" costs 100 ms, 1000 um at 500
// um/s 2000 ms, and the settling 100 ms. With the 0x8000 bit set only the low bits count, so at
// 2000 um/s 1000 um take 500 ms.
void HostRunTest::timeLeftFromDistancesAndVelocities_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("startXUm");
    QTest::addColumn<int>("velocity");  // the velocity word in force at the start
    QTest::addColumn<int>("line");
    QTest::addColumn<qint64>("leftMs");
    QTest::newRow("one move, 1000 um at 1000 um/s, and its settling")
        << QByteArray("Move, 1000, 0, 0\r\n") << 0 << 1000 << 1 << qint64(1100);
    QTest::newRow("the longest axis counts")
        << QByteArray("Move, 300, -400, 100\r\n") << 0 << 1000 << 1 << qint64(500);
    QTest::newRow("from where the stage stands")
        << QByteArray("Move, 1000, 0, 0\r\n") << 1000 << 1000 << 1 << qint64(100);
    QTest::newRow("a speed line sets the velocity of what follows")
        << QByteArray("High, 500\r\nMove, 1000, 0, 0\r\n") << 0 << 1000 << 1 << qint64(100 + 2000 + 100);
    QTest::newRow("the resolution bit is not velocity")
        << QByteArray("Move, 1000, 0, 0\r\n") << 0 << (0x8000 | 2000) << 1 << qint64(500 + 100);
    QTest::newRow("a Pause counts its continue, other lines nothing")
        << QByteArray("Pause \r\nStatus, 1, 2\r\n\r\nMove, 0, 0, 0\r\n") << 0 << 1000 << 1
        << qint64(100 + 100);
    QTest::newRow("velocity 0 counts as 1 um/s, as the controller creeps")
        << QByteArray("Low, 0\r\nMove, 10, 0, 0\r\n") << 0 << 1000 << 1 << qint64(100 + 10'000 + 100);
    QTest::newRow("later in the run, only what is left")
        << QByteArray("Move, 1000, 0, 0\r\nMove, 0, 0, 0\r\nMove, 0, 500, 0\r\n") << 0 << 1000 << 2
        << qint64(1100 + 600);
    QTest::newRow("the last line, without LF")
        << QByteArray("Move, 1000, 0, 0\r\nMove, 0, 0, 0") << 0 << 1000 << 2 << qint64(1100);
}

void HostRunTest::timeLeftFromDistancesAndVelocities()
{
    QFETCH(QByteArray, content);
    QFETCH(int, startXUm);
    QFETCH(int, velocity);
    QFETCH(int, line);
    QFETCH(qint64, leftMs);
    QTemporaryDir dir;
    const QString file = dir.filePath("list.dat");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    RunEstimate estimate;
    // start reads the file from the given position in microsteps and velocity word; a missing file
    // makes it return false.
    QVERIFY(estimate.start(file, {startXUm * 25, 0, 0}, uint16_t(velocity)));
    for (int at = 1; at < line; ++at)
        estimate.leftAtLine(at);
    QCOMPARE(estimate.leftAtLine(line), leftMs);
    QVERIFY(!RunEstimate().start(dir.filePath("gone.dat"), {}, 1000));
}
