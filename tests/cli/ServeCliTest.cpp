// vorix-run --serve: the control socket's JSON lines on standard input and output, against a simulated
// controller on a pseudo-terminal. The replies, the refusals, a halt on the same input, and the end of
// the input (the program that started it gone) halting a moving stage on the wire.
#include "CliProcess.h"
#include "LinkOnSimulator.h"
#include "request/ExitStatus.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>

using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;

namespace {

// COM1 at 9600 baud, stored velocity 1000 um/s: a move of 12000 um takes 12 s in real time.
const QByteArray kSettings = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";
// This is far enough along X that the move is still under way when the halt or the end of input
// comes. The tests below require the stop within 3 s of a move that would last 12 s.
constexpr int kFar = 12000;

// vorix-run --serve on `device`, in a folder of its own.
class Served {
public:
    // The settings are written into the session's own folder before the start, so Vorix.ini is
    // there for the first request. Any options are passed after --serve.
    explicit Served(sim::SimulatedController& device, const QStringList& options = {})
    {
        writeFile(dir.filePath("Vorix.ini"), kSettings);
        cli.start(dir.path(), QStringList{"--serve"} + options, devicePath(device));
    }
    // Closing standard input is how a served session is told to end. The kill after 10 s only
    // keeps a hung process from outliving the test.
    ~Served()
    {
        cli.process.closeWriteChannel();
        if (!cli.process.waitForFinished(10000)) {
            cli.process.kill();
            cli.process.waitForFinished();
        }
    }

    // Requests go one per line, and the newline is what completes a line for the server.
    void send(const QByteArray& line) { cli.process.write(line + '\n'); }

    // The next reply line, or an empty object when none comes within `ms`.
    QJsonObject reply(int ms = 15000)
    {
        // Each wait takes the remaining part of ms, at least 1 ms since the remainder can reach 0
        // or below. A line that arrived just as time ran out is still read. Only then is an empty
        // object returned, for which the callers' value("exit").toInt(-1) gives -1.
        QElapsedTimer clock;
        clock.start();
        while (!cli.process.canReadLine()) {
            if (clock.elapsed() > ms ||
                !cli.process.waitForReadyRead(int(std::max<qint64>(1, ms - clock.elapsed()))))
                if (!cli.process.canReadLine())
                    return {};
        }
        // A line that is not a JSON object also comes back as an empty object.
        return QJsonDocument::fromJson(cli.process.readLine()).object();
    }

    // dir is declared before cli, so it exists when the constructor body writes into it and is
    // removed only after cli is destroyed.
    QTemporaryDir dir;
    CliProcess cli;
};

// This builds the expected reply. QJsonObject compares keys and values, so the key order in the
// literal does not matter.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Whether the interrupt went to the controller after the first move.
bool interruptAfterMove(const QByteArray& wire)
{
    // The interrupt is looked for only after the first 'm' byte. indexOf gives -1 when it is
    // missing, which is never greater than move.
    const qsizetype move = wire.indexOf('m');
    return move >= 0 && wire.indexOf(QByteArray("\x03\x0D", 2), move) > move;
}

bool waitForMove(sim::SimulatedController& device)
{
    QElapsedTimer clock;
    clock.start();
    // This polls every 10 ms for up to 10 s, and qWait keeps events running while it waits.
    while (clock.elapsed() < 10000) {
        if (bytesOf(device.receivedBytes()).contains('m'))
            return true;
        QTest::qWait(10);
    }
    return false;
}

}  // namespace

class ServeCliTest : public QObject {
    Q_OBJECT
private slots:
    void requestsAreAnsweredInTurnOnOneController();
    void linesThatAreRefused_data();
    void linesThatAreRefused();
    void aHaltOnTheSameInputStopsTheMoveAndServesOn();
    void theEndOfTheInputDuringAMoveHaltsTheStage();
    void theEndOfTheInputWhenIdleEnds();
    void thePortStaysOpenFromOneRequestToTheNext();
    void aSubcommandOrAnUnknownOptionIsRefused_data();
    void aSubcommandOrAnUnknownOptionIsRefused();
};

// The port is opened once for the session and held between requests (another program is told who
// holds it), and opened again when Vorix.ini comes to name another mode.
void ServeCliTest::thePortStaysOpenFromOneRequestToTheNext()
{
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    // The trace lives in a folder apart from the session's, so rewriting Vorix.ini below leaves it
    // alone. Each opening of the port adds an "opened COM1" line to it.
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath("trace.txt");
    Served served(device, {"--trace", trace});
    const auto opened = [&] { return readFile(trace).count("opened COM1"); };
    // Three requests in one session must share a single opening of the port.
    for (int id = 1; id <= 3; ++id) {
        served.send(QByteArray(R"({"request":"position","id":)") + QByteArray::number(id) + "}");
        QCOMPARE(served.reply().value("exit").toInt(-1), 0);
    }
    QCOMPARE(opened(), 1);

    QTemporaryDir other;
    writeFile(other.filePath("Vorix.ini"), kSettings);
    // A separate run on the same device is refused while the session holds the port, and its
    // message names vorix-run as the holder.
    const CliResult refused = runCli(other.path(), {"position"}, devicePath(device));
    QVERIFY2(refused.exitCode != 0, refused.out.constData());
    QVERIFY2(refused.err.contains("vorix-run"), refused.err.constData());

    // Only the baud rate changes, from 9600 to 19200. The next request opens the port again, so
    // the count reaches 2.
    writeFile(served.dir.filePath("Vorix.ini"), QByteArray(kSettings).replace("9600,N,8,1", "19200,N,8,1"));
    served.send(R"({"request":"position","id":4})");
    QCOMPARE(served.reply().value("exit").toInt(-1), 0);
    QCOMPARE(opened(), 2);
}

