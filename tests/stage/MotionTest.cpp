// Moves from the controls bar on the simulated controller: what goes over the wire, the locked
// window during a move, Stop, and what the window knows afterwards.
#include "PlanPixels.h"
#include "StageFixture.h"
#include "WhenReady.h"
#include "link/Protocol.h"
#include "res/Resources.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"
#include "view/CVorixView.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vorix;
using namespace vorix::test;

namespace {

// Collects a bar's clickable command buttons: named, enabled and not separators, leaving out
// unnamed gap actions.
QList<QAction*> enabledButtons(QToolBar* bar)
{
    QList<QAction*> enabled;
    for (QAction* action : bar->actions())
        if (!action->isSeparator() && action->isEnabled() && !action->objectName().isEmpty())
            enabled << action;
    return enabled;
}

// The tool button the bar made for the command's action, or null when the bar shows that action by
// another kind of widget or not at all.
QToolButton* buttonFor(CMainFrame* frame, QToolBar* bar, int command)
{
    return qobject_cast<QToolButton*>(bar->widgetForAction(frame->action(command)));
}

// Ends the test program with a message when it is still running after `seconds`: for a test whose
// failure would be a wait that never ends, so that it fails instead of hanging.
class Watchdog {
public:
    // The thread starts in the initializer, so mutex_, ended_ and done_, declared before thread_,
    // are built before it first locks; declaring thread_ earlier would let it use them unbuilt.
    Watchdog(int seconds, const char* what)
        : thread_([this, seconds, what] {
              std::unique_lock lock(mutex_);
              // wait_for with a predicate returns false only when the time ran out with done_
              // still false; qFatal then aborts the whole process with the message.
              if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
                  qFatal("%s", what);
          })
    {
    }
    // done_ is set under the mutex so the waiting thread cannot check it and then sleep past the
    // notify; join waits for the thread before the members are destroyed.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// The position request's bytes, built once, for comparing wire traffic command by command.
const QByteArray kPositionRequest = protocol::positionRequest();

// Counts the paints each widget receives, and gathers the region painted of each, while it lives.
class PaintLog : public QObject {
public:
    // An application-wide filter sees every widget's paint events while the log lives; removing it
    // in the destructor stops counting when the log goes out of scope.
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }

    // A widget never painted gives 0 and an empty region through the hashes' default values.
    int count(const QWidget* widget) const { return counts_.value(widget); }
    QRegion region(const QWidget* widget) const { return regions_.value(widget); }

    // Counts each paint and adds its region to the widget's total; returns false so the paint
    // still reaches the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            ++counts_[widget];
            regions_[widget] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    // Keyed by widget address.
    QHash<const QWidget*, int> counts_;
    QHash<const QWidget*, QRegion> regions_;
};

}  // namespace

// Unlike CommandsTest, each slot builds its own StageFixture, passing a number such as 1.0 where
// the stage must be caught while it travels.
class MotionTest : public QObject {
    Q_OBJECT
private slots:
    void moveButtonSendsTheEditsInMicrosteps_data();
    void moveButtonSendsTheEditsInMicrosteps();
    void stepButtonsMoveFromTheLastPositionRead_data();
    void stepButtonsMoveFromTheLastPositionRead();
    void duringAMoveOnlyStopIsLive();
    void stopEndsTheWaitAndReadsThePositionBack();
    void lineLostDuringAMoveStopsTheStageOnTheReopenedPort();
    void previousHoldsWhereTheMarkerStoodBeforeTheMove();
    void closingDuringAMoveStopsTheStageThenCloses();
    void paneDoubleClickOpensItsDialog();
    void markerPixelsFollowTheMove();
    void aMovePaintsOnlyWhatItChanges();
    void inputDuringAMoveDoesNothingAndStopStaysLive();
    void inputAfterStopStartsNoMoveUntilTheMoveHasEnded();
    void quitDuringAMoveIsHeldUntilTheMoveEnds();
    void aRunSeesThePendingCloseAndTheWindowClosesAfterIt();
    void closeWhileADialogIsOpenWaitsForIt();
    void closeWithOnlyTheBusyFlagLeftSetIsCarriedOut();
    void hourglassDuringAMoveGivesWayAfterIt();
    void escapeStopsAMoveAsStopDoes_data();
    void escapeStopsAMoveAsStopDoes();
    void escapeWhileIdleSendsNothing();
    void planKeysSendWhatTheStepButtonsSend_data();
    void planKeysSendWhatTheStepButtonsSend();
    void planTakesTheFocusByClickAndTab();
};

namespace {

// Shows the window and makes it the active one: the keys a person types go to the active window.
bool showActive(CMainFrame* frame)
{
    if (!QTest::qWaitForWindowExposed(frame))
        return false;
    frame->activateWindow();
    // qWaitFor returns false on time-out, so a window that never becomes active fails the caller's
    // QVERIFY.
    return QTest::qWaitFor([frame] { return frame->isActiveWindow(); });
}

}  // namespace

