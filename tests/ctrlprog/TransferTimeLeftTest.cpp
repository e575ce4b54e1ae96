// The time left that the progress window of a download, an upload or a probe shows: at the pace of the
// transfer so far, nothing before there is a pace, and nothing once it is done.
#include "ctrlprog/dialogs/CTransferProgress.h"

#include <QLabel>
#include <QTest>

using vorix::CTransferProgress;

class TransferTimeLeftTest : public QObject {
    Q_OBJECT

private slots:
    void atThePaceSoFar_data();
    void atThePaceSoFar();
    void windowSaysItForAScreenReaderAndClearsItAtTheEnd();
};

void TransferTimeLeftTest::atThePaceSoFar_data()
{
    QTest::addColumn<int>("firstDone");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("leftMs");
    QTest::newRow("the first report: no pace yet") << 0 << 0 << 100 << qint64(0) << qint64(-1);
    QTest::newRow("a download's steps at 110 ms each") << 0 << 10 << 100 << qint64(1100) << qint64(9900);
    QTest::newRow("an upload reports from its first record") << 1 << 5 << 9 << qint64(400) << qint64(400);
    QTest::newRow("the last step done") << 0 << 100 << 100 << qint64(11000) << qint64(0);
    QTest::newRow("a count larger than announced") << 0 << 12 << 10 << qint64(500) << qint64(0);
    // 32767 steps at 110 ms: an hour, with no overflow on the way.
    QTest::newRow("the longest program") << 0 << 1 << 32767 << qint64(110) << qint64(110) * 32766;
}

void TransferTimeLeftTest::atThePaceSoFar()
{
    QFETCH(int, firstDone);
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, leftMs);
    QCOMPARE(CTransferProgress::timeLeftMs(firstDone, done, total, elapsedMs), leftMs);
}

void TransferTimeLeftTest::windowSaysItForAScreenReaderAndClearsItAtTheEnd()
{
    CTransferProgress progress(QStringLiteral("Download to Controller"),
                               QStringLiteral("Sending step %1 of %2"));
    QCOMPARE(progress.timeLeftLabel()->accessibleName(), QString("Time left"));
    progress.report(0, 3);
    QCOMPARE(progress.timeLeftLabel()->text(), QString());
    progress.report(3, 3);
    QCOMPARE(progress.timeLeftLabel()->text(), QString());
    QCOMPARE(progress.label()->text(), QString("Sending step 3 of 3"));
}

QTEST_MAIN(TransferTimeLeftTest)
#include "TransferTimeLeftTest.moc"
