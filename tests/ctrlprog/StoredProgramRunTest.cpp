// Runs of a program stored in the controller, from the execute dialog of a stage window on the
// simulated controller: the bytes of a run in each mode, Continue at a pause step, Halt during a run
// and outside one, the guards of a run, and the controller's answer to the mode command on leaving.
#include "StageFixture.h"
#include "WhenReady.h"
#include "ctrlprog/UnfinishedSlots.h"
#include "ctrlprog/dialogs/CExecStoredDlg.h"
#include "ctrlprog/dialogs/CProgramNumberDlg.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

Q_DECLARE_METATYPE(std::vector<vorix::sim::StoredStep>)

using namespace vorix;
using namespace vorix::test;

namespace {

// 1000 um at 1000 um/s: a step the run spends a second on at the simulator's real speed.
const std::vector<sim::StoredStep> kProgram = {{1000, 25000, 0, 0}, {0, 0, 0, 0}, {1000, 25000, 25000, 0}};
const std::vector<sim::StoredStep> kLongProgram = {{1000, 300000, 0, 0}};

}  // namespace

class StoredProgramRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensWithItsControls();
    void relativeRunOfSlot3OnTheWire();
    void modeCommandUnansweredStartsNoRun_data();
    void modeCommandUnansweredStartsNoRun();
    void absoluteRunWithContinueAtThePause_data();
    void absoluteRunWithContinueAtThePause();
    void continueWhenNothingIsLeftToDoEndsTheRun_data();
    void continueWhenNothingIsLeftToDoEndsTheRun();
    void continueEndsOnTheEndByteOfASlowController_data();
    void continueEndsOnTheEndByteOfASlowController();
    void continueAfterACloseIsPendingDoesNotResume();
    void recoveryDuringTheWaitEndsTheRunAndResumesNothing();
    void recoveryStopsAProgramStillRunningOnTheReopenedPort();
    void unfinishedSlotIsNotRunUntilADownloadCompletes();
    void haltDuringARunOnTheWire();
    void haltOutsideARunRestoresTheStoredVelocity();
    void executeTwiceWithoutSelectingAgain();
    void executeDuringARunIsIgnored();
    void continueOutsideARunDoesNothing();
    void selectEmptyOrCancelledLeavesNoSelection();
    void selectionRefusesOutOfRangeOnce();
    void exitReadsTheModeAnswerSoTheNextMoveWaits();
    void exitDuringARunIsRefused();

private:
    // Picks a slot through Select Program and its dialog.
    void select(const QString& slot);
    // Presses Execute; a wait still under way after `ms` is ended with Halt. True when Halt ended it.
    bool executeHaltingAfter(int ms);

    std::unique_ptr<StageFixture> fx;
    CMainFrame* frame = nullptr;
    std::unique_ptr<CExecStoredDlg> dlg;
};

bool StoredProgramRunTest::executeHaltingAfter(int ms)
{
    bool halted = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this, &halted] {
        halted = true;
        dlg->button(1038)->click();
    });
    watchdog.start(ms);
    dlg->button(1040)->click();
    return halted;
}

void StoredProgramRunTest::init()
{
    fx = std::make_unique<StageFixture>(1.0);
    fx->writeSettings(kExampleLine);  // velocity 1000, low resolution
    frame = fx->start();
    fx->device.setPosition({0, 0, 0});
    dlg = std::make_unique<CExecStoredDlg>(*frame, fx->prompter, frame);
    dlg->show();
    fx->device.clearReceived();
}

void StoredProgramRunTest::cleanup()
{
    dlg.reset();
    fx.reset();
    frame = nullptr;
}

void StoredProgramRunTest::select(const QString& slot)
{
    fx->modals.expect([slot](QWidget* modal) {
        auto* select = qobject_cast<CSelectProgramDlg*>(modal);
        QVERIFY(select);
        QCOMPARE(select->windowTitle(), QString("Select Controller Program"));
        QCOMPARE(select->edit()->text(), QString("1"));
        select->edit()->setText(slot);
        select->findChild<QPushButton*>("1")->click();
    });
    dlg->button(1039)->click();
}

void StoredProgramRunTest::opensWithItsControls()
{
    QCOMPARE(dlg->windowTitle(), QString("    Execute Program Stored in Controller"));
    QVERIFY(dlg->absoluteButton()->isChecked());
    QCOMPARE(dlg->relativeButton()->text(), QString("Relative"));
    for (int id : {1039, 1040, 1037, 1038, 2})
        QVERIFY(dlg->button(id)->isEnabled());
    QCOMPARE(dlg->button(1039)->text(), QString("Select Program"));
    QVERIFY(fx->device.receivedBytes().empty());
}

