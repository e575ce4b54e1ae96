// Moves along the pipette in the stage window, on the simulated controller: Advance and Withdraw as
// straight legs on the wire, the safe route to a stored position and its order on the wire, the whole
// line refused by the box before anything moves, Stop in the middle (no further leg), and the tip's
// stray from the line while the controller drives its axes one after another.
#include "StageFixture.h"
#include "WhenReady.h"
#include "hostprog/PipetteMoves.h"
#include "res/Resources.h"
#include "settings/PipetteSettings.h"
#include "settings/SafeTravel.h"
#include "setup/CPipetteDlg.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"
#include "view/CVorixView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace vorix;
using namespace vorix::test;

Q_DECLARE_METATYPE(vorix::PipetteDirection)
Q_DECLARE_METATYPE(vorix::StagePosition)
Q_DECLARE_METATYPE(vorix::UmPosition)

namespace {

// Tilted 30 degrees, pointing along +X; 2.5 um from the line; routes back out 200 um.
const PipetteSettings kPipette{{30.0, PipettePointing::PlusX, std::nullopt}, 2.5, 200, false};

void writePipette(StageFixture& fx, const PipetteSettings& pipette)
{
    QVERIFY(savePipetteFile(fx.dir.filePath(kPipetteFileName), pipette));
}

QList<StagePosition> targetsOf(const PipettePlan& plan)
{
    QList<StagePosition> targets;
    for (const PlannedLeg& leg : plan.legs)
        targets << leg.target;
    return targets;
}

// Each leg on the wire as an ordinary move: the move, then the two position requests after it.
QList<QByteArray> legsWire(const QList<StagePosition>& targets)
{
    QList<QByteArray> wire;
    for (const StagePosition& target : targets)
        wire << protocol::move(target) << protocol::positionRequest() << protocol::positionRequest();
    return wire;
}

}  // namespace

class PipetteMoveTest : public QObject {
    Q_OBJECT
private slots:
    void advanceAndWithdrawNeedAPipette();
    void aDamagedPipetteFileIsSaidOnceAndLeavesItUnset();
    void setupPipetteTurnsAdvanceAndWithdrawOnAndOff();
    void stepsAlongThePipetteGoAsStraightLegs_data();
    void stepsAlongThePipetteGoAsStraightLegs();
    void goToTakesTheRouteWhenRoutesAreOn();
    void routesOffKeepTheSingleMove();
    void aLineLeavingTheBoxIsRefusedBeforeAnythingMoves_data();
    void aLineLeavingTheBoxIsRefusedBeforeAnythingMoves();
    void stopInTheMiddleSendsNoFurtherLeg_data();
    void stopInTheMiddleSendsNoFurtherLeg();
    void tipStaysWithinTheToleranceWithAxesInTurn();
    void thePlanShowsThePipettesDirection();
    void movesAfterSetOriginOrResetStartFromTheNewPosition_data();
    void movesAfterSetOriginOrResetStartFromTheNewPosition();
    void setOriginMovesTheStoredPositionsWithIt();
    void routesTravelAboveTheSample_data();
    void routesTravelAboveTheSample();
    void repeatedStepsEndWhereOneLongStepWould_data();
    void repeatedStepsEndWhereOneLongStepWould();
    void repeatedAdvancesInTheWindowDoNotDrift();
    void anAdvanceBeyondTheTravelIsRefusedNotWrapped();
    void theWindowFollowsAnEditedPipetteFile();
};

