// vorix-run along the pipette set beside the settings file: step advance and withdraw as the window's
// straight legs, goto by the safe route (as the file says, or --route / --no-route), a route the safe
// travel refuses (status 10, nothing moved), no pipette (status 3), and Ctrl+C in the middle of a route
// (the interrupt, no further leg, status 130).
#include "CliProcess.h"
#include "LinkOnSimulator.h"
#include "StageFixture.h"
#include "hostprog/PipetteMoves.h"
#include "link/Protocol.h"
#include "request/ExitStatus.h"
#include "settings/PipetteSettings.h"
#include "settings/SafeTravel.h"

#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;
using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;

namespace {

// Position 1 at (100, 200, -300) um; 1000 um/s.
const QByteArray kSettings = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";
// Position 1 from the settings line in microsteps, at 25 per micrometre: (100, 200, -300) um
// become (2500, 5000, -7500), the target every goto 1 row expects.
const StagePosition kPosition1{100 * 25, 200 * 25, -300 * 25};

// A pipette tilted 30 degrees and pointing +X; only the routes flag differs between callers. The
// 50 is the withdrawal, which at 30 degrees rises 50 × sin 30° = 25 um, the rise
// aRouteLeavingTheBoxEndsWithStatus10 depends on.
PipetteSettings pipette(bool routes)
{
    return {{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, routes};
}

// Reduces a plan to the ordered targets of its legs, the form the wire is compared in. An empty
// plan gives an empty list, and the moves.last() in the test body needs at least one.
QList<StagePosition> targetsOf(const PipettePlan& plan)
{
    QList<StagePosition> targets;
    for (const PlannedLeg& leg : plan.legs)
        targets << leg.target;
    return targets;
}

}  // namespace

class PipetteCliTest : public QObject {
    Q_OBJECT
private slots:
    void linesAlongThePipetteGoLegByLeg_data();
    void linesAlongThePipetteGoLegByLeg();
    void withoutAPipetteNothingMoves_data();
    void withoutAPipetteNothingMoves();
    void aRouteLeavingTheBoxEndsWithStatus10();
    void gotoWithADamagedPipetteFileMovesNothing_data();
    void gotoWithADamagedPipetteFileMovesNothing();
    void aStepBeyondTheTravelIsRefusedNotWrapped();
    void repeatedStepsContinueOneLine();
    void ctrlCInARouteSendsTheInterruptAndNoFurtherLeg();
};

// The expected legs come from the same planStep and planRoute the program uses, started from the
// origin. The rows therefore check that the command line sends the planned legs in order; they do
// not check the geometry again. A withdraw of 50 is a step of -50 along the same line as an
// advance.
void PipetteCliTest::linesAlongThePipetteGoLegByLeg_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("routesOn");
    QTest::addColumn<QList<StagePosition>>("moves");
    const StagePosition origin{0, 0, 0};
    QTest::newRow("step advance") << QStringList{"step", "advance", "50"} << false
                                  << targetsOf(planStep(origin, pipette(false), 50));
    QTest::newRow("step withdraw") << QStringList{"step", "withdraw", "50"} << false
                                   << targetsOf(planStep(origin, pipette(false), -50));
    QTest::newRow("goto, routes on") << QStringList{"goto", "1"} << true
                                     << targetsOf(planRoute(origin, kPosition1, pipette(true)));
    QTest::newRow("goto --route, routes off") << QStringList{"goto", "1", "--route"} << false
                                              << targetsOf(planRoute(origin, kPosition1, pipette(false)));
    // --no-route overrides the file's routes flag: one straight move to position 1, the same as
    // routes off with no option.
    QTest::newRow("goto --no-route, routes on")
        << QStringList{"goto", "1", "--no-route"} << true << QList<StagePosition>{kPosition1};
    QTest::newRow("goto, routes off")
        << QStringList{"goto", "1"} << false << QList<StagePosition>{kPosition1};
}

void PipetteCliTest::linesAlongThePipetteGoLegByLeg()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, routesOn);
    QFETCH(QList<StagePosition>, moves);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    // The pipette file beside the settings file; only its routes flag changes from row to row.
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName), pipette(routesOn)));
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QVERIFY2(result.exitCode == kExitOk, result.err.constData());
    // Guards the routed row. With routes on and no --no-route, a plan of one leg could not be told
    // from a plain move, so the route must have at least two legs.
    QVERIFY(moves.size() > 1 || arguments.contains("--no-route") || !routesOn);
    // The position asked before anything moves, then each leg as an ordinary move.
    QList<QByteArray> expected{protocol::positionRequest()};
    // Each leg goes out as a move followed by two position requests, the same read-back a single
    // move has.
    for (const StagePosition& target : moves)
        expected << protocol::move(target) << protocol::positionRequest() << protocol::positionRequest();
    QCOMPARE(commandsOnWire(bytesOf(device.receivedBytes())), expected);
    // Only the last leg's target is printed, turned back into whole micrometres and separated by
    // spaces.
    const UmPosition um = positionToUm(moves.last());
    QCOMPARE(result.out, QStringLiteral("%1 %2 %3\n").arg(um.X).arg(um.Y).arg(um.Z).toUtf8());
}