void StoredProgramRunTest::relativeRunOfSlot3OnTheWire()
{
    fx->device.setProgram(3, {{1000, 25, 50, 75}});
    fx->device.setPosition({100, 100, 100});
    select("3");
    QCOMPARE(fx->wire(), hexBytes("75 03 00 0D"));
    QCOMPARE(frame->m_nSelectedProgram, 3);
    fx->device.clearReceived();
    dlg->relativeButton()->setChecked(true);
    dlg->button(1040)->click();
    // Mode, run, then after the end byte the refresh, the position request and the stored velocity.
    QCOMPARE(fx->wire(), hexBytes("62 0D 6B 03 00 0D 6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->stage().position(), (StagePosition{125, 150, 175}));
    QCOMPARE(frame->m_posDrawn, frame->stage().position());
    QCOMPARE(frame->controlsBar()->edit(res::IDC_EDIT_X)->text(), QString("5"));
    QCOMPARE(frame->m_nSelectedProgram, -1);
    QVERIFY(dlg->run().idle());
    QVERIFY(fx->prompter.shown().isEmpty());
}

void StoredProgramRunTest::modeCommandUnansweredStartsNoRun_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("the command is not taken") << int(sim::FaultMode::Silent);
    QTest::newRow("the answer is lost") << int(sim::FaultMode::Short);
}

void StoredProgramRunTest::modeCommandUnansweredStartsNoRun()
{
    QFETCH(int, fault);
    fx->device.setProgram(3, {{1000, 25000, 0, 0}});
    select("3");
    fx->device.clearReceived();
    frame->commands().link().setClock(std::make_unique<FakeLinkClock>());
    fx->device.setFault({sim::FaultMode(fault), 0, 1, 'b'});
    fx->onCommChoice = [this](LinkSettings&) {
        fx->device.setFault({});
        frame->commands().link().setClock(std::make_unique<SystemLinkClock>());
    };
    fx->prompter.answer(PromptAnswer::Yes);
    dlg->relativeButton()->setChecked(true);
    dlg->button(1040)->click();
    // A relative program run in whatever mode the controller is in could cross the whole travel.
    QCOMPARE(fx->prompter.texts(), (QStringList{kCannotCommunicate, kProgramNotStarted}));
    for (const QByteArray& command : commandsOnWire(fx->wire()))
        QVERIFY2(!command.startsWith('k') && !command.startsWith('m'), command.toHex(' ').constData());
    QVERIFY(!fx->device.programRunning());
    QCOMPARE(frame->m_nSelectedProgram, 3);
    QVERIFY(dlg->run().idle());
    // Once the controller answers, the selection kept runs.
    fx->device.clearReceived();
    dlg->button(1040)->click();
    QCOMPARE(fx->wire(), hexBytes("62 0D 6B 03 00 0D 6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->m_nSelectedProgram, -1);
}

void StoredProgramRunTest::absoluteRunWithContinueAtThePause_data()
{
    QTest::addColumn<bool>("answersContinue");
    QTest::newRow("the controller answers 'e' with CR") << true;
    QTest::newRow("the controller does not answer 'e'") << false;
}

void StoredProgramRunTest::absoluteRunWithContinueAtThePause()
{
    QFETCH(bool, answersContinue);
    fx->device.setBehaviour({answersContinue, false, 0, {}});
    fx->device.setProgram(2, kProgram);
    select("2");
    fx->device.clearReceived();
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(), [this] { return fx->device.waitingForContinue(); },
        [this] {
            QVERIFY(dlg->run().executing());
            dlg->button(1037)->click();
        });
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), QStringList{kContinueWarning});
    QCOMPARE(fx->prompter.shown()[0].buttons, PromptButtons::YesNo);
    // The run's closing exchanges come after the program's last move, not after an answer to 'e'.
    QCOMPARE(fx->wire(), hexBytes("61 0D 6B 02 00 0D 65 0D 6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->stage().position(), (StagePosition{25000, 25000, 0}));
    QVERIFY(!fx->device.programRunning());
}

void StoredProgramRunTest::continueWhenNothingIsLeftToDoEndsTheRun_data()
{
    QTest::addColumn<std::vector<sim::StoredStep>>("program");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("answersContinue");
    QTest::addColumn<StagePosition>("end");
    const std::vector<sim::StoredStep> pauseLast = {{1000, 25000, 0, 0}, {0, 0, 0, 0}};
    // After the pause the stage is already where the last step goes: absolute, the same target again;
    // relative, a step of nothing.
    const std::vector<sim::StoredStep> goesNowhere = {{1000, 25000, 0, 0}, {0, 0, 0, 0}, {1000, 25000, 0, 0}};
    const std::vector<sim::StoredStep> stepOfNothing = {{1000, 25000, 0, 0}, {0, 0, 0, 0}, {1000, 0, 0, 0}};
    // Moves after the pause so short that their end byte comes within the settling pause: 1 um, and
    // 2 um at 20 um/s (100 ms, the settling pause itself); relative, 1 um on from where it stands.
    const std::vector<sim::StoredStep> oneMicrometre = {
        {1000, 25000, 0, 0}, {0, 0, 0, 0}, {1000, 25025, 0, 0}};
    const std::vector<sim::StoredStep> asLongAsTheSettling = {
        {1000, 25000, 0, 0}, {0, 0, 0, 0}, {20, 25050, 0, 0}};
    const std::vector<sim::StoredStep> relativeMicrometre = {
        {1000, 25000, 0, 0}, {0, 0, 0, 0}, {1000, 25, 0, 0}};
    const StagePosition atPause{25000, 0, 0};
    QTest::newRow("pause last, 'e' answered") << pauseLast << false << true << atPause;
    QTest::newRow("pause last, 'e' not answered") << pauseLast << false << false << atPause;
    QTest::newRow("the rest goes nowhere, 'e' answered") << goesNowhere << false << true << atPause;
    QTest::newRow("the rest goes nowhere, 'e' not answered") << goesNowhere << false << false << atPause;
    QTest::newRow("relative, a step of nothing, 'e' answered") << stepOfNothing << true << true << atPause;
    QTest::newRow("relative, a step of nothing, 'e' not answered")
        << stepOfNothing << true << false << atPause;
    QTest::newRow("1 um after the pause, 'e' answered")
        << oneMicrometre << false << true << StagePosition{25025, 0, 0};
    QTest::newRow("1 um after the pause, 'e' not answered")
        << oneMicrometre << false << false << StagePosition{25025, 0, 0};
    QTest::newRow("100 ms of move after the pause")
        << asLongAsTheSettling << false << true << StagePosition{25050, 0, 0};
    QTest::newRow("relative, 1 um after the pause")
        << relativeMicrometre << true << true << StagePosition{25025, 0, 0};
}

void StoredProgramRunTest::continueWhenNothingIsLeftToDoEndsTheRun()
{
    QFETCH(std::vector<sim::StoredStep>, program);
    QFETCH(bool, relative);
    QFETCH(bool, answersContinue);
    QFETCH(StagePosition, end);
    // The end byte follows 'e' at once, within the settling pause whose purge drops it. Beside the CR
    // that answers 'e', it shows the run has ended. Alone, it cannot be told from such an answer: the
    // run waits on and says that Halt ends the wait.
    fx->device.setBehaviour({answersContinue, false, 0, {}});
    fx->device.setProgram(2, program);
    select("2");
    dlg->relativeButton()->setChecked(relative);
    fx->device.clearReceived();
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(), [this] { return fx->device.waitingForContinue(); },
        [this] { dlg->button(1037)->click(); });
    // The note may also come where the end byte follows just after the purge (100 ms of move): that
    // byte then ends the run. Where the end byte went with the purge, the user ends the wait.
    bool halted = false;
    whenReady(
        dlg.get(), [this] { return dlg->runNote()->isVisible(); },
        [this, &halted] {
            QCOMPARE(dlg->runNote()->text(), QString(kRunMayHaveEnded));
            QTimer::singleShot(1000, dlg.get(), [this, &halted] {
                if (!dlg->run().executing())
                    return;
                halted = true;
                dlg->button(1038)->click();
            });
        });
    // Were the run to wait for good without a word, Halt would end it, and show on the wire.
    executeHaltingAfter(10000);
    // A move as long as the settling pause ends on either side of its purge: if the end byte goes
    // with it beside the answer, the run has ended; if it comes just as the purge flushes the line,
    // nothing can tell, and the note leaves it to the user. Either is right there.
    const bool boundary = QByteArray(QTest::currentDataTag()).startsWith("100 ms");
    if (!boundary)
        QCOMPARE(halted, !answersContinue);
    const QByteArray halt = halted ? hexBytes("56 01 00 0D 65 0D 03 0D 65 0D") : QByteArray();
    QCOMPARE(fx->wire(), hexBytes(relative ? "62 0D" : "61 0D") + hexBytes("6B 02 00 0D 65 0D") + halt +
                             hexBytes("6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->stage().position(), end);
    QVERIFY(!fx->device.programRunning());
    QVERIFY(dlg->runNote()->isHidden());
}

void StoredProgramRunTest::continueEndsOnTheEndByteOfASlowController_data()
{
    QTest::addColumn<std::vector<sim::StoredStep>>("program");
    QTest::addColumn<bool>("earlyContinue");
    QTest::addColumn<StagePosition>("end");
    // 100 um, a pause, then 150 um on each axis at 500 um/s: 0.3 s by the steps, 2.7 s on a controller
    // at a third of its speed that moves its axes one after another.
    const std::vector<sim::StoredStep> pauseThenThreeAxes = {
        {500, 2500, 0, 0}, {0, 0, 0, 0}, {500, 6250, 3750, 3750}};
    // Above the top speed at high resolution, which no download checks: 0.2 s by the step's word.
    const std::vector<sim::StoredStep> aboveTopSpeed = {
        {500, 2500, 0, 0}, {0, 0, 0, 0}, {0x8000 | 5000, 2500 + 25000, 0, 0}};
    // Many short steps, each with the controller's own time.
    std::vector<sim::StoredStep> shortSteps = {{500, 2500, 0, 0}, {0, 0, 0, 0}};
    for (int i = 1; i <= 10; ++i)
        shortSteps.push_back({1000, 2500 + 250 * i, 0, 0});
    QTest::newRow("three axes in turn") << pauseThenThreeAxes << false << StagePosition{6250, 3750, 3750};
    QTest::newRow("above the top speed") << aboveTopSpeed << false << StagePosition{27500, 0, 0};
    QTest::newRow("many short steps") << shortSteps << false << StagePosition{5000, 0, 0};
    // Continue pressed while the first step still runs: the controller takes no notice of it, and
    // the run goes on to the pause, where the second Continue resumes it.
    QTest::newRow("Continue before the pause")
        << pauseThenThreeAxes << true << StagePosition{6250, 3750, 3750};
}

void StoredProgramRunTest::continueEndsOnTheEndByteOfASlowController()
{
    QFETCH(std::vector<sim::StoredStep>, program);
    QFETCH(bool, earlyContinue);
    QFETCH(StagePosition, end);
    sim::Behaviour slow;
    slow.topSpeed = true;
    slow.axesInTurn = true;
    slow.timePerStep = std::chrono::milliseconds(20);
    fx->device.setBehaviour(slow);
    fx->device.setSpeedFactor(1.0 / 3);
    fx->device.setProgram(2, program);
    select("2");
    fx->device.clearReceived();
    int continues = 0;
    if (earlyContinue) {
        fx->prompter.answer(PromptAnswer::Yes);
        whenReady(
            dlg.get(), [this] { return fx->device.programRunning() && fx->device.moving(); },
            [this, &continues] {
                ++continues;
                dlg->button(1037)->click();
            });
    }
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(),
        [this, &continues, earlyContinue] {
            return fx->device.waitingForContinue() && continues == (earlyContinue ? 1 : 0);
        },
        [this, &continues] {
            ++continues;
            dlg->button(1037)->click();
        });
    QVERIFY2(!executeHaltingAfter(20000), "the program's end byte never ended the wait");
    // Nothing went into the running program: the closing exchanges come after its end.
    QVERIFY(!fx->device.programRunning());
    QCOMPARE(frame->stage().position(), end);
    QByteArray continued;
    for (int i = 0; i < continues; ++i)
        continued += hexBytes("65 0D");
    QCOMPARE(fx->wire(), hexBytes("61 0D 6B 02 00 0D") + continued + hexBytes("6E 0D 63 0D 56 E8 03 0D"));
    QVERIFY(dlg->runLabel()->text().contains("ended after"));
    // The next move waits for its own end.
    fx->device.clearReceived();
    frame->MoveAndWait(0, 0, 0);
    QVERIFY(!fx->device.moving());
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
}

void StoredProgramRunTest::continueAfterACloseIsPendingDoesNotResume()
{
    fx->device.setProgram(2, kProgram);
    select("2");
    fx->device.clearReceived();
    // The close comes while the Continue question is open (it stops the program), and the question
    // is then answered Yes. The run is on the window's stack, as the modal execute window puts it.
    fx->prompter.onMessage([this](const ShownPrompt& prompt) {
        if (prompt.text == QLatin1String(kContinueWarning))
            frame->close();
    });
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(), [this] { return fx->device.waitingForContinue(); },
        [this] {
            dlg->button(1037)->click();
            QVERIFY(frame->closePending());
            // Another Continue, with the close pending, does not even ask.
            dlg->button(1037)->click();
        });
    const CMainFrame::WorkScope onTheStack(*frame);
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), QStringList{kContinueWarning});
    // The close's stop, and no 'e' after it: the close wins.
    QCOMPARE(fx->wire(), hexBytes("61 0D 6B 02 00 0D 03 0D 6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->stage().position(), (StagePosition{25000, 0, 0}));
    QVERIFY(!fx->device.programRunning());
}

void StoredProgramRunTest::recoveryDuringTheWaitEndsTheRunAndResumesNothing()
{
    // The line goes while the Continue question is open; 'e' then meets it, and the user answers the
    // warning with Yes and picks COM2, where the controller is found again.
    fx->device.setProgram(2, kProgram);
    select("2");
    fx->device.clearReceived();
    fx->prompter.onMessage([this](const ShownPrompt& prompt) {
        if (prompt.text == QLatin1String(kContinueWarning))
            fx->device.closeLine();
    });
    fx->onCommChoice = [this](LinkSettings& chosen) {
        QVERIFY(fx->device.start());
        frame->commands().link().ports().map("COM2", QString::fromStdString(fx->device.devicePath()));
        chosen.m_strPort = "COM2";
        fx->device.clearReceived();
    };
    fx->prompter.answer(PromptAnswer::Yes);
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(), [this] { return fx->device.waitingForContinue(); },
        [this] { dlg->button(1037)->click(); });
    QVERIFY2(!executeHaltingAfter(10000), "the run's wait never ended");
    QCOMPARE(fx->prompter.texts().mid(0, 2), (QStringList{kContinueWarning, kCannotCommunicate}));
    QCOMPARE(fx->prompter.texts().size(), 3);
    QVERIFY(fx->prompter.texts()[2].startsWith("The line to the controller was lost while program 2 ran"));
    QVERIFY(dlg->run().idle());
    QCOMPARE(dlg->run().outcome(), RunOutcome::CutShort);
    // On the new port: the stop first, then no run, no continue, no move of the program's own.
    QVERIFY2(fx->wire().startsWith(hexBytes("03 0D")), fx->wire().toHex(' ').constData());
    for (const QByteArray& command : commandsOnWire(fx->wire()))
        QVERIFY2(!command.startsWith('k') && !command.startsWith('m') && !command.startsWith('e'),
                 command.toHex(' ').constData());
    QVERIFY(!fx->device.programRunning());  // the stop ended the program held where the line left it
    QCOMPARE(frame->stage().position(), (StagePosition{25000, 0, 0}));
}

