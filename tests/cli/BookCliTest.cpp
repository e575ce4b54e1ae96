// vorix-run and the book of positions beside the settings file: mark where the stage stands under a
// name (with a note), list the book, and go to a name; names the book refuses and names it does not
// hold end with status 2 and leave the book and the stage alone.
#include "CliProcess.h"
#include "LinkOnSimulator.h"
#include "StageFixture.h"
#include "book/PositionBookFile.h"
#include "link/Protocol.h"
#include "request/ExitStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace vorix;
using namespace vorix::cli;
using namespace vorix::test;

namespace {

const QByteArray kSettings = "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

}  // namespace

class BookCliTest : public QObject {
    Q_OBJECT
private slots:
    void markListAndGoBack();
    void refusedNamesChangeNothing_data();
    void refusedNamesChangeNothing();
};

void BookCliTest::markListAndGoBack()
{
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    device.setPosition({100 * 25, 200 * 25, -300 * 25});

    const CliResult marked = runCli(
        dir.path(), {"mark", "Left cell, patched", "--note", "by the vessel \"A\""}, devicePath(device));
    QVERIFY2(marked.exitCode == kExitOk, marked.err.constData());
    QCOMPARE(marked.out, QByteArray("Left cell, patched\t100 200 -300\n"));
    // Only the position was asked: marking moves nothing.
    QCOMPARE(commandsOnWire(bytesOf(device.receivedBytes())), QList<QByteArray>{protocol::positionRequest()});
    // A second mark, after the book's file is there.
    QCOMPARE(runCli(dir.path(), {"mark", "Cell 1"}, devicePath(device)).exitCode, int(kExitOk));

    const BookLoadResult kept = loadPositionBook(dir.filePath(kPositionBookFileName));
    QCOMPARE(kept.status, BookLoad::Loaded);
    QCOMPARE(kept.book.size(), 2);
    QCOMPARE(kept.book.at(0).note, QStringLiteral("by the vessel \"A\""));

    // The list needs no controller: no device is given.
    const CliResult listed = runCli(dir.path(), {"positions"});
    QVERIFY2(listed.exitCode == kExitOk, listed.err.constData());
    QCOMPARE(listed.out,
             QByteArray("Left cell, patched\t100 200 -300\tby the vessel \"A\"\nCell 1\t100 200 -300\t\n"));
    const CliResult json = runCli(dir.path(), {"--json", "positions"});
    const QJsonArray entries = QJsonDocument::fromJson(json.out).object().value("positions").toArray();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].toObject().value("name").toString(), QStringLiteral("Left cell, patched"));
    QCOMPARE(entries[0].toObject().value("z").toInt(), -300);
    QVERIFY(entries[0].toObject().value("marked").toString().endsWith('Z'));

    // From elsewhere, back to the name (as the user wrote it, in another case).
    device.setPosition({0, 0, 0});
    device.clearReceived();
    const CliResult back =
        runCli(dir.path(), {"goto", "LEFT CELL, PATCHED", "--no-route"}, devicePath(device));
    QVERIFY2(back.exitCode == kExitOk, back.err.constData());
    QCOMPARE(back.out, QByteArray("100 200 -300\n"));
    QVERIFY(commandsOnWire(bytesOf(device.receivedBytes())).contains(protocol::move({2500, 5000, -7500})));
}

void BookCliTest::refusedNamesChangeNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("a name the book holds, in another case")
        << QStringList{"mark", "cell 1"} << QByteArray("already");
    QTest::newRow("a stored position's word")
        << QStringList{"mark", "Previous"} << QByteArray("stored positions");
    QTest::newRow("a blank name") << QStringList{"mark", "  "} << QByteArray("takes a name");
    QTest::newRow("goto a name the book does not hold")
        << QStringList{"goto", "Right cell"} << QByteArray("there is no position \"Right cell\"");
}

void BookCliTest::refusedNamesChangeNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    writeFile(dir.filePath("Vorix.ini"), kSettings);
    QVERIFY(runCli(dir.path(), {"mark", "Cell 1"}, devicePath(device)).exitCode == kExitOk);
    const QByteArray before = readFile(dir.filePath(kPositionBookFileName));
    device.clearReceived();

    const CliResult result = runCli(dir.path(), arguments, devicePath(device));
    QCOMPARE(result.exitCode, int(kExitUsage));
    QVERIFY2(result.err.toLower().contains(said.toLower()), result.err.constData());
    QCOMPARE(readFile(dir.filePath(kPositionBookFileName)), before);
    QVERIFY(!bytesOf(device.receivedBytes()).contains(char('m')));
}

QTEST_MAIN(BookCliTest)
#include "BookCliTest.moc"