void MotionTest::moveButtonSendsTheEditsInMicrosteps_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<StagePosition>("expected");
    // At 25 microsteps per um, 100 and -50 um give 2500 and -1250.
    QTest::newRow("whole numbers") << QStringList{"100", "-50", "0"} << StagePosition{2500, -1250, 0};
    // Reading stops at the first character that is not part of the number: 12.7 reads as 12 (300),
    // an empty edit as 0, "  +7xyz" as 7 (175), and "abc" below as 0.
    QTest::newRow("decimal point stops the number")
        << QStringList{"12.7", "", "  +7xyz"} << StagePosition{300, 0, 175};
    // 12700 um is 317500 microsteps either way.
    QTest::newRow("end of travel") << QStringList{"12700", "-12700", "abc"}
                                   << StagePosition{317500, -317500, 0};
    // 117 um is 2925 = 0x0B6D microsteps: the last 0x6D on the wire lies inside the command's fields.
    QTest::newRow("a field holding the move's own byte")
        << QStringList{"0", "0", "117"} << StagePosition{0, 0, 2925};
}

void MotionTest::moveButtonSendsTheEditsInMicrosteps()
{
    QFETCH(QStringList, edits);
    QFETCH(StagePosition, expected);
    // A fixture per row, so each row starts on a fresh window and device.
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    // 1001, 1003 and 1004 are the X, Y and Z edits and 1000 the Move button.
    frame->controlsBar()->edit(1001)->setText(edits[0]);
    frame->controlsBar()->edit(1003)->setText(edits[1]);
    frame->controlsBar()->edit(1004)->setText(edits[2]);
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(lastMove(fx.wire()), expected);
    // A move is the move command followed by exactly two position requests.
    QCOMPARE(commandsOnWire(fx.wire()),
             (QList<QByteArray>{protocol::move(expected), kPositionRequest, kPositionRequest}));
    QCOMPARE(frame->stage().position(), expected);
    // busy is clear once the move has read its position back.
    QVERIFY(!frame->stage().busy());
}

void MotionTest::stepButtonsMoveFromTheLastPositionRead_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("step");
    QTest::addColumn<StagePosition>("expected");
    // The step is in um at 25 microsteps each: 10 um is 250, so X+ from 1000 gives 1250, and a
    // negative step runs the button the other way.
    QTest::newRow("X+ 10") << 1014 << "10" << StagePosition{1250, 2000, 3000};
    QTest::newRow("X+ -10 goes the other way") << 1014 << "-10" << StagePosition{750, 2000, 3000};
    QTest::newRow("X+ 0 moves to where it is") << 1014 << "0" << StagePosition{1000, 2000, 3000};
    QTest::newRow("X- 10") << 1016 << "10" << StagePosition{750, 2000, 3000};
    QTest::newRow("Y- (back) 10") << 1012 << "10" << StagePosition{1000, 1750, 3000};
    QTest::newRow("Y+ (front) 10") << 1015 << "10" << StagePosition{1000, 2250, 3000};
    // Z- is up: 100 um is 2500 microsteps, so 3000 becomes 500; Z+ by 1 um adds 25.
    QTest::newRow("Z- (up) 100") << 1017 << "100" << StagePosition{1000, 2000, 500};
    QTest::newRow("Z+ (down) 1") << 1018 << "1" << StagePosition{1000, 2000, 3025};
}

void MotionTest::stepButtonsMoveFromTheLastPositionRead()
{
    QFETCH(int, button);
    QFETCH(QString, step);
    QFETCH(StagePosition, expected);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    fx.device.setPosition({1000, 2000, 3000});
    CMainFrame* frame = fx.start();
    // The edits do not count: the step starts from the position last read.
    frame->controlsBar()->edit(1001)->setText("9999");
    // setStepSizeText sets the step-size box's text as if it had been typed.
    frame->controlsBar()->setStepSizeText(step);
    fx.device.clearReceived();
    frame->controlsBar()->button(button)->click();
    QCOMPARE(lastMove(fx.wire()), expected);
    QCOMPARE(frame->stage().position(), expected);
}