void PipetteMoveTest::advanceAndWithdrawNeedAPipette()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QPushButton* advance = frame->controlsBar()->button(res::IDC_ADVANCE);
    QPushButton* withdraw = frame->controlsBar()->button(res::IDC_WITHDRAW);
    QVERIFY(advance && withdraw);
    QCOMPARE(advance->accessibleName(), QString("Advance"));
    QCOMPARE(withdraw->accessibleName(), QString("Withdraw"));
    QCOMPARE(advance->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    QCOMPARE(withdraw->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    // No file: not set, and nothing is said.
    QVERIFY(!frame->pipette());
    QVERIFY(!advance->isEnabled());
    QVERIFY(!withdraw->isEnabled());
    QVERIFY(fx.prompter.texts().isEmpty());
    frame->setPipette(kPipette);
    QVERIFY(advance->isEnabled());
    QVERIFY(withdraw->isEnabled());
}

void PipetteMoveTest::aDamagedPipetteFileIsSaidOnceAndLeavesItUnset()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeFile(fx.dir.filePath(kPipetteFileName), "tilt 30\npoints +Y\n");
    CMainFrame* frame = fx.start();
    QVERIFY(!frame->pipette());
    QVERIFY(!frame->controlsBar()->button(res::IDC_ADVANCE)->isEnabled());
    QCOMPARE(fx.prompter.texts().size(), 1);
    QVERIFY(fx.prompter.texts()[0].startsWith("The pipette file "));
    // What is wrong is named.
    QVERIFY2(fx.prompter.texts()[0].contains("(it ends after line 2, before the \"turn\" line)"),
             qPrintable(fx.prompter.texts()[0]));
    QVERIFY(fx.prompter.texts()[0].contains("Advance, Withdraw and safe routes are off"));
    // The file may have asked for routes: Go To asks before it makes the one move. No: nothing moves.
    fx.device.clearReceived();
    fx.prompter.answer(PromptAnswer::No);
    frame->RunCommand(res::ID_GOTO_POSITION1);
    QCOMPARE(fx.prompter.texts().size(), 2);
    QCOMPARE(fx.prompter.shown()[1].buttons, PromptButtons::YesNo);
    QVERIFY2(
        fx.prompter.texts()[1].contains("cannot be read (it ends after line 2, before the \"turn\" line), "
                                        "so whether this move should take the safe route cannot be told. "
                                        "Make it as one move, without the route?"),
        qPrintable(fx.prompter.texts()[1]));
    QCOMPARE(movesOnWire(fx.wire()), QList<StagePosition>());
    // Yes: the one move it always was.
    fx.prompter.answer(PromptAnswer::Yes);
    frame->RunCommand(res::ID_GOTO_POSITION1);
    QCOMPARE(movesOnWire(fx.wire()), (QList<StagePosition>{{100 * 25, 200 * 25, -300 * 25}}));
    QCOMPARE(fx.prompter.texts().size(), 3);
}

void PipetteMoveTest::setupPipetteTurnsAdvanceAndWithdrawOnAndOff()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QPushButton* advance = frame->controlsBar()->button(res::IDC_ADVANCE);
    auto answer = [&](bool set) {
        fx.modals.expect([set](QWidget* modal) {
            auto* dialog = qobject_cast<CPipetteDlg*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Pipette"));
            dialog->setBox()->setChecked(set);
            dialog->tiltEdit()->setText("45");
            dialog->pointingBox()->setCurrentIndex(1);
            dialog->findChild<QPushButton*>("1")->click();
            if (dialog->isVisible())
                dialog->reject();
        });
        frame->action(res::ID_SETUP_PIPETTE)->trigger();
    };
    answer(true);
    QVERIFY(frame->pipette());
    QCOMPARE(frame->pipette()->direction, (PipetteDirection{45.0, PipettePointing::MinusX, std::nullopt}));
    QCOMPARE(loadPipetteFile(fx.dir.filePath(kPipetteFileName)).values, *frame->pipette());
    QVERIFY(advance->isEnabled());
    QVERIFY(frame->view()->pipette().has_value());
    answer(false);
    QVERIFY(!frame->pipette());
    QVERIFY(!advance->isEnabled());
    QVERIFY(!QFile::exists(fx.dir.filePath(kPipetteFileName)));
    QVERIFY(!frame->view()->pipette().has_value());
    QVERIFY(fx.prompter.texts().isEmpty());
}

void PipetteMoveTest::stepsAlongThePipetteGoAsStraightLegs_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<double>("um");
    QTest::addColumn<int>("legs");
    // 50 um at 30 degrees strays 21.7 um at worst in one move: 9 legs hold 2.5 um (2.41 each).
    QTest::newRow("advance") << int(res::IDC_ADVANCE) << 50.0 << 9;
    QTest::newRow("withdraw") << int(res::IDC_WITHDRAW) << -50.0 << 9;
}