void ServeCliTest::requestsAreAnsweredInTurnOnOneController()
{
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    Served served(device);
    // Each reply echoes the id as it was sent, string or number, along with the command and the
    // new position.
    served.send(R"({"version":1,"request":"move","x":100,"y":-20,"z":5,"id":"first"})");
    QCOMPARE(served.reply(),
             object(R"({"command":"move","exit":0,"id":"first","version":1,"x":100,"y":-20,"z":5})"));
    // The same controller, and the same port settings, for the next request.
    served.send(R"({"request":"step","axis":"Z","delta":-5,"id":2,"timeout":30})");
    // The Z step of -5 from the z of 5 left by the move ends at 0. Version 1 appears in the reply
    // though this request gave none.
    QCOMPARE(served.reply(),
             object(R"({"command":"step","exit":0,"id":2,"version":1,"x":100,"y":-20,"z":0})"));
    served.send(R"({"request":"goto","preset":"1","id":3})");
    // Preset 1 takes x 100, y 200 and z -300 from kSettings.
    QCOMPARE(served.reply(),
             object(R"({"command":"goto","exit":0,"id":3,"version":1,"x":100,"y":200,"z":-300})"));
    // A reply that differs from vorix-run --json's only by the id.
    served.send(R"({"request":"velocity","velocity":700,"high":true})");
    QJsonObject velocity = served.reply();
    QCOMPARE(velocity.value("exit").toInt(-1), 0);
    QCOMPARE(velocity.value("velocity").toInt(), 700);
    QCOMPARE(velocity.value("high").toBool(), true);
    // A request without an id gets a reply without one.
    QVERIFY(!velocity.contains("id"));
}

void ServeCliTest::linesThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");  // words the error holds
    // Each row names the expected exit status and words the error must hold. Only the
    // standard-input row gives kExitFile, and the rest are usage errors.
    QTest::newRow("not JSON") << QByteArray("move 1 2 3") << int(kExitUsage) << "not JSON";
    QTest::newRow("unknown request") << QByteArray(R"({"request":"fly","id":1})") << int(kExitUsage)
                                     << "unknown request";
    // A move needs x, y and z. With only x given, the error names "y".
    QTest::newRow("a missing field") << QByteArray(R"({"request":"move","x":1,"id":1})") << int(kExitUsage)
                                     << "needs \"y\"";
    QTest::newRow("a flag that is not a bool")
        << QByteArray(R"({"request":"execute","slot":1,"relative":"no"})") << int(kExitUsage)
        << "true or false";
    QTest::newRow("a time-out on a request that takes none")
        << QByteArray(R"({"request":"status","timeout":5,"id":1})") << int(kExitUsage)
        << "takes no field \"timeout\"";
    // A time-out must be above 0, so 0 is refused.
    QTest::newRow("a time-out that is no time")
        << QByteArray(R"({"request":"move","x":1,"y":2,"z":3,"timeout":0})") << int(kExitUsage) << "above 0";
    QTest::newRow("a relative file") << QByteArray(R"({"request":"run","file":"scan.dat"})")
                                     << int(kExitUsage) << "absolute path";
    // The path is absolute, but it would read the session's own requests as a list, so it is
    // refused as a file error.
    QTest::newRow("the requests themselves as a list")
        << QByteArray(R"({"request":"run","file":"/dev/stdin"})") << int(kExitFile) << "standard input";
    // This is 5000 bytes with no newline of their own; send adds one. The line is refused as too
    // long, not as "not JSON".
    QTest::newRow("too long") << QByteArray(5000, 'x') << int(kExitUsage) << "longer than";
}

void ServeCliTest::linesThatAreRefused()
{
    QFETCH(QByteArray, line);
    QFETCH(int, exit);
    QFETCH(QString, error);
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    Served served(device);
    served.send(line);
    const QJsonObject refused = served.reply();
    QCOMPARE(refused.value("exit").toInt(-1), exit);
    QVERIFY2(refused.value("error").toString().contains(error),
             qUtf8Printable(refused.value("error").toString()));
    // Only lines that parse and carry an id must get it back. Every such row uses id 1.
    if (QJsonDocument::fromJson(line).object().contains("id"))
        QCOMPARE(refused.value("id").toInt(), 1);
    // No 'm' byte is on the wire, so the refusal came before any move was sent.
    QVERIFY2(!bytesOf(device.receivedBytes()).contains('m'), "a refused line moved the stage");
    // Served on after it.
    served.send(R"({"request":"position","id":9})");
    QCOMPARE(served.reply().value("exit").toInt(-1), 0);
}