void MotionTest::duringAMoveOnlyStopIsLive()
{
    // At 1.0 the move below lasts long enough for the check to run while the stage travels.
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    bool checked = false;
    // The check runs inside the move's wait and ends with Stop, so the click further down returns.
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            checked = true;
            QVERIFY(frame->stage().busy());
            ControlsBar* bar = frame->controlsBar();
            // The Move button and the six step buttons.
            for (int id : {1000, 1012, 1014, 1015, 1016, 1017, 1018})
                QVERIFY2(!bar->button(id)->isEnabled(), qPrintable(QString::number(id)));
            for (int id : {1001, 1003, 1004})
                QVERIFY(!bar->edit(id)->isEnabled());
            QVERIFY(!bar->stepSizeBox()->isEnabled());
            const QList<QAction*> live = enabledButtons(frame->toolBar());
            // Stop is the only live command button on the main toolbar during the move.
            QCOMPARE(live.size(), 1);
            QCOMPARE(live.first()->objectName(), QString::number(res::ID_STOP));
            QVERIFY(enabledButtons(frame->defineBar()).isEmpty());
            for (QAction* title : frame->menuBar()->actions())
                QVERIFY(!title->isEnabled());
            // All five menu titles are still present, just disabled.
            QCOMPARE(frame->menuBar()->actions().size(), 5);
            QVERIFY(!frame->statusPanes()->isEnabled());
            frame->action(res::ID_STOP)->trigger();
        });
    frame->controlsBar()->edit(1001)->setText("5000");
    frame->controlsBar()->button(1000)->click();
    QVERIFY(checked);
    QVERIFY(frame->controlsBar()->button(1000)->isEnabled());
    QVERIFY(frame->controlsBar()->edit(1001)->isEnabled());
    // After the move everything is enabled again except Stop: nine live buttons on the main
    // toolbar and seven on the define bar.
    QVERIFY(!frame->action(res::ID_STOP)->isEnabled());
    for (QAction* button : enabledButtons(frame->toolBar()))
        QVERIFY(button->objectName() != QString::number(res::ID_STOP));
    QCOMPARE(enabledButtons(frame->toolBar()).size(), 9);
    QCOMPARE(enabledButtons(frame->defineBar()).size(), 7);
    for (QAction* title : frame->menuBar()->actions())
        QVERIFY(title->isEnabled());
    QVERIFY(frame->statusPanes()->isEnabled());
}

void MotionTest::stopEndsTheWaitAndReadsThePositionBack()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    whenReady(
        frame, [&] { return fx.travelling(); }, [&] { frame->action(res::ID_STOP)->trigger(); });
    frame->controlsBar()->edit(1001)->setText("10000");  // ten seconds at 1000 um/s
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    const QByteArray wire = fx.wire();
    // The interrupt goes out and the move ends with its two position requests.
    QVERIFY(wire.contains(hexBytes("03 0D")));
    QVERIFY(wire.endsWith(hexBytes("63 0D 63 0D")));
    const auto stopped = fx.device.position();
    // The window's position is where the device stopped, strictly between the start and the
    // 250000-microstep target, and the marker is drawn there.
    QCOMPARE(frame->stage().position(), (StagePosition{stopped.x, stopped.y, stopped.z}));
    QVERIFY(frame->stage().position().X > 0 && frame->stage().position().X < 250000);
    QCOMPARE(frame->m_posDrawn, frame->stage().position());
}

void MotionTest::lineLostDuringAMoveStopsTheStageOnTheReopenedPort()
{
    // A controller slower than its word, which goes on moving when the host reopens its port.
    StageFixture fx(0.5);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    whenReady(
        frame, [&] { return fx.travelling() && fx.device.position().x > 2500; },
        [&] { fx.device.closeLine(); });
    // When the window asks for new settings, the device restarts, COM2 is mapped to its device
    // path and chosen, and the wire is cleared so it holds only what the reopened port carries.
    fx.onCommChoice = [&](LinkSettings& chosen) {
        QVERIFY(fx.device.start());
        frame->commands().link().ports().map("COM2", QString::fromStdString(fx.device.devicePath()));
        chosen.m_strPort = "COM2";
        fx.device.clearReceived();
    };
    // Answers Yes to the prompt the lost line brings.
    fx.prompter.answer(PromptAnswer::Yes);
    frame->controlsBar()->edit(1001)->setText("10000");
    frame->controlsBar()->button(1000)->click();
    // On the reopened port the stop comes first, then the position is read back.
    QCOMPARE(fx.wire(), hexBytes("03 0D 63 0D 63 0D"));
    QVERIFY(!fx.device.moving());
    const auto stopped = fx.device.position();
    QCOMPARE(frame->stage().position(), (StagePosition{stopped.x, stopped.y, stopped.z}));
    QVERIFY(frame->stage().position().X > 2500 && frame->stage().position().X < 250000);
    // lastMoveStopped records that the move ended early; the second prompt gives the stopped
    // position in um.
    QVERIFY(frame->lastMoveStopped());
    const UmPosition um = positionToUm(frame->stage().position());
    QCOMPARE(
        fx.prompter.texts(),
        (QStringList{kCannotCommunicate, QString::fromUtf8(kMoveCutShort).arg(um.X).arg(um.Y).arg(um.Z)}));
    // The next move waits for its own end.
    fx.device.clearReceived();
    // A plain move afterwards runs to its end and clears lastMoveStopped.
    frame->MoveAndWait(0, 0, 0);
    QVERIFY(!fx.device.moving());
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
    QVERIFY(!frame->lastMoveStopped());
}