void PipetteMoveTest::stepsAlongThePipetteGoAsStraightLegs()
{
    QFETCH(int, button);
    QFETCH(double, um);
    QFETCH(int, legs);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, kPipette);
    const StagePosition start{1000, 2000, 3000};
    fx.device.setPosition({start.X, start.Y, start.Z});
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("50");
    fx.device.clearReceived();
    frame->controlsBar()->button(button)->click();

    const PipettePlan plan = planStep(start, kPipette, um);
    QCOMPARE(int(plan.legs.size()), legs);
    QCOMPARE(commandsOnWire(fx.wire()), legsWire(targetsOf(plan)));
    // Down (+Z) and along +X on the advance; the reverse on the withdrawal.
    const StagePosition end = plan.legs.back().target;
    QCOMPARE(end.X - start.X, um > 0 ? 1083 : -1083);
    QCOMPARE(end.Z - start.Z, um > 0 ? 625 : -625);
    QCOMPARE(frame->stage().position(), end);
    QCOMPARE(frame->m_posDrawn, end);
    // Previous is where the whole step started.
    QCOMPARE(frame->stage().preset(Preset::Previous), positionToUm(start));
    QVERIFY(fx.prompter.texts().isEmpty());
    QVERIFY(!frame->planRunning());
    QVERIFY(frame->controlsBar()->button(res::IDC_MOVE)->isEnabled());
}

void PipetteMoveTest::goToTakesTheRouteWhenRoutesAreOn()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);  // Position 1 at (100, 200, -300) um
    PipetteSettings pipette = kPipette;
    pipette.routes = true;
    pipette.withdrawUm = 50;
    pipette.toleranceUm = 5.0;
    writePipette(fx, pipette);
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    frame->RunCommand(res::ID_GOTO_POSITION1);

    const StagePosition target{100 * 25, 200 * 25, -300 * 25};
    const PipettePlan plan = planRoute({0, 0, 0}, target, pipette);
    QCOMPARE(commandsOnWire(fx.wire()), legsWire(targetsOf(plan)));
    // The target is the shallower end: the travel height lies 25 um above it (50 um along the pipette
    // at 30 degrees), at Z -325 um. The way out runs from Z 0 up to that height along the pipette
    // (650 um along it, 562.9 um back along X); the travel is in X and Y alone; the way in is 50 um.
    const QList<StagePosition> moves = movesOnWire(fx.wire());
    const StagePosition out{-14073, 0, -8125};
    const StagePosition above{100 * 25 - 1083, 200 * 25, -8125};
    const qsizetype travel = moves.indexOf(above);
    QVERIFY(travel > 0);
    QCOMPARE(moves[travel - 1], out);
    QCOMPARE(moves.last(), target);
    for (qsizetype i = 0; i < travel; ++i)
        QVERIFY(moves[i].Y == 0 && moves[i].Z <= 0 && moves[i].X <= 0);  // only backing out before the travel
    QCOMPARE(moves.size() - travel - 1, qsizetype(straightLegs(above, target, pipette.toleranceUm).size()));
    QCOMPARE(frame->stage().position(), target);
    QCOMPARE(frame->stage().preset(Preset::Previous), (UmPosition{0, 0, 0}));
}

void PipetteMoveTest::routesOffKeepTheSingleMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, kPipette);  // routes off
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    frame->RunCommand(res::ID_GOTO_POSITION1);
    QCOMPARE(commandsOnWire(fx.wire()), legsWire({{100 * 25, 200 * 25, -300 * 25}}));
}

void PipetteMoveTest::aLineLeavingTheBoxIsRefusedBeforeAnythingMoves_data()
{
    QTest::addColumn<bool>("route");
    QTest::addColumn<QString>("refusal");
    // The stage stands at Z -1 um in a box of Z -50..40 um. The route backs out 200 um along the
    // pipette, up to its travel height 100 um above the shallower end, Z -101 um: outside the box on its
    // way out. The advance of 100 um goes 50 um down, to Z 49 um, beyond 40. Each is refused by the ends
    // of its straight parts, before any leg is cut.
    QTest::newRow("route") << true
                           << QString::fromUtf8(
                                  "The route would leave the safe travel on its way out along the pipette: "
                                  "Z −101 µm is outside the safe travel (−50 to 40 µm). Nothing was moved.");
    QTest::newRow("advance") << false
                             << QString::fromUtf8(
                                    "The advance would leave the safe travel: Z 49 µm is outside the safe "
                                    "travel (−50 to 40 µm). Nothing was moved.");
}

void PipetteMoveTest::aLineLeavingTheBoxIsRefusedBeforeAnythingMoves()
{
    QFETCH(bool, route);
    QFETCH(QString, refusal);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeFile(fx.dir.filePath(kSafeTravelFileName), "on 1\nX -12700 12700\nY -12700 12700\nZ -50 40\n");
    PipetteSettings pipette = kPipette;
    pipette.routes = route;
    writePipette(fx, pipette);
    CMainFrame* frame = fx.start();
    frame->stage().setPreset(Preset::Position1, {0, 0, 0});
    fx.device.setPosition({0, 0, -25});
    frame->ReadPosition();
    fx.device.clearReceived();
    if (route) {
        frame->stage().setPreset(Preset::Position1, {10, 0, 0});
        frame->RunCommand(res::ID_GOTO_POSITION1);
    } else {
        frame->controlsBar()->setStepSizeText("100");
        frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    }
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts(), QStringList{refusal});
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, -25}));
    QVERIFY(!frame->planRunning());
}