void PipetteCliTest::withoutAPipetteNothingMoves_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");  // empty: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    // A missing file and an unreadable one both end with kExitFile; the message tells them apart.
    // The damaged file here stops after its tilt line.
    QTest::newRow("advance, no file") << QStringList{"step", "advance", "5"} << QByteArray() << int(kExitFile)
                                      << QByteArray("no pipette is set");
    QTest::newRow("advance, damaged file") << QStringList{"step", "advance", "5"} << QByteArray("tilt 30\n")
                                           << int(kExitFile) << QByteArray("cannot be read");
    QTest::newRow("goto --route, no file") << QStringList{"goto", "1", "--route"} << QByteArray()
                                           << int(kExitFile) << QByteArray("no pipette is set");
}

void PipetteCliTest::withoutAPipetteNothingMoves()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    // An empty column means no pipette file is written, so the missing-file case is taken.
    if (!file.isEmpty())
        writeFile(dir.filePath(kPipetteFileName), file);
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(result.exitCode, status);
    QVERIFY2(result.err.contains(said), result.err.constData());
    // Not even the position request goes out: the pipette file is judged before anything is
    // written to the port.
    QCOMPARE(bytesOf(device.receivedBytes()), QByteArray());
}

void PipetteCliTest::aRouteLeavingTheBoxEndsWithStatus10()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName), pipette(true)));
    // The withdrawal rises 25 um: above a box whose Z stops at -10 um.
    writeFile(dir.filePath(kSafeTravelFileName), "on 1\nX -12700 12700\nY -12700 12700\nZ -10 1000\n");
    // With routes on in the file, goto 1 plans its way out along the pipette first, and the safe
    // travel check refuses the whole route before its first leg.
    const CliResult result = runCli(dir.path(), {"goto", "1"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSafeTravel));
    QVERIFY2(result.err.contains("The route would leave the safe travel on its way out along the pipette: "),
             result.err.constData());
    QVERIFY2(result.err.contains("Nothing was moved."), result.err.constData());
    // Only the position request reached the controller. The route is planned from the position
    // read back, then refused as a whole, so no leg was sent.
    QCOMPARE(bytesOf(device.receivedBytes()), protocol::positionRequest());
}

void PipetteCliTest::gotoWithADamagedPipetteFileMovesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("named");
    // Lines two to six of a valid file. They are appended after a bad first line so that the tilt
    // alone is at fault.
    const QByteArray rest = "points +X\nturn none\ntolerance 2\nwithdraw 200\nroutes 1\n";
    QTest::newRow("tilt 200") << "tilt 200\n" + rest
                              << QByteArray("line 1, \"tilt 200\": the angle to the horizontal must lie");
    QTest::newRow("not a number") << "tilt nan\n" + rest
                                  << QByteArray("line 1, \"tilt nan\": not a plain decimal number");
    QTest::newRow("turn 180") << QByteArray(
                                     "tilt 30\npoints +X\nturn 180\ntolerance 2\nwithdraw 200\nroutes 1\n")
                              << QByteArray("line 3, \"turn 180\": the angle in the X");
    QTest::newRow("tolerance 0")
        << QByteArray("tilt 30\npoints +X\nturn none\ntolerance 0\nwithdraw 200\nroutes 1\n")
        << QByteArray("line 4, \"tolerance 0\": the tolerance must lie between");
    QTest::newRow("tolerance -1")
        << QByteArray("tilt 30\npoints +X\nturn none\ntolerance -1\nwithdraw 200\nroutes 1\n")
        << QByteArray("line 4, \"tolerance -1\"");
    QTest::newRow("withdraw 1000000")
        << QByteArray("tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 1000000\nroutes 1\n")
        << QByteArray("line 5, \"withdraw 1000000\": the withdraw distance must lie between");
    QTest::newRow("garbage") << QByteArray("tilt 30\nhello there\n")
                             << QByteArray("line 2, \"hello there\": the line should read \"points \"");
}