void MotionTest::previousHoldsWhereTheMarkerStoodBeforeTheMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    fx.device.setPosition({1012, -38, 12});  // 40.48, -1.52 and 0.48 um
    CMainFrame* frame = fx.start();
    frame->controlsBar()->edit(1001)->setText("500");
    frame->controlsBar()->button(1000)->click();
    // Previous rounds the marker's position to the nearest um: 40.48 to 40, -1.52 to -2 and 0.48
    // to 0.
    QCOMPARE(frame->stage().preset(Preset::Previous), (UmPosition{40, -2, 0}));
    frame->controlsBar()->edit(1001)->setText("600");
    frame->controlsBar()->button(1000)->click();
    // After the second move Previous is the first move's target, 500 um.
    QCOMPARE(frame->stage().preset(Preset::Previous).X, 500);
}

void MotionTest::closingDuringAMoveStopsTheStageThenCloses()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    bool pendingDuringTheMove = false;
    // Closing from inside the move's wait leaves the window shown with a close pending instead of
    // closing at once.
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            frame->close();
            pendingDuringTheMove = frame->closePending() && frame->isVisible();
        });
    frame->controlsBar()->edit(1001)->setText("10000");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(pendingDuringTheMove);
    // The close stopped the stage with the interrupt.
    QVERIFY(fx.wire().contains(hexBytes("03 0D")));
    // The move has read its position back before the window goes.
    QVERIFY(fx.wire().endsWith(kPositionRequest + kPositionRequest));
    // The held close is carried out after the move: the window hides, the link closes and the
    // settings are saved.
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(!frame->closePending());
    QVERIFY(!frame->link().isOpen());
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
    QVERIFY(!fx.device.moving());
}

void MotionTest::paneDoubleClickOpensItsDialog()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    CStageStatusBar* bar = frame->statusPanes();
    QStringList opened;
    // Records the dialog's title and cancels it; each dialog expected needs its own expect call.
    auto closeAndRecord = [&opened](QWidget* modal) {
        opened << modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    };
    fx.modals.expect(closeAndRecord);
    // Pane 1 opens the velocity dialog and pane 0 the resolution dialog, in the order of the
    // recorded titles.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(1).center());
    fx.modals.expect(closeAndRecord);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(0).center());
    QCOMPARE(opened, (QStringList{"   Velocity", "Resolution"}));
    // Pane 3 opens nothing, so the list keeps two titles.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(3).center());
    QCOMPARE(opened.size(), 2);

    // Any modal window that opened without an expect would be listed here.
    QCOMPARE(fx.modals.unexpected(), QStringList());
}

void MotionTest::markerPixelsFollowTheMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    // Starts at -6000, 4000 and -2000 um, so the move below changes each axis.
    fx.device.setPosition({umToMicrosteps(-6000), umToMicrosteps(4000), umToMicrosteps(-2000)});
    CMainFrame* frame = fx.start();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // Waits for laid-out geometry and a drawn plan image before reading pixels from it.
    QTRY_VERIFY(frame->view()->geometry().valid() && !frame->view()->planImage().isNull());
    QCoreApplication::processEvents();
    const PlotGeometry& plot = frame->view()->geometry();
    const StagePosition from = frame->stage().position();
    // The pixels in the marker colour must be exactly the marker's pixels at the current position,
    // none more and none fewer.
    QCOMPARE(pixelsOf(frame->view()->planImage(), CVorixView::kMarkerColor), markerPixels(plot, from));

    frame->controlsBar()->edit(1001)->setText("7000");
    frame->controlsBar()->edit(1003)->setText("-5000");
    frame->controlsBar()->edit(1004)->setText("3000");
    frame->controlsBar()->button(1000)->click();
    // Straight after the move, before any repaint could draw the plan anew: exactly one marker, at
    // the position read back, and the old one painted over in the plot colour.
    const StagePosition to{umToMicrosteps(7000), umToMicrosteps(-5000), umToMicrosteps(3000)};
    QCOMPARE(frame->stage().position(), to);
    const QImage plan = frame->view()->planImage();
    QCOMPARE(pixelsOf(plan, CVorixView::kMarkerColor), markerPixels(plot, to));
    // Each pixel of the old marker is back in the plot colour.
    for (const QPoint& pixel : markerPixels(plot, from))
        QCOMPARE(plan.pixel(pixel), CVorixView::kPlotColor.rgb());
}

