// Runs of a program stored in the controller, from the execute dialog of a stage window on the
// simulated controller: the bytes of a run in each mode, Continue at a pause step, Halt during a run
// and outside one, the guards of a run, and the controller's answer to the mode command on leaving.
#include "StageFixture.h"
#include "WhenReady.h"
#include "ctrlprog/CExecStoredDlg.h"
#include "ctrlprog/CProgramNumberDlg.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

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
    void recoveryDuringTheWaitEndsTheRunAndResumesNothing();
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

    std::unique_ptr<StageFixture> fx;
    CMainFrame* frame = nullptr;
    std::unique_ptr<CExecStoredDlg> dlg;
};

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
    QCOMPARE(frame->m_posCurrent, (StagePosition{125, 150, 175}));
    QCOMPARE(frame->m_posDrawn, frame->m_posCurrent);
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
    QCOMPARE(frame->m_posCurrent, (StagePosition{25000, 25000, 0}));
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
    // The end byte follows 'e' at once, within the settling pause whose purge drops it.
    fx->device.setBehaviour({answersContinue, false, 0, {}});
    fx->device.setProgram(2, program);
    select("2");
    dlg->relativeButton()->setChecked(relative);
    fx->device.clearReceived();
    fx->prompter.answer(PromptAnswer::Yes);
    whenReady(
        dlg.get(), [this] { return fx->device.waitingForContinue(); },
        [this] { dlg->button(1037)->click(); });
    // Were the run to wait for good, Halt would end it, and show on the wire.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { dlg->button(1038)->click(); });
    watchdog.start(10000);
    dlg->button(1040)->click();
    QCOMPARE(fx->wire(), hexBytes(relative ? "62 0D" : "61 0D") + hexBytes("6B 02 00 0D 65 0D 6E 0D 63 0D 56 E8 03 0D"));
    QCOMPARE(frame->m_posCurrent, end);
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
    bool halted = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this, &halted] {
        halted = true;
        dlg->button(1038)->click();
    });
    watchdog.start(10000);
    dlg->button(1040)->click();
    QVERIFY(!halted);
    QCOMPARE(fx->prompter.texts(), (QStringList{kContinueWarning, kCannotCommunicate}));
    QVERIFY(dlg->run().idle());
    // On the new port: no run, no continue, no move of the program's own.
    for (const QByteArray& command : commandsOnWire(fx->wire()))
        QVERIFY2(!command.startsWith('k') && !command.startsWith('m') && !command.startsWith('e'),
                 command.toHex(' ').constData());
    QVERIFY(fx->device.waitingForContinue());  // the program still holds where the line left it
    QCOMPARE(frame->m_posCurrent, (StagePosition{25000, 0, 0}));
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
    QVERIFY(frame->m_posCurrent.X < 300000);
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
    QCOMPARE(frame->m_posCurrent, (StagePosition{5000, 0, 0}));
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
