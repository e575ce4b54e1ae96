// vorix-run keeps to the safe travel set beside the settings file: a move, step, goto or run whose
// target leaves it sends no move, says why and ends with its own status; check names such lines.
#include "CliProcess.h"
#include "LinkOnSimulator.h"
#include "StageFixture.h"
#include "link/Protocol.h"
#include "request/ExitStatus.h"
#include "settings/SafeTravel.h"

#include <QtTest>

using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;

namespace {

// Position 1 is at Z 1500 um, outside the box below.
const QByteArray kSettings = "COM1 0 0 0 0 0 1500 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";
// The box file's first line turns the safe travel on or off, and each later line gives one axis a
// low and a high limit. The expected texts below show X from -100 to 200 µm and Z from -2000 to
// 1000 µm. With kSettings putting position 1 at Z 1500, a goto 1 lands outside the Z range.
const QByteArray kBox = "on 1\nX -100 200\nY -12700 12700\nZ -2000 1000\n";

// This is the Z 1500 refusal shared by the move row, the goto row and the run test. The literal is
// split after each escaped byte because a hex escape goes on taking hex digits, so the "2000" that
// follows would otherwise become part of the escape.
const QByteArray kZRefusal =
    "Z 1500 \xc2\xb5m is outside the safe travel (\xe2\x88\x92"
    "2000 to 1000 \xc2\xb5m). "
    "Nothing was moved.";

}  // namespace

// Every test runs the program in a fresh temporary folder holding its own settings file and box
// file, so nothing carries over from one row to the next.
class SafeTravelCliTest : public QObject {
    Q_OBJECT
private slots:
    void movesOutsideTheBoxAreRefused_data();
    void movesOutsideTheBoxAreRefused();
    void aRunEndsBeforeItsFirstLineOutsideTheBox();
    void checkNamesTheLinesOutsideTheBox();
    void aDownloadLeavingTheBoxIsRefused();
    void storedProgramsKeepToTheBox_data();
    void storedProgramsKeepToTheBox();
};

// Each row gives the arguments, the box text, the expected exit status and a piece of stderr. The
// piece is checked only when the status is not kExitOk.
void SafeTravelCliTest::movesOutsideTheBoxAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");  // part of what stderr holds
    QTest::newRow("move outside") << QStringList{"move", "0", "0", "1500"} << kBox << int(kExitSafeTravel)
                                  << kZRefusal;
    // The limits count as inside. X 200 is the box's high X and Z -2000 its low Z, so this move is
    // sent.
    QTest::newRow("move inside") << QStringList{"move", "200", "0", "-2000"} << kBox << int(kExitOk)
                                 << QByteArray();
    // These are the same limits as kBox, but with the first line at 0 the Z 1500 move that the
    // first row refuses goes through.
    QTest::newRow("move with the box off")
        << QStringList{"move", "0", "0", "1500"}
        << QByteArray("on 0\nX -100 200\nY -12700 12700\nZ -2000 1000\n") << int(kExitOk) << QByteArray();
    // From position 0 a step of 201 on X lands at X 201, one past the high X of 200.
    QTest::newRow("step outside") << QStringList{"step", "X", "201"} << kBox << int(kExitSafeTravel)
                                  << QByteArray("X 201 \xc2\xb5m is outside the safe travel");
    QTest::newRow("goto outside") << QStringList{"goto", "1"} << kBox << int(kExitSafeTravel) << kZRefusal;
    // This file gives X a single number and no other axis, so it cannot be read. The move is
    // refused even though 0, 0, 0 would lie inside kBox.
    QTest::newRow("damaged file") << QStringList{"move", "0", "0", "0"} << QByteArray("on 1\nX 5\n")
                                  << int(kExitSafeTravel) << QByteArray("cannot be read");
}

void SafeTravelCliTest::movesOutsideTheBoxAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, box);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    writeFile(dir.filePath(kSafeTravelFileName), box);
    // runCli points the program at the simulated controller, so every byte it sends shows up in
    // device.receivedBytes().
    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(result.exitCode, status);
    const QList<StagePosition> moves = movesOnWire(bytesOf(device.receivedBytes()));
    // An accepted command puts exactly one move on the wire. A refused one puts none and must say
    // why on stderr, and the wire's hex dump is printed if a move slipped through.
    if (status == kExitOk) {
        QCOMPARE(moves.size(), 1);
    } else {
        QVERIFY2(moves.isEmpty(), bytesOf(device.receivedBytes()).toHex(' ').constData());
        QVERIFY2(result.err.contains(said), result.err.constData());
    }
}

void SafeTravelCliTest::aRunEndsBeforeItsFirstLineOutsideTheBox()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    writeFile(dir.filePath(kSafeTravelFileName), kBox);
    writeFile(dir.filePath("list.dat"), "Move, 10, 0, 0\r\nMove, 0, 0, 1500\r\nMove, 20, 0, 0\r\n");
    const CliResult result = runCli(dir.path(), {"run", "list.dat", "--loop", "0"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSafeTravel));
    QVERIFY2(result.err.contains(kZRefusal), result.err.constData());
    // The first line's move and its two position requests, the position asked for the refused line
    // (a stage outside the box may come back), then the stored velocity as at any run's end.
    const QByteArray wire = bytesOf(device.receivedBytes());
    QVERIFY2(
        wire.endsWith(protocol::move({250, 0, 0}) + protocol::positionRequest() +
                      protocol::positionRequest() + protocol::positionRequest() + protocol::velocity(1000)),
        wire.toHex(' ').constData());
    QCOMPARE(movesOnWire(wire), (QList<StagePosition>{{250, 0, 0}}));
}