// A move shows the window locked and unlocked again, and the marker where it went: each bar is painted
// at most once each way (after a first move, in which the menu bar takes the pictures of its looks), the plan
// only around the old and the new marker, and nothing of the status bar, whose look does not change. The
// control that had the typing focus has it again afterwards.
void MotionTest::aMovePaintsOnlyWhatItChanges()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(showActive(frame));
    QTRY_VERIFY(!frame->view()->planImage().isNull());
    // The X edit has the focus at start; it must have it again after each move.
    QLineEdit* typed = frame->controlsBar()->edit(1001);
    QCOMPARE(QApplication::focusWidget(), typed);
    // A first move shows each look of the window once; the menu bar keeps pictures of its looks then.
    frame->controlsBar()->edit(1001)->setText("100");
    frame->controlsBar()->button(1000)->click();
    // Flushes the first move's posted events and paints so they are not counted with the second.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), typed);
    frame->controlsBar()->edit(1001)->setText("7000");
    frame->controlsBar()->edit(1003)->setText("-5000");
    QCoreApplication::processEvents();
    const StagePosition from = frame->stage().position();

    // The two toolbars, the menu bar and the controls bar's group boxes, of which there must be
    // two.
    QList<const QWidget*> bars{frame->toolBar(), frame->defineBar(), frame->menuBar()};
    for (const QGroupBox* box : frame->controlsBar()->findChildren<QGroupBox*>())
        bars << box;
    QCOMPARE(bars.size(), 5);
    // Logging starts here, so only the second move's paints count.
    const PaintLog painted;
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(frame->stage().position().X, umToMicrosteps(7000));
    // The paints of the unlock and of the marker's move.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // Each bar must be painted once or twice; the failure gives the class and the count.
    for (const QWidget* bar : bars)
        QVERIFY2(painted.count(bar) >= 1 && painted.count(bar) <= 2,
                 qPrintable(QStringLiteral("%1 painted %2 times")
                                .arg(bar->metaObject()->className())
                                .arg(painted.count(bar))));
    // Neither the status bar nor any of its panes may be painted.
    for (int i = 0; i < CStageStatusBar::kPaneCount; ++i)
        QCOMPARE(painted.count(frame->statusPanes()->pane(i)), 0);
    QCOMPARE(painted.count(frame->statusPanes()), 0);
    // The union of the bounds of the old and new marker's cross and Z bar; the view's painted
    // region must lie wholly inside it.
    QRegion markers;
    for (const StagePosition& position : {from, frame->stage().position()}) {
        const MarkerLines lines = frame->view()->geometry().markerLines(position);
        markers += lines.crossBounds().toRect();
        markers += lines.zBarBounds().toRect();
    }
    QVERIFY(painted.count(frame->view()) >= 1);
    QVERIFY((painted.region(frame->view()) - markers).isEmpty());
    // The typing focus is back where it was, not on the plan, where an arrow key would step the stage.
    QCOMPARE(QApplication::focusWidget(), typed);
}

// Each input a person may give while the stage travels, in one move: none sends a move, opens a
// window, asks a question or leaves a mode waiting for a click, and Stop stays live throughout.
void MotionTest::inputDuringAMoveDoesNothingAndStopStaysLive()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(showActive(frame));
    QTRY_VERIFY(frame->view()->geometry().valid());
    const PlotGeometry& plot = frame->view()->geometry();
    CStageStatusBar* panes = frame->statusPanes();
    // New, open and save go to the application, print and help open their windows here.
    QList<int> toTheApplication;
    // Collects ids the window passes on through applicationCommand; none may arrive during or
    // after the move.
    QObject::connect(frame, &CMainFrame::applicationCommand, [&](int id) { toTheApplication << id; });
    // Builds an input that types the key to the window; planKey sends its key straight to the plan
    // view.
    const auto key = [frame](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=] { QTest::keyClick(frame, key, modifiers); };
    };
    const auto planKey = [frame](Qt::Key key) { return [=] { QTest::keyClick(frame->view(), key); }; };
    // Each input with the name used in its failure messages.
    const struct {
        const char* what;
        std::function<void()> input;
    } inputs[] = {
        {"Ctrl+O, open", key(Qt::Key_O, Qt::ControlModifier)},
        {"Ctrl+S, save", key(Qt::Key_S, Qt::ControlModifier)},
        {"Ctrl+P, print", key(Qt::Key_P, Qt::ControlModifier)},
        {"Shift+F1, context help", key(Qt::Key_F1, Qt::ShiftModifier)},
        // The guide would open at once in a window that waits for nobody (the help tests look at it).
        {"F1, help", key(Qt::Key_F1)},
        {"plan key Right", planKey(Qt::Key_Right)},
        {"plan key Left", planKey(Qt::Key_Left)},
        {"plan key Up", planKey(Qt::Key_Up)},
        {"plan key Down", planKey(Qt::Key_Down)},
        {"plan key Page Up", planKey(Qt::Key_PageUp)},
        {"plan key Page Down", planKey(Qt::Key_PageDown)},
        {"click in the plan",
         [&] {
             QTest::mouseClick(frame->view(), Qt::LeftButton, {},
                               QPoint(plot.xyArea().left + 10, plot.xyArea().top + 10));
         }},
        {"double-click on the velocity pane",
         [&] { QTest::mouseDClick(panes, Qt::LeftButton, {}, panes->paneRect(1).center()); }},
        {"double-click on the resolution pane",
         [&] { QTest::mouseDClick(panes, Qt::LeftButton, {}, panes->paneRect(0).center()); }},
    };
    // Counts the inputs tried, to prove all of them ran inside the move.
    int tried = 0;
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            for (const auto& input : inputs) {
                input.input();
                QCoreApplication::sendPostedEvents();
                // After each input there is still just the one move on the wire, no modal window,
                // no application command, no prompt, and the stage still moves.
                QVERIFY2(movesOnWire(fx.wire()).size() == 1, input.what);
                QVERIFY2(QApplication::activeModalWidget() == nullptr, input.what);
                QVERIFY2(toTheApplication.isEmpty(), input.what);
                QVERIFY2(fx.prompter.texts().isEmpty(), input.what);
                // No context-help mode waiting for a click.
                QVERIFY2(!QWhatsThis::inWhatsThisMode() && !QApplication::overrideCursor(), input.what);
                QVERIFY2(frame->stage().busy() && fx.device.moving(), input.what);
                // The Stop tool button must stay enabled after every input.
                QToolButton* stop = buttonFor(frame, frame->toolBar(), res::ID_STOP);
                QVERIFY2(stop && stop->isEnabled(), input.what);
                ++tried;
            }
            // Stop is clicked through its tool button, as a person would.
            QTest::mouseClick(buttonFor(frame, frame->toolBar(), res::ID_STOP), Qt::LeftButton);
        });
    frame->controlsBar()->edit(1001)->setText("10000");  // ten seconds at 1000 um/s
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    // Leaves context-help mode if an input left it on, so it cannot reach later tests.
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
    QCOMPARE(tried, int(std::size(inputs)));
    QVERIFY(fx.wire().contains(protocol::interrupt()));
    // The move was cut short before its 10000 um target.
    QVERIFY(frame->stage().position().X < umToMicrosteps(10000));
    // Input queued behind the move would act once it ends: none may.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(movesOnWire(fx.wire()).size(), 1);
    QCOMPARE(fx.prompter.texts(), QStringList());
    QCOMPARE(toTheApplication, QList<int>());
}