void PipetteMoveTest::stopInTheMiddleSendsNoFurtherLeg_data()
{
    QTest::addColumn<int>("how");  // 0 Stop, 1 Escape, 2 the close box
    QTest::newRow("Stop") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void PipetteMoveTest::stopInTheMiddleSendsNoFurtherLeg()
{
    QFETCH(int, how);
    StageFixture fx(1.0);
    // 20 um/s: each leg of about 5.6 um takes a quarter of a second.
    fx.writeSettings("COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 20 1019 250 9600,N,8,1");
    writePipette(fx, kPipette);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("100");
    QStringList progress;
    whenReady(
        frame,
        [&] {
            const QString shown = frame->noteBar()->findChild<QLabel*>("runProgress")->text();
            if (!shown.isEmpty() && !progress.contains(shown))
                progress << shown;
            return fx.travelling() && movesOnWire(fx.wire()).size() == 3;
        },
        [&] {
            // Stop stays live throughout the line, and ends it.
            QVERIFY(frame->action(res::ID_STOP)->isEnabled());
            if (how == 0)
                frame->action(res::ID_STOP)->trigger();
            else if (how == 1)
                QTest::keyClick(frame, Qt::Key_Escape);
            else
                frame->close();
        });
    fx.device.clearReceived();
    frame->controlsBar()->button(res::IDC_ADVANCE)->click();

    const QList<QByteArray> wire = commandsOnWire(fx.wire());
    QCOMPARE(movesOnWire(fx.wire()).size(), 3);
    const qsizetype interrupt = wire.indexOf(protocol::interrupt());
    QVERIFY(interrupt > 0);
    // After the interrupt only the read-back: no further leg.
    QCOMPARE(wire.mid(interrupt + 1),
             (QList<QByteArray>{protocol::positionRequest(), protocol::positionRequest()}));
    QVERIFY(!fx.device.moving());
    QVERIFY(progress.contains("Leg 2 of 18, about 0:05 left") ||
            progress.contains("Leg 2 of 18, about 0:06 left"));
    QVERIFY(progress.first().startsWith("The advance takes 18 legs, about 0:0"));
    if (how == 2) {
        // The close waited for the line, and nobody is asked anything on the way out.
        QTRY_VERIFY(!frame->isVisible());
        QCOMPARE(fx.prompter.texts(), QStringList());
        return;
    }
    const auto stopped = fx.device.position();
    QCOMPARE(frame->stage().position(), (StagePosition{stopped.x, stopped.y, stopped.z}));
    const UmPosition um = positionToUm(frame->stage().position());
    QCOMPARE(
        fx.prompter.texts(),
        QStringList{QString::fromUtf8("The advance was stopped in leg 3 of 18: the stage stopped at X %1, "
                                      "Y %2, Z %3 µm.")
                        .arg(um.X)
                        .arg(um.Y)
                        .arg(um.Z)});
    QVERIFY(!frame->planRunning());
    QVERIFY(frame->controlsBar()->button(res::IDC_ADVANCE)->isEnabled());
}

void PipetteMoveTest::tipStaysWithinTheToleranceWithAxesInTurn()
{
    sim::SimulatedController::Options options{20.0, false, 0};
    StageFixture fx(options);
    sim::Behaviour inTurn;
    inTurn.axesInTurn = true;
    fx.device.setBehaviour(inTurn);
    fx.writeSettings(kExampleLine);
    const PipetteSettings turned{{40.0, PipettePointing::MinusX, 25.0}, 2.0, 200, false};
    writePipette(fx, turned);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("60");
    const StagePosition start = frame->stage().position();
    const StagePosition end = alongPipette(start, turned.direction, 60);

    // The simulated tip, looked at all through the advance.
    std::atomic<bool> watching{true};
    std::atomic<double> farthest{0.0};
    std::atomic<int> looks{0};
    std::thread watcher([&] {
        while (watching) {
            const auto p = fx.device.position();
            const double d = distanceFromLineUm(start, end, {p.x, p.y, p.z});
            if (d > farthest)
                farthest = d;
            ++looks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    watching = false;
    watcher.join();
    QCOMPARE(frame->stage().position(), end);
    QVERIFY(looks > 100);
    QVERIFY2(farthest <= turned.toleranceUm, qPrintable(QString::number(farthest)));
    // The same advance as one move would have strayed far beyond it.
    QVERIFY(greatestDeviationUm(start, {end}, AxisOrder::XYZ) > 10 * turned.toleranceUm);
}

void PipetteMoveTest::thePlanShowsThePipettesDirection()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    frame->resize(1000, 670);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    CVorixView* view = frame->view();
    QVERIFY(view->pipetteTopView().isEmpty());
    frame->setPipette(PipetteSettings{{45.0, PipettePointing::MinusX, std::nullopt}, 2.0, 200, false});
    view->repaint();
    const QRect side = view->pipetteSideView();
    QVERIFY(!side.isEmpty());
    // Seen from the side the arrow runs from the upper right to the lower left (towards -X, down).
    const QImage plan = view->planImage();
    auto inked = [&](const QRect& part) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                if (plan.pixelColor(x, y) == CVorixView::kPipetteColor)
                    return true;
        return false;
    };
    const int w = side.width() / 4;
    QVERIFY(inked(QRect(side.left() + w / 2, side.bottom() - w - w / 2, w, w)));
    QVERIFY(inked(QRect(side.right() - w - w / 2, side.top() + w / 2, w, w)));
    QVERIFY(!inked(QRect(side.left() + w / 2, side.top() + w / 2, w, w)));
}

namespace {

// Opens Setup > Hardware, presses Reset or Set (answering Yes), runs `afterwards` with the dialog
// still open, and leaves it.
void useHardwareDialog(StageFixture& fx, CMainFrame* frame, bool origin,
                       const std::function<void()>& afterwards = {})
{
    fx.modals.expect([&](QWidget* modal) {
        fx.prompter.answer(PromptAnswer::Yes);
        modal->findChild<QPushButton*>(origin ? "1032" : "1031")->click();
        if (afterwards)
            afterwards();
        modal->findChild<QPushButton*>("2")->click();
    });
    frame->action(res::ID_SETUP_HARDWARE)->trigger();
}

}  // namespace

void PipetteMoveTest::movesAfterSetOriginOrResetStartFromTheNewPosition_data()
{
    QTest::addColumn<bool>("origin");  // Set Origin, or Reset of a controller that counts from 0 again
    QTest::addColumn<int>("button");
    QTest::newRow("Set Origin, Advance") << true << int(res::IDC_ADVANCE);
    QTest::newRow("Set Origin, Step Right") << true << int(res::IDC_STEP_RIGHT);
    QTest::newRow("Reset, Advance") << false << int(res::IDC_ADVANCE);
    QTest::newRow("Reset, Step Right") << false << int(res::IDC_STEP_RIGHT);
}

void PipetteMoveTest::movesAfterSetOriginOrResetStartFromTheNewPosition()
{
    QFETCH(bool, origin);
    QFETCH(int, button);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, kPipette);
    fx.device.setPosition({900 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("10");
    // A controller whose Reset starts its count again stands at 0 0 0 afterwards.
    useHardwareDialog(fx, frame, origin, [&] {
        if (!origin)
            fx.device.setPosition({0, 0, 0});
    });
    // The numbers shown are kept, greyed, with the note and Update.
    ControlsBar* bar = frame->controlsBar();
    QVERIFY(bar->positionStale());
    QCOMPARE(bar->edit(res::IDC_EDIT_X)->text(), QString("900"));
    QVERIFY(bar->staleNote()->isVisibleTo(frame));
    QVERIFY(bar->updateButton()->isVisibleTo(frame));
    QCOMPARE(bar->updateButton()->accessibleName(), QString("Update"));

    fx.device.clearReceived();
    bar->button(button)->click();
    // The position is read before anything is worked out from it; the first move starts at 0 0 0.
    const QList<QByteArray> wire = commandsOnWire(fx.wire());
    QVERIFY(!wire.isEmpty());
    QCOMPARE(wire.first(), protocol::positionRequest());
    const QList<StagePosition> moves = movesOnWire(fx.wire());
    QVERIFY(!moves.isEmpty());
    if (button == res::IDC_ADVANCE)
        QCOMPARE(moves, targetsOf(planStep({0, 0, 0}, kPipette, 10)));
    else
        QCOMPARE(moves, (QList<StagePosition>{{250, 0, 0}}));
    QCOMPARE(frame->stage().preset(Preset::Previous), (UmPosition{0, 0, 0}));
    QVERIFY(!bar->positionStale());
    QVERIFY(!bar->staleNote()->isVisibleTo(frame));
}

void PipetteMoveTest::setOriginMovesTheStoredPositionsWithIt()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);  // Home 0 0 0, Position 1 (100, 200, -300) um
    fx.device.setPosition({900 * 25, -10 * 25, 5 * 25 + 12});
    CMainFrame* frame = fx.start();
    useHardwareDialog(fx, frame, true);
    // Each still names the place on the stage it named, in the new coordinates (to the micrometre).
    QCOMPARE(frame->stage().preset(Preset::Home), (UmPosition{-900, 10, -5}));
    QCOMPARE(frame->stage().preset(Preset::Position1), (UmPosition{-800, 210, -305}));
    fx.device.clearReceived();
    frame->RunCommand(res::ID_GOTO_HOME);
    QCOMPARE(movesOnWire(fx.wire()), (QList<StagePosition>{{-900 * 25, 10 * 25, -5 * 25}}));
    // Update reads the position, and the coordinates are believed again.
    useHardwareDialog(fx, frame, false);
    QCOMPARE(frame->stage().preset(Preset::Home), (UmPosition{-900, 10, -5}));  // a Reset moves nothing
    QVERIFY(frame->controlsBar()->positionStale());
    fx.device.clearReceived();
    frame->controlsBar()->updateButton()->click();
    QCOMPARE(commandsOnWire(fx.wire()).value(0), protocol::positionRequest());
    QVERIFY(!frame->controlsBar()->positionStale());
}

void PipetteMoveTest::routesTravelAboveTheSample_data()
{
    QTest::addColumn<PipetteDirection>("direction");
    QTest::addColumn<UmPosition>("fromUm");
    QTest::addColumn<UmPosition>("targetUm");
    const PipetteDirection tilt30{30.0, PipettePointing::PlusX, std::nullopt};
    QTest::newRow("deeper target") << tilt30 << UmPosition{0, 0, 0} << UmPosition{150, 40, 60};
    QTest::newRow("shallower target") << tilt30 << UmPosition{0, 0, 0} << UmPosition{150, 40, -60};
    QTest::newRow("same height, -X at 45") << PipetteDirection{45.0, PipettePointing::MinusX, std::nullopt}
                                           << UmPosition{0, 0, 0} << UmPosition{-120, 60, 0};
    QTest::newRow("tilt 0") << PipetteDirection{0.0, PipettePointing::PlusX, std::nullopt}
                            << UmPosition{0, 0, 0} << UmPosition{100, 50, 20};
    QTest::newRow("tilt 90") << PipetteDirection{90.0, PipettePointing::PlusX, std::nullopt}
                             << UmPosition{0, 0, 0} << UmPosition{80, -60, 30};
    QTest::newRow("-X turned, deeper start") << PipetteDirection{40.0, PipettePointing::MinusX, 25.0}
                                             << UmPosition{10, 10, 70} << UmPosition{-90, 80, 20};
}

void PipetteMoveTest::routesTravelAboveTheSample()
{
    QFETCH(PipetteDirection, direction);
    QFETCH(UmPosition, fromUm);
    QFETCH(UmPosition, targetUm);
    sim::SimulatedController::Options options{20.0, false, 0};
    StageFixture fx(options);
    sim::Behaviour inTurn;
    inTurn.axesInTurn = true;
    fx.device.setBehaviour(inTurn);
    fx.writeSettings(kExampleLine);
    const PipetteSettings pipette{direction, 10.0, 30, true};
    writePipette(fx, pipette);
    const StagePosition from = positionToMicrosteps(fromUm);
    const StagePosition target = positionToMicrosteps(targetUm);
    fx.device.setPosition({from.X, from.Y, from.Z});
    CMainFrame* frame = fx.start();
    frame->stage().setPreset(Preset::Position1, targetUm);

    // Worked out here from the pipette's angles alone: the travel height lies the withdraw distance
    // along the pipette above the shallower end (up is -Z); a flat pipette rises a further withdraw
    // distance in Z alone.
    const double sinTilt = std::sin(direction.tiltDeg * M_PI / 180.0);
    const double withdraw = 30.0 * 25;
    const bool flat = direction.tiltDeg < kFlatTiltDeg;
    const double height = std::min(from.Z, target.Z) - withdraw * sinTilt - (flat ? withdraw : 0.0);
    const Vector3 v = advanceVector(direction);
    auto back = [&](const StagePosition& p) {
        return StagePosition{int32_t(std::lround(p.X - withdraw * v.x)),
                             int32_t(std::lround(p.Y - withdraw * v.y)),
                             int32_t(std::lround(p.Z - withdraw * v.z))};
    };
    // A point of the tip's path is fine when it is at the travel height or above it, or on the
    // pipette's axis through either end (within the tolerance), or, for a flat pipette, straight above
    // where it withdrew to.
    auto fine = [&](const StagePosition& p) {
        if (p.Z <= height + 0.5)
            return true;
        for (const StagePosition& end : {from, target}) {
            const StagePosition further{int32_t(end.X + 1000 * v.x), int32_t(end.Y + 1000 * v.y),
                                        int32_t(end.Z + 1000 * v.z)};
            if (distanceFromLineUm(end, further, p) <= pipette.toleranceUm + 0.1)
                return true;
            if (flat && std::abs(p.X - back(end).X) <= 1 && std::abs(p.Y - back(end).Y) <= 1)
                return true;
        }
        return false;
    };
    std::atomic<bool> watching{true};
    std::atomic<int> strayed{0};
    std::atomic<int> looks{0};
    std::thread watcher([&] {
        while (watching) {
            const auto p = fx.device.position();
            if (!fine({p.x, p.y, p.z}))
                ++strayed;
            ++looks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    fx.device.clearReceived();
    frame->RunCommand(res::ID_GOTO_POSITION1);
    watching = false;
    watcher.join();
    QCOMPARE(frame->stage().position(), target);
    QVERIFY(looks > 50);
    QCOMPARE(strayed.load(), 0);
    // Every corner of every leg on the wire, in every order the controller may take its axes.
    const QList<StagePosition> moves = movesOnWire(fx.wire());
    bool travelled = false;
    StagePosition at = from;
    for (const StagePosition& leg : moves) {
        for (const AxisOrder order : kAxisOrders)
            for (const StagePosition& corner : legPath(at, leg, order))
                QVERIFY2(fine(corner), qPrintable(QStringLiteral("%1 %2 %3 (%4)")
                                                      .arg(corner.X)
                                                      .arg(corner.Y)
                                                      .arg(corner.Z)
                                                      .arg(axisOrderName(order))));
        if (at.Z == leg.Z && std::abs(at.Z - height) <= 0.5 && (at.X != leg.X || at.Y != leg.Y))
            travelled = true;
        at = leg;
    }
    QVERIFY(travelled);
    QVERIFY(fx.prompter.texts().isEmpty());
}

void PipetteMoveTest::repeatedStepsEndWhereOneLongStepWould_data()
{
    QTest::addColumn<PipetteDirection>("direction");
    QTest::addColumn<double>("um");
    QTest::addColumn<int>("count");
    QTest::newRow("1 um at 30") << PipetteDirection{30.0, PipettePointing::PlusX, std::nullopt} << 1.0
                                << 1000;
    QTest::newRow("1 um at 45") << PipetteDirection{45.0, PipettePointing::PlusX, std::nullopt} << 1.0 << 200;
    QTest::newRow("1 um at 89.9") << PipetteDirection{89.9, PipettePointing::MinusX, std::nullopt} << 1.0
                                  << 200;
    QTest::newRow("0.3 um, -X turned") << PipetteDirection{35.0, PipettePointing::MinusX, 20.0} << 0.3 << 300;
    QTest::newRow("7 um withdrawals at 60")
        << PipetteDirection{60.0, PipettePointing::PlusX, -45.0} << -7.0 << 50;
}

void PipetteMoveTest::repeatedStepsEndWhereOneLongStepWould()
{
    QFETCH(PipetteDirection, direction);
    QFETCH(double, um);
    QFETCH(int, count);
    const PipetteSettings pipette{direction, 2.0, 200, false};
    const StagePosition start{1234, -567, 890};
    // The stage ends each step where its last leg went (or one microstep beside it, as a controller may
    // report), and the next step continues the line.
    StagePosition at = start;
    std::optional<PipetteLine> line;
    for (int i = 0; i < count; ++i) {
        const PipettePlan plan = planStep(at, pipette, um, line);
        QVERIFY(plan.line);
        line = plan.line;
        at = plan.legs.back().target;
        if (i % 7 == 3)
            at.X += 1;
    }
    const PipettePlan once = planStep(start, pipette, um * count);
    const StagePosition expected = once.legs.back().target;
    QVERIFY(std::abs(at.X - expected.X) <= 1 && at.Y == expected.Y && at.Z == expected.Z);
    // The tip stayed on the line: within rounding of it.
    QVERIFY(distanceFromLineUm(start, expected, at) <= 0.05);
    // A withdrawal of the whole way comes back to the start.
    const PipettePlan back = planStep(at, pipette, -um * count, line);
    QCOMPARE(back.legs.back().target, start);
    // A stage moved elsewhere starts a new line from where it stands.
    const StagePosition elsewhere{at.X + 100, at.Y, at.Z};
    QCOMPARE(planStep(elsewhere, pipette, um, line).line->start, elsewhere);
    // So does another direction.
    PipetteSettings turned = pipette;
    turned.direction.tiltDeg = 10.0;
    QCOMPARE(planStep(at, turned, um, line).line->start, at);
}

void PipetteMoveTest::repeatedAdvancesInTheWindowDoNotDrift()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, kPipette);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("1");
    // 1 um at 30 degrees is 21.65 microsteps along X: ten steps rounded one by one would end at 220.
    for (int i = 0; i < 10; ++i)
        frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    QCOMPARE(frame->stage().position(), alongPipette({0, 0, 0}, kPipette.direction, 10.0));
    QCOMPARE(frame->stage().position(), (StagePosition{217, 0, 125}));
    frame->controlsBar()->setStepSizeText("10");
    frame->controlsBar()->button(res::IDC_WITHDRAW)->click();
    QCOMPARE(frame->stage().position(), (StagePosition{0, 0, 0}));
    // Another move starts a new line: the next advance is worked out from where the stage is.
    frame->controlsBar()->button(res::IDC_STEP_RIGHT)->click();
    frame->controlsBar()->setStepSizeText("1");
    frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    QCOMPARE(frame->stage().position(), alongPipette({250, 0, 0}, kPipette.direction, 1.0));
}

void PipetteMoveTest::anAdvanceBeyondTheTravelIsRefusedNotWrapped()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, PipetteSettings{{0.0, PipettePointing::PlusX, std::nullopt}, 2.0, 200, false});
    fx.device.setPosition({100 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("85899345");
    fx.device.clearReceived();
    frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8("The advance would go beyond the stage's travel: X 85899445 µm is "
                                           "outside −12700 to 12700 µm. Nothing was moved.")});
    QCOMPARE(frame->stage().position(), (StagePosition{100 * 25, 0, 0}));
}