// check is given no controller. It reads the list against the box and prints one file:line message
// on stdout for each line outside the box.
void SafeTravelCliTest::checkNamesTheLinesOutsideTheBox()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(kSafeTravelFileName), kBox);
    writeFile(dir.filePath("list.dat"),
              "Move, 10, 0, 0\r\nMove, 0, 0, 1500\r\nHigh, 100\r\nMove, -101, 0, 0\r\n");
    const CliResult found = runCli(dir.path(), {"check", "list.dat"});
    QCOMPARE(found.exitCode, int(kExitCheckFound));
    QCOMPARE(found.out, QByteArray("list.dat:2: Z 1500 \xc2\xb5m is outside the safe travel (\xe2\x88\x92"
                                   "2000 to "
                                   "1000 \xc2\xb5m)\n"
                                   "list.dat:4: X \xe2\x88\x92"
                                   "101 \xc2\xb5m is outside the safe travel "
                                   "(\xe2\x88\x92"
                                   "100 to 200 \xc2\xb5m)\n"));
    // With the box off the same list passes, so the earlier status came from the box and not from
    // the list itself.
    writeFile(dir.filePath(kSafeTravelFileName), "on 0\nX -100 200\nY -12700 12700\nZ -2000 1000\n");
    QCOMPARE(runCli(dir.path(), {"check", "list.dat"}).exitCode, int(kExitOk));
}

void SafeTravelCliTest::aDownloadLeavingTheBoxIsRefused()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    writeFile(dir.filePath(kSafeTravelFileName), kBox);
    writeFile(dir.filePath("list.dat"), "Move, 10, 0, 0\r\nMove, 0, 0, 1500\r\n");
    const CliResult result = runCli(dir.path(), {"download", "3", "list.dat"}, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitSafeTravel));
    QVERIFY2(result.err.contains("list.dat: Line 2: Z 1500 \xc2\xb5m is outside the safe travel"),
             result.err.constData());
    QVERIFY(!bytesOf(device.receivedBytes()).contains('d'));  // no download header
    // Slot 3 on the simulated controller stays empty, so no part of the list was stored before the
    // refusal.
    QVERIFY(device.program(3).empty());
}

// QTest::addColumn needs the vector of stored steps registered as a metatype, or the program
// column below will not compile.
Q_DECLARE_METATYPE(std::vector<vorix::sim::StoredStep>)

// A program stored before the box was set runs only when its steps keep to it: execute 3 is refused
// with 10 and no 'k' on the wire, the first step that leaves named with how far.
void SafeTravelCliTest::storedProgramsKeepToTheBox_data()
{
    // A stored step's second field is X in 1/25 µm, as the expected text shows: 5000 * 25 is
    // reported as X 5000 µm.
    QTest::addColumn<std::vector<sim::StoredStep>>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("runs");    // runs of execute, the last one checked
    QTest::addColumn<int>("status");  // of the last run
    QTest::addColumn<QByteArray>("said");
    // This box allows X from -1000 to 1000, so a step to X 5000 is 4000 past its high X.
    const QByteArray box = "on 1\nX -1000 1000\nY -12700 12700\nZ -2000 1000\n";
    QTest::newRow("absolute, inside")
        << std::vector<sim::StoredStep>{{1000, 500 * 25, 0, 0}} << QStringList{"execute", "3"} << box << 1
        << int(kExitOk) << QByteArray();
    QTest::newRow("absolute, leaving")
        << std::vector<sim::StoredStep>{{1000, 5000 * 25, 0, 3000 * 25}} << QStringList{"execute", "3"} << box
        << 1 << int(kExitSafeTravel)
        << QByteArray(
               "Step 1 of program 3 would take X to 5000 \xc2\xb5m, 4000 \xc2\xb5m past the safe travel");
    // With --relative each run adds 400 µm to where the last run left X: 400, then 800, then 1200
    // on the third run, which is 200 past 1000.
    QTest::newRow("relative, drifting out on the third run")
        << std::vector<sim::StoredStep>{{1000, 400 * 25, 0, 0}} << QStringList{"execute", "3", "--relative"}
        << box << 3 << int(kExitSafeTravel)
        << QByteArray("would take X to 1200 \xc2\xb5m, 200 \xc2\xb5m past");
    // This program would stay at X 0, yet an unreadable box stops execute before any step is
    // weighed.
    QTest::newRow("damaged file") << std::vector<sim::StoredStep>{{1000, 0, 0, 0}}
                                  << QStringList{"execute", "3"} << QByteArray("on 1\nX 5\n") << 1
                                  << int(kExitSafeTravel)
                                  << QByteArray("cannot be read, so no program is run");
}

void SafeTravelCliTest::storedProgramsKeepToTheBox()
{
    QFETCH(std::vector<sim::StoredStep>, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, box);
    QFETCH(int, runs);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    device.setProgram(3, program);
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    writeFile(dir.filePath(kSafeTravelFileName), box);
    CliResult result;
    // The wire is cleared before each run, so the last run's bytes alone decide whether the
    // program started. Runs before the last must succeed, or the relative row's drift would not
    // build up.
    for (int run = 1; run <= runs; ++run) {
        device.clearReceived();
        result = runCli(dir.path(), arguments, devicePath(device));
        if (run < runs)
            QCOMPARE(result.exitCode, int(kExitOk));
    }
    QCOMPARE(result.exitCode, status);
    const QByteArray wire = bytesOf(device.receivedBytes());
    // The searched byte sequence is what goes on the wire when execute starts program 3. It must
    // be present exactly when the last run ended with kExitOk.
    const bool started = wire.contains(QByteArray::fromHex("6B0300"));
    QCOMPARE(started, status == kExitOk);
    if (status != kExitOk)
        QVERIFY2(result.err.contains(said), result.err.constData());
}

QTEST_MAIN(SafeTravelCliTest)
#include "SafeTravelCliTest.moc"