void MotionTest::inputAfterStopStartsNoMoveUntilTheMoveHasEnded()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_VERIFY(frame->view()->geometry().valid());
    const PlotGeometry& plot = frame->view()->geometry();
    bool tried = false;
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            // Stop goes first; the inputs after it arrive while the move is still reading its
            // position back.
            frame->action(res::ID_STOP)->trigger();
            // Input that was already queued behind Stop, while the move still reads its position back.
            frame->action(res::ID_GOTO_HOME)->trigger();
            // RunCommand reaches Position 1 by id, without its action.
            frame->RunCommand(res::ID_GOTO_POSITION1);
            frame->controlsBar()->button(1014)->click();
            QTest::mouseClick(frame->view(), Qt::LeftButton, {},
                              QPoint(plot.xyArea().left + 5, plot.xyArea().top + 5));
            tried = true;
            // The move still counts as in progress after Stop, with Home and the step button
            // disabled.
            QVERIFY(frame->moveInProgress());
            QVERIFY(!frame->action(res::ID_GOTO_HOME)->isEnabled());
            QVERIFY(!frame->controlsBar()->button(1014)->isEnabled());
        });
    frame->controlsBar()->edit(1001)->setText("10000");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(tried);
    QCOMPARE(movesOnWire(fx.wire()).size(), 1);
    const QList<QByteArray> sent = commandsOnWire(fx.wire());
    // After the move there is only the interrupt and the two position requests, so none of the
    // inputs started a move.
    QCOMPARE(sent.mid(1), (QList<QByteArray>{protocol::interrupt(), kPositionRequest, kPositionRequest}));
    // The commands come back with the end of the move.
    QVERIFY(!frame->moveInProgress());
    QVERIFY(frame->action(res::ID_GOTO_HOME)->isEnabled());
    QVERIFY(frame->controlsBar()->button(1014)->isEnabled());
    // Once the move has ended, Home works again and sends a second move.
    frame->action(res::ID_GOTO_HOME)->trigger();
    QCOMPARE(movesOnWire(fx.wire()).size(), 2);
}

void MotionTest::quitDuringAMoveIsHeldUntilTheMoveEnds()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    // Aborts the test program if the exec below has not returned within 60 seconds.
    const Watchdog watchdog(60, "the move's wait did not go on after the application was asked to quit");
    bool quitDuringTheMove = false;
    bool moveEnded = false;
    // Starts the move from inside the application's event loop, so the quit is asked of a running
    // loop.
    QTimer::singleShot(0, frame, [&] {
        whenReady(
            frame, [&] { return fx.travelling(); },
            [&] {
                quitDuringTheMove = frame->stage().busy();
                // exit(7) comes during the move; the window holds it until the move ends.
                QCoreApplication::exit(7);
                // The wait still dispatches: Stop reaches it and ends the move.
                whenReady(
                    frame, [&] { return fx.travelling(); }, [&] { frame->action(res::ID_STOP)->trigger(); });
            });
        frame->controlsBar()->edit(1001)->setText("10000");
        fx.device.clearReceived();
        frame->controlsBar()->button(1000)->click();
        moveEnded = true;
    });
    // The quit is passed on once the move has ended: the application's loop ends with its code.
    QCOMPARE(QCoreApplication::exec(), 7);
    QVERIFY(quitDuringTheMove);
    QVERIFY(moveEnded);
    const QList<QByteArray> sent = commandsOnWire(fx.wire());
    QCOMPARE(sent.mid(1), (QList<QByteArray>{protocol::interrupt(), kPositionRequest, kPositionRequest}));
    QVERIFY(frame->stage().position().X > 0 && frame->stage().position().X < umToMicrosteps(10000));
    // The quit does not close the window.
    QVERIFY(frame->isVisible());
}