void StoredProgramRunTest::recoveryStopsAProgramStillRunningOnTheReopenedPort()
{
    // A 12 s step on a controller slower than its word; the line drops during it, and the controller,
    // which cannot see the host reopen its port, runs on.
    fx->device.setSpeedFactor(0.5);
    fx->device.setProgram(2, {{1000, 150000, 0, 0}});
    select("2");
    fx->device.clearReceived();
    whenReady(
        dlg.get(), [this] { return fx->device.programRunning() && fx->device.position().x > 2500; },
        [this] { fx->device.closeLine(); });
    fx->onCommChoice = [this](LinkSettings& chosen) {
        QVERIFY(fx->device.start());
        frame->commands().link().ports().map("COM2", QString::fromStdString(fx->device.devicePath()));
        chosen.m_strPort = "COM2";
        fx->device.clearReceived();
    };
    fx->prompter.answer(PromptAnswer::Yes);
    dlg->button(1040)->click();
    // The stop is the first thing on the reopened port; the closing exchanges follow.
    QCOMPARE(fx->wire(), hexBytes("03 0D 63 0D 56 E8 03 0D"));
    QVERIFY(!fx->device.programRunning());
    QVERIFY(!fx->device.moving());
    const StagePosition stopped = frame->stage().position();
    QVERIFY(stopped.X > 2500 && stopped.X < 150000);
    const sim::Position there = fx->device.position();
    QCOMPARE((StagePosition{there.x, there.y, there.z}), stopped);
    const UmPosition um = positionToUm(stopped);
    QCOMPARE(fx->prompter.texts().last(),
             QString::fromUtf8(kRunCutShort).arg(2).arg(um.X).arg(um.Y).arg(um.Z));
    QCOMPARE(dlg->run().outcome(), RunOutcome::CutShort);
    QVERIFY(dlg->runLabel()->text().contains("cut short after"));
    // The next move waits for its own end.
    frame->MoveAndWait(0, 0, 0);
    QVERIFY(!fx->device.moving());
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
}