void PipetteCliTest::gotoWithADamagedPipetteFileMovesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, named);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    writeFile(dir.filePath(kPipetteFileName), file);
    // Whether routes were asked for cannot be told: nothing moves, and the reason names the line.
    const CliResult result = runCli(dir.path(), {"goto", "1"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitFile));
    QVERIFY2(result.err.contains(named), result.err.constData());
    QVERIFY2(result.err.contains("whether this move should take the safe route cannot be told"),
             result.err.constData());
    // Nothing at all went out, not even the position request.
    QCOMPARE(bytesOf(device.receivedBytes()), QByteArray());
    // --no-route says what is wanted: the one move.
    const CliResult single = runCli(dir.path(), {"goto", "1", "--no-route"}, devicePath(device));
    QVERIFY2(single.exitCode == kExitOk, single.err.constData());
    // The received bytes were not cleared between the two runs. So this also shows the first run
    // added no move: the only move on the wire is the straight one to position 1.
    QCOMPARE(movesOnWire(bytesOf(device.receivedBytes())), QList<StagePosition>{kPosition1});
}

void PipetteCliTest::aStepBeyondTheTravelIsRefusedNotWrapped()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // The stage starts at X 100 um (2500 microsteps), so the target in the refusal reads 100 +
    // 85899345 = 85899445 um.
    device.setPosition({100 * 25, 0, 0});
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    // Tilt 0, so an advance runs along +X only and the whole distance lands on X.
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName),
                            PipetteSettings{{0.0, PipettePointing::PlusX, std::nullopt}, 2.0, 200, false}));
    // 85899345 um is 2^31 microsteps past the stage: it must not come back round as a move backwards.
    const CliResult result = runCli(dir.path(), {"step", "advance", "85899345"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSafeTravel));
    QVERIFY2(result.err.contains("The advance would go beyond the stage's travel: X 85899445 µm is outside "
                                 "−12700 to 12700 µm. Nothing was moved."),
             result.err.constData());
    // Only the position request went out, which the step needs to reckon its target; the refused
    // move did not.
    QCOMPARE(bytesOf(device.receivedBytes()), protocol::positionRequest());
}

void PipetteCliTest::repeatedStepsContinueOneLine()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName), pipette(false)));
    // 1 um at 30 degrees is 21.65 microsteps along X: rounded run by run, ten would end at 220.
    for (int i = 0; i < 10; ++i) {
        const CliResult step = runCli(dir.path(), {"step", "advance", "1"}, devicePath(device));
        QVERIFY2(step.exitCode == kExitOk, step.err.constData());
    }
    // The ten runs share one line, so the 10 um total is converted once. Along X, 10 × 21.65 =
    // 216.5 rounds to 217; along Z, 10 × 12.5 = 125.
    QCOMPARE(device.position().x, 217);
    QCOMPARE(device.position().z, 125);
    // A withdraw of the whole 10 um along the same line lands exactly back on 0, 0.
    const CliResult back = runCli(dir.path(), {"step", "withdraw", "10"}, devicePath(device));
    QVERIFY2(back.exitCode == kExitOk, back.err.constData());
    QCOMPARE(device.position().x, 0);
    QCOMPARE(device.position().z, 0);
    // Any other move starts a new line.
    QCOMPARE(runCli(dir.path(), {"move", "0", "0", "0"}, devicePath(device)).exitCode, int(kExitOk));
    // A plain move ends the line: no line file remains after it.
    QVERIFY(!QFile::exists(dir.filePath(kPipetteLineFileName)));
}

void PipetteCliTest::ctrlCInARouteSendsTheInterruptAndNoFurtherLeg()
{
    QTemporaryDir dir;
    sim::SimulatedController device({1.0, false, 0});
    QVERIFY(device.start());
    // 20 um/s: a leg of the route lasts a good part of a second.
    writeFile(dir.filePath("Vorix.ini"), "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 20 1019 250 9600,N,8,1");
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName), pipette(true)));
    CliProcess cli;
    // Started asynchronously so that the signal can arrive while a leg is still moving.
    cli.start(dir.path(), {"goto", "1"}, devicePath(device));
    // The position request, then the first leg and its read-back, then the second leg.
    QVERIFY(device.waitForReceived(2 + 14 + 4 + 14, 10s));
    // The second leg is still moving at 20 um/s when Ctrl+C comes.
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    const QList<QByteArray> wire = commandsOnWire(bytesOf(device.receivedBytes()));
    // Exactly two moves: the two legs already sent. The leg after them never went out.
    QCOMPARE(movesOnWire(bytesOf(device.receivedBytes())).size(), 2);
    const qsizetype interrupt = wire.indexOf(protocol::interrupt());
    // The interrupt must come after at least one other command. Its index is also where the scan
    // below starts.
    QVERIFY2(interrupt > 0, bytesOf(device.receivedBytes()).toHex(' ').constData());
    // After the interrupt: no move, only the halt's and the end's commands.
    for (const QByteArray& command : wire.mid(interrupt))
        QVERIFY(command[0] != 'm');
    // The simulated stage must be standing once the program has exited.
    QVERIFY(!device.moving());
}

QTEST_MAIN(PipetteCliTest)
#include "PipetteCliTest.moc"
