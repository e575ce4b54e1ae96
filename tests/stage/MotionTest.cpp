// Moves from the controls bar on the simulated controller: what goes over the wire, the locked
// window during a move, Stop, and what the window knows afterwards.
#include "StageFixture.h"
#include "link/Protocol.h"
#include "res/Resources.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

namespace {

QList<QAction*> enabledButtons(QToolBar* bar)
{
    QList<QAction*> enabled;
    for (QAction* action : bar->actions())
        if (!action->isSeparator() && action->isEnabled() && !action->objectName().isEmpty())
            enabled << action;
    return enabled;
}

}  // namespace

class MotionTest : public QObject {
    Q_OBJECT
private slots:
    void moveButtonSendsTheEditsInMicrosteps_data();
    void moveButtonSendsTheEditsInMicrosteps();
    void stepButtonsMoveFromTheLastPositionRead_data();
    void stepButtonsMoveFromTheLastPositionRead();
    void duringAMoveOnlyStopIsLive();
    void stopEndsTheWaitAndReadsThePositionBack();
    void previousHoldsWhereTheMarkerStoodBeforeTheMove();
    void closingDuringAMoveStopsTheStageThenCloses();
    void paneDoubleClickOpensItsDialogButNotDuringAMove();
};

void MotionTest::moveButtonSendsTheEditsInMicrosteps_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<StagePosition>("expected");
    QTest::newRow("whole numbers") << QStringList{"100", "-50", "0"} << StagePosition{2500, -1250, 0};
    QTest::newRow("decimal point stops the number") << QStringList{"12.7", "", "  +7xyz"} << StagePosition{300, 0, 175};
    QTest::newRow("end of travel") << QStringList{"12700", "-12700", "abc"} << StagePosition{317500, -317500, 0};
}

void MotionTest::moveButtonSendsTheEditsInMicrosteps()
{
    QFETCH(QStringList, edits);
    QFETCH(StagePosition, expected);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->edit(1001)->setText(edits[0]);
    frame->controlsBar()->edit(1003)->setText(edits[1]);
    frame->controlsBar()->edit(1004)->setText(edits[2]);
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(lastMove(fx.wire()), expected);
    QCOMPARE(fx.wire().left(14), protocol::move(expected));
    QCOMPARE(frame->m_posCurrent, expected);
    QVERIFY(!frame->m_bBusy);
}

void MotionTest::stepButtonsMoveFromTheLastPositionRead_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("step");
    QTest::addColumn<StagePosition>("expected");
    QTest::newRow("X+ 10") << 1014 << "10" << StagePosition{1250, 2000, 3000};
    QTest::newRow("X+ -10 goes the other way") << 1014 << "-10" << StagePosition{750, 2000, 3000};
    QTest::newRow("X+ 0 moves to where it is") << 1014 << "0" << StagePosition{1000, 2000, 3000};
    QTest::newRow("X- 10") << 1016 << "10" << StagePosition{750, 2000, 3000};
    QTest::newRow("Y- (back) 10") << 1012 << "10" << StagePosition{1000, 1750, 3000};
    QTest::newRow("Y+ (front) 10") << 1015 << "10" << StagePosition{1000, 2250, 3000};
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
    frame->controlsBar()->setStepSizeText(step);
    fx.device.clearReceived();
    frame->controlsBar()->button(button)->click();
    QCOMPARE(lastMove(fx.wire()), expected);
    QCOMPARE(frame->m_posCurrent, expected);
}

void MotionTest::duringAMoveOnlyStopIsLive()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    bool checked = false;
    QTimer::singleShot(100, [&] {
        checked = true;
        QVERIFY(frame->m_bBusy);
        ControlsBar* bar = frame->controlsBar();
        for (int id : {1000, 1012, 1014, 1015, 1016, 1017, 1018})
            QVERIFY2(!bar->button(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int id : {1001, 1003, 1004})
            QVERIFY(!bar->edit(id)->isEnabled());
        QVERIFY(!bar->stepSizeBox()->isEnabled());
        const QList<QAction*> live = enabledButtons(frame->toolBar());
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first()->objectName(), QString::number(res::ID_STOP));
        QVERIFY(enabledButtons(frame->defineBar()).isEmpty());
        for (QAction* title : frame->menuBar()->actions())
            QVERIFY(!title->isEnabled());
        QCOMPARE(frame->menuBar()->actions().size(), 5);
        QVERIFY(!frame->statusPanes()->isEnabled());
        frame->action(res::ID_STOP)->trigger();
    });
    frame->controlsBar()->edit(1001)->setText("5000");
    frame->controlsBar()->button(1000)->click();
    QVERIFY(checked);
    QVERIFY(frame->controlsBar()->button(1000)->isEnabled());
    QVERIFY(frame->controlsBar()->edit(1001)->isEnabled());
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
    QTimer::singleShot(200, [&] { frame->action(res::ID_STOP)->trigger(); });
    frame->controlsBar()->edit(1001)->setText("10000");  // ten seconds at 1000 um/s
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    const QByteArray wire = fx.wire();
    QVERIFY(wire.contains(hexBytes("03 0D")));
    QVERIFY(wire.endsWith(hexBytes("63 0D 63 0D")));
    const auto stopped = fx.device.position();
    QCOMPARE(frame->m_posCurrent, (StagePosition{stopped.x, stopped.y, stopped.z}));
    QVERIFY(frame->m_posCurrent.X > 0 && frame->m_posCurrent.X < 250000);
    QCOMPARE(frame->m_posDrawn, frame->m_posCurrent);
}

void MotionTest::previousHoldsWhereTheMarkerStoodBeforeTheMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    fx.device.setPosition({1012, -38, 12});  // 40.48, -1.52 and 0.48 um
    CMainFrame* frame = fx.start();
    frame->controlsBar()->edit(1001)->setText("500");
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(frame->Previous, (StagePosition{40, -2, 0}));
    frame->controlsBar()->edit(1001)->setText("600");
    frame->controlsBar()->button(1000)->click();
    QCOMPARE(frame->Previous.X, 500);
}

void MotionTest::closingDuringAMoveStopsTheStageThenCloses()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QTimer::singleShot(150, [&] { frame->close(); });
    frame->controlsBar()->edit(1001)->setText("10000");
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    QVERIFY(fx.wire().contains(hexBytes("03 0D")));
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(!frame->link().isOpen());
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
    QVERIFY(!fx.device.moving());
}

void MotionTest::paneDoubleClickOpensItsDialogButNotDuringAMove()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    CStageStatusBar* bar = frame->statusPanes();
    QStringList opened;
    auto closeAndRecord = [&opened](QWidget* modal) {
        opened << modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    };
    StageFixture::whenModalOpens(closeAndRecord);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(1).center());
    StageFixture::whenModalOpens(closeAndRecord);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(0).center());
    QCOMPARE(opened, (QStringList{"   Velocity", "Resolution"}));
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(3).center());
    QCOMPARE(opened.size(), 2);

    bool tried = false;
    QTimer::singleShot(100, [&] {
        tried = true;
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->paneRect(1).center());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        frame->action(res::ID_STOP)->trigger();
    });
    frame->controlsBar()->edit(1001)->setText("5000");
    frame->controlsBar()->button(1000)->click();
    QVERIFY(tried);
    QCOMPARE(opened.size(), 2);
}

QTEST_MAIN(MotionTest)
#include "MotionTest.moc"