void StoredProgramRunTest::unfinishedSlotIsNotRunUntilADownloadCompletes()
{
    // A download to slot 2 did not complete (a restart since: only the file in the working directory
    // remembers it). The slot holds a real move the list never had.
    fx->device.setProgram(2, {{1000, 25000, 0, 0}, {0x80C8, 0, 0, 0}});
    UnfinishedSlots::mark(2);
    QVERIFY(QFile::exists(fx->dir.filePath(kUnfinishedSlotsFile)));
    const QString refused = QString::fromLatin1(kSlotUnfinished).arg(2);
    select("2");
    QCOMPARE(fx->prompter.texts(), QStringList{refused});
    QCOMPARE(frame->m_nSelectedProgram, -1);
    QVERIFY(fx->wire().isEmpty());  // not even probed
    // Chosen before the download was cut off: Execute refuses it too.
    frame->setSelectedProgram(2);
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), (QStringList{refused, refused}));
    QVERIFY(!fx->wire().contains('k'));
    QVERIFY(!fx->device.programRunning());
    // A download to the slot that completes lets it run again.
    QCOMPARE(ProgramTransfers(frame->commands()).Download(2, {{1000, 2500, 0, 0}}),
             ProgramTransfers::DownloadResult::Sent);
    QVERIFY(!QFile::exists(fx->dir.filePath(kUnfinishedSlotsFile)));
    fx->device.clearReceived();
    select("2");
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts().size(), 2);
    QCOMPARE(frame->stage().position(), (StagePosition{2500, 0, 0}));
}