void ServeCliTest::aHaltOnTheSameInputStopsTheMoveAndServesOn()
{
    sim::SimulatedController device({1.0, true, 0});
    QVERIFY(device.start());
    Served served(device);
    served.send(QByteArray(R"({"request":"move","x":)") + QByteArray::number(kFar) +
                R"(,"y":0,"z":0,"id":1})");
    // This waits until the move is on the wire, then 200 ms more, so the stage has left x 0 when
    // it is stopped.
    QVERIFY(waitForMove(device));
    QTest::qWait(200);
    // A second request during the move is not held behind it. It is answered within 3 s with
    // kExitBusy and its own id.
    served.send(R"({"request":"position","id":2})");
    const QJsonObject busy = served.reply(3000);
    QCOMPARE(busy.value("id").toInt(), 2);
    QCOMPARE(busy.value("exit").toInt(-1), int(kExitBusy));
    QElapsedTimer clock;
    clock.start();
    // The halt comes on the same input as the move. Two replies follow: the move's own ending
    // first, then the halt's.
    served.send(R"({"request":"halt","id":3})");
    const QJsonObject stopped = served.reply(5000);
    const QJsonObject halted = served.reply(5000);
    QVERIFY2(clock.elapsed() < 3000, "the halt waited behind the move");
    QCOMPARE(stopped.value("id").toInt(), 1);
    QCOMPARE(stopped.value("exit").toInt(-1), int(kExitInterrupted));
    QCOMPARE(stopped.value("error").toString(), QStringLiteral("stopped"));
    const int x = stopped.value("x").toInt();
    QVERIFY2(x > 0 && x < kFar, qUtf8Printable(QString::number(x)));
    QCOMPARE(halted.value("id").toInt(), 3);
    QCOMPARE(halted.value("exit").toInt(-1), 0);
    // The halt reports the x the move stopped at, and the later position request finds the stage
    // still there.
    QCOMPARE(halted.value("x").toInt(), x);
    QVERIFY(interruptAfterMove(bytesOf(device.receivedBytes())));
    served.send(R"({"request":"position","id":4})");
    const QJsonObject after = served.reply();
    QCOMPARE(after.value("exit").toInt(-1), 0);
    QCOMPARE(after.value("x").toInt(), x);
}

void ServeCliTest::theEndOfTheInputDuringAMoveHaltsTheStage()
{
    sim::SimulatedController device({1.0, true, 0});
    QVERIFY(device.start());
    Served served(device);
    served.send(QByteArray(R"({"request":"move","x":)") + QByteArray::number(kFar) + R"(,"y":0,"z":0})");
    QVERIFY(waitForMove(device));
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    // Closing standard input mid-move stands for the program that started the session going away.
    served.cli.process.closeWriteChannel();
    const CliResult result = served.cli.finish(10000);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, int(kExitInterrupted));
    // The run ends within 3 s, interrupted, with the interrupt on the wire and the device no
    // longer moving. So the stage was halted rather than left to finish its 12 s move.
    QVERIFY2(clock.elapsed() < 3000, "the stage went on moving after the input ended");
    QVERIFY(interruptAfterMove(bytesOf(device.receivedBytes())));
    QVERIFY(!device.moving());
}

void ServeCliTest::theEndOfTheInputWhenIdleEnds()
{
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    Served served(device);
    // One request is served first, so the end of input comes to a session that has already worked.
    served.send(R"({"request":"position"})");
    QCOMPARE(served.reply().value("exit").toInt(-1), 0);
    served.cli.process.closeWriteChannel();
    const CliResult result = served.cli.finish(10000);
    QVERIFY(!result.crashed);
    // With nothing moving, the end of input is an ordinary exit.
    QCOMPARE(result.exitCode, int(kExitOk));
}

void ServeCliTest::aSubcommandOrAnUnknownOptionIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    // --serve takes its requests only from standard input, so a subcommand after it is a usage
    // error.
    QTest::newRow("a subcommand") << QStringList{"--serve", "move", "1", "2", "3"}
                                  << QByteArray("no subcommand");
    QTest::newRow("an unknown option") << QStringList{"--serve", "--bogus"} << QByteArray("--bogus");
}

void ServeCliTest::aSubcommandOrAnUnknownOptionIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    // No device is given, so both refusals must come from the arguments alone.
    const CliResult result = runCli(dir.path(), arguments);
    QCOMPARE(result.exitCode, int(kExitUsage));
    QVERIFY2(result.err.contains(said), result.err.constData());
}

// No widgets are shown here, so the guiless main's QCoreApplication is enough.
QTEST_GUILESS_MAIN(ServeCliTest)
#include "ServeCliTest.moc"