void MotionTest::aRunSeesThePendingCloseAndTheWindowClosesAfterIt()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    // Drives the window through its StageHost interface, as a command list does.
    StageHost& host = *frame;
    whenReady(
        frame, [&] { return fx.travelling(); }, [&] { frame->close(); });
    // A run of three long moves, as a command list runs them, ending at its next step once a close
    // is pending.
    QList<bool> pendingAfterEachMove;
    // Stops before its next step once closePending is true.
    for (int step = 1; step <= 3 && !host.closePending(); ++step) {
        host.MoveAndWait(umToMicrosteps(10000 * step), 0, 0);
        pendingAfterEachMove << host.closePending();
        // refreshBars between steps, as a run does after each move.
        host.refreshBars();
    }
    // The close came during the first move, so the flag is set after it and no second move starts.
    QCOMPARE(pendingAfterEachMove, QList<bool>{true});
    QCOMPARE(movesOnWire(fx.wire()).size(), 1);
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(!host.closePending());
    QVERIFY(!frame->link().isOpen());
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
}

void MotionTest::closeWhileADialogIsOpenWaitsForIt()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    bool waited = false;
    // The close arrives while the Velocity dialog is open; the window stays shown, pending, with
    // its link open.
    fx.modals.expect([&](QWidget* modal) {
        frame->close();  // as a termination signal does
        waited = frame->closePending() && frame->isVisible() && frame->link().isOpen();
        static_cast<QDialog*>(modal)->reject();
    });
    frame->action(res::ID_SETUP_VELOCITY)->trigger();
    QVERIFY(waited);
    // After the dialog is cancelled the held close is carried out.
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(!frame->closePending());
    QVERIFY(!frame->link().isOpen());
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
    QCOMPARE(fx.modals.unexpected(), QStringList());
}

void MotionTest::closeWithOnlyTheBusyFlagLeftSetIsCarriedOut()
{
    // A run that ended at a Pause answered Yes leaves the flag set with nothing on the stack and
    // nothing moving: a close is carried out, not held for a Stop that may never come.
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    StageHost& host = *frame;
    // Sets the busy flag with no move under way.
    host.setBusy(true);
    fx.device.clearReceived();
    frame->close();
    // The close is done at once: hidden, not pending, link closed and settings saved.
    QVERIFY(!frame->isVisible());
    QVERIFY(!host.closePending());
    QVERIFY(!frame->link().isOpen());
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
    QVERIFY(fx.wire().isEmpty());  // nothing is sent at shut-down
}

void MotionTest::hourglassDuringAMoveGivesWayAfterIt()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_VERIFY(frame->view()->geometry().valid());
    CVorixView* view = frame->view();
    // A point 50 pixels inside the area, where the view shows a cross cursor.
    const QPoint inXY(view->geometry().xyArea().left + 50, view->geometry().xyArea().top + 50);
    hover(view, inXY);
    QCOMPARE(view->cursor().shape(), Qt::CrossCursor);
    Qt::CursorShape duringTheMove = Qt::ArrowCursor;
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            // During the move the cursor is the wait cursor; after it the cross comes back.
            duringTheMove = view->cursor().shape();
            frame->action(res::ID_STOP)->trigger();
        });
    frame->controlsBar()->edit(1001)->setText("5000");
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(duringTheMove, Qt::WaitCursor);
    QCOMPARE(view->cursor().shape(), Qt::CrossCursor);
}

// QTEST_MAIN and the moc include may come before the last definitions, since every slot is
// declared in the class above.
QTEST_MAIN(MotionTest)
#include "MotionTest.moc"

void MotionTest::escapeStopsAMoveAsStopDoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("toolbarsShown");
    QTest::newRow("the Stop button") << "button" << true;
    QTest::newRow("Escape with the plan focused") << "plan" << true;
    // The X edit has the focus when the move begins; in the last row the toolbars are hidden, so
    // Stop's button is off screen.
    QTest::newRow("Escape with the X edit focused when the move began") << "edit" << true;
    QTest::newRow("Escape with the toolbars hidden") << "plan" << false;
}