void StoredProgramRunTest::haltDuringARunOnTheWire()
{
    fx->device.setProgram(1, kLongProgram);
    select("1");
    fx->device.clearReceived();
    whenReady(
        dlg.get(), [this] { return fx->device.moving(); }, [this] { dlg->button(1038)->click(); });
    dlg->button(1040)->click();
    QCOMPARE(fx->wire(), hexBytes("61 0D 6B 01 00 0D 56 01 00 0D 65 0D 03 0D 65 0D 6E 0D 63 0D 56 E8 03 0D"));
    QVERIFY(!fx->device.programRunning());
    QVERIFY(frame->stage().position().X < 300000);
    QCOMPARE(fx->device.velocityWord(), uint16_t(1000));
    QVERIFY(dlg->run().idle());
    QCOMPARE(frame->m_nSelectedProgram, -1);
}

void StoredProgramRunTest::haltOutsideARunRestoresTheStoredVelocity()
{
    dlg->button(1038)->click();
    QCOMPARE(fx->wire(), hexBytes("56 01 00 0D 65 0D 03 0D 65 0D 56 E8 03 0D"));
    QCOMPARE(fx->device.velocityWord(), uint16_t(1000));
    QVERIFY(fx->prompter.shown().isEmpty());
}

void StoredProgramRunTest::executeTwiceWithoutSelectingAgain()
{
    fx->device.setProgram(4, {{1000, 25, 0, 0}});
    select("4");
    dlg->button(1040)->click();
    fx->device.clearReceived();
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), QStringList{kNoProgramSelected});
    QCOMPARE(fx->prompter.shown()[0].caption, QString("Warning"));
    QCOMPARE(fx->prompter.shown()[0].icon, PromptIcon::Warning);
    // Nothing of a run, but the stored velocity all the same.
    QCOMPARE(fx->wire(), hexBytes("56 E8 03 0D"));
}

