// Moves along the pipette in the stage window, on the simulated controller: Advance and Withdraw as
// straight legs on the wire, the safe route to a stored position and its order on the wire, the whole
// line refused by the box before anything moves, Stop in the middle (no further leg), and the tip's
// stray from the line while the controller drives its axes one after another.
#include "StageFixture.h"
#include "WhenReady.h"
#include "hostprog/PipetteMoves.h"
#include "link/PipetteSettings.h"
#include "link/SafeTravel.h"
#include "res/Resources.h"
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
#include <thread>

using namespace vorix;
using namespace vorix::test;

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
    QVERIFY(fx.prompter.texts()[0].contains("Advance, Withdraw and safe routes are off"));
    // A move is the one move it always was.
    fx.device.clearReceived();
    frame->RunCommand(res::ID_GOTO_POSITION1);
    QCOMPARE(movesOnWire(fx.wire()), (QList<StagePosition>{{100 * 25, 200 * 25, -300 * 25}}));
    QCOMPARE(fx.prompter.texts().size(), 1);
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
    QCOMPARE(frame->m_posCurrent, end);
    QCOMPARE(frame->m_posDrawn, end);
    // Previous is where the whole step started.
    QCOMPARE(frame->Previous, positionToUm(start));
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
    // Out along the pipette (up and back along X), across, then in along it to the target.
    const QList<StagePosition> moves = movesOnWire(fx.wire());
    const StagePosition out = alongPipette({0, 0, 0}, pipette.direction, -50);
    const StagePosition above = alongPipette(target, pipette.direction, -50);
    QCOMPARE(out, (StagePosition{-1083, 0, -625}));
    const qsizetype travel = moves.indexOf(above);
    QVERIFY(travel > 0);
    QCOMPARE(moves[travel - 1], out);
    QCOMPARE(moves.last(), target);
    for (qsizetype i = 0; i < travel; ++i)
        QVERIFY(moves[i].Z <= 0 && moves[i].X <= 0);  // only backing out before the travel
    QCOMPARE(moves.size() - travel - 1, qsizetype(straightLegs(above, target, pipette.toleranceUm).size()));
    QCOMPARE(frame->m_posCurrent, target);
    QCOMPARE(frame->Previous, (StagePosition{0, 0, 0}));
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
    // pipette, 100 um up, in 35 legs of 2.86 um up each: the 18th reaches Z -52 um. (It would travel in
    // one leg and go in again in 35: 71 in all.) The advance of 100 um goes 50 um down in 18 legs of
    // 2.78 um: the 15th reaches Z 40.7 um, beyond 40.
    QTest::newRow("route") << true
                           << QString::fromUtf8(
                                  "The route would leave the safe travel at leg 18 of 71: Z −52 µm is "
                                  "outside the safe travel (−50 to 40 µm). Nothing was moved.");
    QTest::newRow("advance") << false
                             << QString::fromUtf8(
                                    "The advance would leave the safe travel at leg 15 of 18: Z 41 µm "
                                    "is outside the safe travel (−50 to 40 µm). Nothing was moved.");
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
    frame->Position1 = {0, 0, 0};
    fx.device.setPosition({0, 0, -25});
    frame->ReadPosition();
    fx.device.clearReceived();
    if (route) {
        frame->Position1 = {10, 0, 0};
        frame->RunCommand(res::ID_GOTO_POSITION1);
    } else {
        frame->controlsBar()->setStepSizeText("100");
        frame->controlsBar()->button(res::IDC_ADVANCE)->click();
    }
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts(), QStringList{refusal});
    QCOMPARE(frame->m_posCurrent, (StagePosition{0, 0, -25}));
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
    QCOMPARE(frame->m_posCurrent, (StagePosition{stopped.x, stopped.y, stopped.z}));
    const StagePosition um = positionToUm(frame->m_posCurrent);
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
    const StagePosition start = frame->m_posCurrent;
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
    QCOMPARE(frame->m_posCurrent, end);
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

QTEST_MAIN(PipetteMoveTest)
#include "PipetteMoveTest.moc"