void MotionTest::escapeStopsAMoveAsStopDoes()
{
    QFETCH(QString, how);
    QFETCH(bool, toolbarsShown);
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(showActive(frame));
    // Hides both toolbars through the same command the View menu uses.
    if (!toolbarsShown)
        frame->RunCommand(res::ID_VIEW_TOOLBAR);
    QCOMPARE(frame->toolBar()->isVisible(), toolbarsShown);
    // The edit row focuses the X edit, the others the plan.
    QWidget* focus = how == "edit" ? static_cast<QWidget*>(frame->controlsBar()->edit(1001)) : frame->view();
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    bool pressed = false;
    whenReady(
        frame, [&] { return fx.travelling(); },
        [&] {
            QVERIFY(frame->stage().busy());
            if (how == "button") {
                frame->action(res::ID_STOP)->trigger();
            } else {
                // The key goes where the window sends it: whatever holds the focus now.
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
                QTest::keyClick(target, Qt::Key_Escape);
            }
            pressed = true;
        });
    frame->controlsBar()->edit(1001)->setText("10000");  // ten seconds at 1000 um/s
    frame->controlsBar()->edit(1003)->setText("0");
    frame->controlsBar()->edit(1004)->setText("0");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(pressed);
    const StagePosition target{umToMicrosteps(10000), 0, 0};
    // Escape must produce exactly what Stop produces: the move, the interrupt and two position
    // requests.
    QCOMPARE(commandsOnWire(fx.wire()), (QList<QByteArray>{protocol::move(target), protocol::interrupt(),
                                                           kPositionRequest, kPositionRequest}));
    QVERIFY(frame->stage().position().X < target.X);
    QVERIFY(!frame->stage().busy());
}

void MotionTest::escapeWhileIdleSendsNothing()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(showActive(frame));
    frame->view()->setFocus();
    fx.device.clearReceived();
    // Escape with no move sends nothing and does not close the window.
    QTest::keyClick(frame->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(fx.wire(), QByteArray());
    QVERIFY(frame->isVisible());
}

void MotionTest::planKeysSendWhatTheStepButtonsSend_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");
    QTest::addColumn<StagePosition>("expected");  // from (1000, 2000, 3000) with a step of 10 um
    // A 10 um step is 250 microsteps: Right adds it to X, Up takes it from Y and Page Up from Z.
    QTest::newRow("Right, X+") << int(Qt::Key_Right) << 1014 << StagePosition{1250, 2000, 3000};
    QTest::newRow("Left, X-") << int(Qt::Key_Left) << 1016 << StagePosition{750, 2000, 3000};
    QTest::newRow("Up, Y- (up the plan)") << int(Qt::Key_Up) << 1012 << StagePosition{1000, 1750, 3000};
    QTest::newRow("Down, Y+") << int(Qt::Key_Down) << 1015 << StagePosition{1000, 2250, 3000};
    QTest::newRow("Page Up, Z- (up the strip)")
        << int(Qt::Key_PageUp) << 1017 << StagePosition{1000, 2000, 2750};
    QTest::newRow("Page Down, Z+") << int(Qt::Key_PageDown) << 1018 << StagePosition{1000, 2000, 3250};
}

void MotionTest::planKeysSendWhatTheStepButtonsSend()
{
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(StagePosition, expected);
    QByteArray sent[2];
    // Two runs on fresh fixtures, first by the button and then by the key, so each wire starts
    // from the same state.
    for (int byKey = 0; byKey < 2; ++byKey) {
        StageFixture fx;
        fx.writeSettings(kExampleLine);
        fx.device.setPosition({1000, 2000, 3000});
        CMainFrame* frame = fx.start();
        frame->controlsBar()->setStepSizeText("10");
        fx.device.clearReceived();
        if (byKey)
            QTest::keyClick(frame->view(), Qt::Key(key));
        else
            frame->controlsBar()->button(button)->click();
        sent[byKey] = fx.wire();
        QCOMPARE(frame->stage().position(), expected);
    }
    QCOMPARE(lastMove(sent[1]), expected);
    // The key's bytes must equal the button's byte for byte.
    QCOMPARE(sent[1], sent[0]);
}

void MotionTest::planTakesTheFocusByClickAndTab()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QVERIFY(showActive(frame));
    CVorixView* view = frame->view();
    // The plan must take the focus both by a click and by Tab.
    QVERIFY(view->focusPolicy() & Qt::ClickFocus);
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    // The window opens with the focus in X: a stray arrow key at start moves nothing.
    QTRY_VERIFY(frame->controlsBar()->edit(1001)->hasFocus());
    // The focus frame is drawn on the window, not in the plan's image.
    const QImage unfocused = view->grab().toImage();
    // Tab as the focus reason, as a keyboard user gives it.
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    const QImage focused = view->grab().toImage();
    QVERIFY(focused != unfocused);
    bool framed = false;
    // Looks in row 1 at four pixels from the top centre for the palette's text colour, where the
    // focus frame is drawn.
    for (int x = focused.width() / 2; x < focused.width() / 2 + 4; ++x)
        framed = framed || focused.pixelColor(x, 1) == view->palette().color(QPalette::WindowText);
    QVERIFY(framed);
}