void StoredProgramRunTest::executeDuringARunIsIgnored()
{
    fx->device.setProgram(1, kLongProgram);
    select("1");
    fx->device.clearReceived();
    whenReady(
        dlg.get(), [this] { return fx->device.moving(); },
        [this] {
            dlg->button(1040)->click();  // nothing: a run is under way
            dlg->button(1039)->click();  // refused with its message
            dlg->button(1038)->click();
        });
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), QStringList{kSelectDuringRun});
    QCOMPARE(fx->wire().count(QByteArray("\x6B\x01\x00\x0D", 4)), 1);
    QVERIFY(dlg->run().idle());
}

void StoredProgramRunTest::continueOutsideARunDoesNothing()
{
    dlg->button(1037)->click();
    QVERIFY(fx->prompter.shown().isEmpty());
    QVERIFY(fx->device.receivedBytes().empty());
}

void StoredProgramRunTest::selectEmptyOrCancelledLeavesNoSelection()
{
    fx->device.setProgram(6, {});
    select("6");
    QCOMPARE(fx->prompter.texts(), QStringList{kEmptyProgram});
    QCOMPARE(frame->m_nSelectedProgram, -1);
    QCOMPARE(fx->wire(), hexBytes("75 06 00 0D"));

    frame->m_nSelectedProgram = 2;
    fx->device.clearReceived();
    fx->modals.expect([](QWidget* modal) { modal->findChild<QPushButton*>("2")->click(); });
    dlg->button(1039)->click();
    QCOMPARE(frame->m_nSelectedProgram, -1);
    QVERIFY(fx->device.receivedBytes().empty());
}