void PipetteMoveTest::theWindowFollowsAnEditedPipetteFile()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writePipette(fx, kPipette);
    CMainFrame* frame = fx.start();
    QCOMPARE(frame->pipette()->direction.tiltDeg, 30.0);
    // Another program writes the file: the window shows the new pipette without any move.
    PipetteSettings steeper = kPipette;
    steeper.direction = {60.0, PipettePointing::MinusX, std::nullopt};
    writePipette(fx, steeper);
    QTRY_VERIFY_WITH_TIMEOUT(frame->pipette() && frame->pipette()->direction == steeper.direction, 5000);
    QCOMPARE(frame->view()->pipette(), std::optional<PipetteDirection>(steeper.direction));
    // Written again just before Advance: the step reads the file first, watcher or not.
    PipetteSettings flatter = kPipette;
    flatter.direction = {20.0, PipettePointing::PlusX, std::nullopt};
    writePipette(fx, flatter);
    frame->controlsBar()->setStepSizeText("10");
    fx.device.clearReceived();
    frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    QCOMPARE(movesOnWire(fx.wire()), targetsOf(planStep({0, 0, 0}, flatter, 10)));
    // A file that goes bad turns Advance off.
    writeFile(fx.dir.filePath(kPipetteFileName),
              "tilt 200\npoints +X\nturn none\ntolerance 2\nwithdraw 200\nroutes 0\n");
    QTRY_VERIFY_WITH_TIMEOUT(!frame->pipette(), 5000);
    QVERIFY(!frame->controlsBar()->button(res::IDC_ADVANCE)->isEnabled());
    QVERIFY(frame->pipetteProblem().contains(
        "line 1, \"tilt 200\": the angle to the horizontal must lie between 0 and 90 degrees"));
}

QTEST_MAIN(PipetteMoveTest)
#include "PipetteMoveTest.moc"
