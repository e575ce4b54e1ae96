// vorix-run along the pipette set beside the settings file: step advance and withdraw as the window's
// straight legs, goto by the safe route (as the file says, or --route / --no-route), a route the safe
// travel refuses (status 10, nothing moved), no pipette (status 3), and Ctrl+C in the middle of a route
// (the interrupt, no further leg, status 130).
#include "CliProcess.h"
#include "LinkOnSimulator.h"
#include "StageFixture.h"
#include "hostprog/PipetteMoves.h"
#include "link/PipetteSettings.h"
#include "link/Protocol.h"
#include "link/SafeTravel.h"
#include "request/ExitStatus.h"

#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;
using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;

namespace {

// Position 1 at (100, 200, -300) um; 1000 um/s.
const QByteArray kSettings = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";
const StagePosition kPosition1{100 * 25, 200 * 25, -300 * 25};

PipetteSettings pipette(bool routes)
{
    return {{30.0, PipettePointing::PlusX, std::nullopt}, 5.0, 50, routes};
}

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
    void ctrlCInARouteSendsTheInterruptAndNoFurtherLeg();
};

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
    QVERIFY(savePipetteFile(dir.filePath(kPipetteFileName), pipette(routesOn)));
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QVERIFY2(result.exitCode == kExitOk, result.err.constData());
    QVERIFY(moves.size() > 1 || arguments.contains("--no-route") || !routesOn);
    // The position asked before anything moves, then each leg as an ordinary move.
    QList<QByteArray> expected{protocol::positionRequest()};
    for (const StagePosition& target : moves)
        expected << protocol::move(target) << protocol::positionRequest() << protocol::positionRequest();
    QCOMPARE(commandsOnWire(bytesOf(device.receivedBytes())), expected);
    const StagePosition um = positionToUm(moves.last());
    QCOMPARE(result.out, QStringLiteral("%1 %2 %3\n").arg(um.X).arg(um.Y).arg(um.Z).toUtf8());
}

void PipetteCliTest::withoutAPipetteNothingMoves_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");  // empty: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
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
    if (!file.isEmpty())
        writeFile(dir.filePath(kPipetteFileName), file);
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(result.exitCode, status);
    QVERIFY2(result.err.contains(said), result.err.constData());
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
    const CliResult result = runCli(dir.path(), {"goto", "1"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSafeTravel));
    QVERIFY2(result.err.contains("The route would leave the safe travel at leg "), result.err.constData());
    QVERIFY2(result.err.contains("Nothing was moved."), result.err.constData());
    QCOMPARE(bytesOf(device.receivedBytes()), protocol::positionRequest());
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
    cli.start(dir.path(), {"goto", "1"}, devicePath(device));
    // The position request, then the first leg and its read-back, then the second leg.
    QVERIFY(device.waitForReceived(2 + 14 + 4 + 14, 10s));
    cli.signal(SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    const QList<QByteArray> wire = commandsOnWire(bytesOf(device.receivedBytes()));
    QCOMPARE(movesOnWire(bytesOf(device.receivedBytes())).size(), 2);
    const qsizetype interrupt = wire.indexOf(protocol::interrupt());
    QVERIFY2(interrupt > 0, bytesOf(device.receivedBytes()).toHex(' ').constData());
    // After the interrupt: no move, only the halt's and the end's commands.
    for (const QByteArray& command : wire.mid(interrupt))
        QVERIFY(command[0] != 'm');
    QVERIFY(!device.moving());
}

QTEST_MAIN(PipetteCliTest)
#include "PipetteCliTest.moc"