void StoredProgramRunTest::selectionRefusesOutOfRangeOnce()
{
    fx->device.setProgram(10, {{1000, 25, 0, 0}});
    frame->m_nSelectedProgram = 4;
    fx->modals.expect([this](QWidget* modal) {
        auto* select = qobject_cast<CSelectProgramDlg*>(modal);
        select->edit()->setText("11");
        select->findChild<QPushButton*>("1")->click();
        QVERIFY(select->isVisible());
        QCOMPARE(frame->m_nSelectedProgram, 4);  // unchanged by a refused OK
        select->edit()->setText("10");
        select->findChild<QPushButton*>("1")->click();
    });
    dlg->button(1039)->click();
    QCOMPARE(fx->prompter.texts(), QStringList{"Please enter an integer between 0 and 10."});
    QCOMPARE(fx->prompter.shown()[0].caption, QString("Vorix"));
    QCOMPARE(frame->m_nSelectedProgram, 10);
}

void StoredProgramRunTest::exitReadsTheModeAnswerSoTheNextMoveWaits()
{
    dlg->button(2)->click();
    QVERIFY(!dlg->isVisible());
    // The controller's CR answer to 'a' was read before the window closed: once it is on the line,
    // nothing of it is left for a read that does not purge first.
    QVERIFY(fx->device.waitForSent(1, std::chrono::seconds(5)));
    ControllerLink& link = frame->commands().link();
    link.setClock(std::make_unique<FakeLinkClock>());
    QByteArray leftover;
    QCOMPARE(link.ReadBytes(1, &leftover), IoStatus::TimedOut);
    link.setClock(std::make_unique<SystemLinkClock>());
    // The controller's CR answer to 'a' is gone: a move now waits for its own completion byte and
    // ends where it was sent, instead of ending at once where the stage set out.
    frame->controlsBar()->edit(res::IDC_EDIT_X)->setText("200");
    frame->controlsBar()->button(res::IDC_MOVE)->click();
    QCOMPARE(frame->stage().position(), (StagePosition{5000, 0, 0}));
    QCOMPARE(fx->wire().left(2 + 14), hexBytes("61 0D") + protocol::move({5000, 0, 0}));
}

void StoredProgramRunTest::exitDuringARunIsRefused()
{
    fx->device.setProgram(1, kLongProgram);
    select("1");
    whenReady(
        dlg.get(), [this] { return fx->device.moving(); },
        [this] {
            dlg->button(2)->click();
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            QVERIFY(dlg->isVisible());
            dlg->button(1038)->click();
        });
    dlg->button(1040)->click();
    QCOMPARE(fx->prompter.texts(), (QStringList{kExitDuringRun, kExitDuringRun}));
    fx->device.clearReceived();
    dlg->button(2)->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(fx->wire(), hexBytes("61 0D"));
}

QTEST_MAIN(StoredProgramRunTest)
#include "StoredProgramRunTest.moc"
