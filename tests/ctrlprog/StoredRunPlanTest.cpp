// A run of a program stored in the controller: the plan draws its steps while an Absolute run goes on
// (nothing for a Relative one), and the window shows the step count and the time since Execute.
#include "StageFixture.h"
#include "WhenReady.h"
#include "ctrlprog/dialogs/CExecStoredDlg.h"
#include "ctrlprog/dialogs/CProgramNumberDlg.h"
#include "view/CVorixView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

// QTest columns need their types registered with the meta-type system, so ExecutionMode is
// declared here before the data rows can hold it.
Q_DECLARE_METATYPE(vorix::ExecutionMode)

class StoredRunPlanTest : public QObject {
    Q_OBJECT

private slots:
    void stepsBecomeThePath_data();
    void stepsBecomeThePath();
    void runShowsItsStepsOnThePlanAndItsTime_data();
    void runShowsItsStepsOnThePlanAndItsTime();
};

void StoredRunPlanTest::stepsBecomeThePath_data()
{
    QTest::addColumn<ExecutionMode>("mode");
    QTest::addColumn<QList<PathPoint>>("points");
    const StagePosition a{25000, 0, 0}, b{0, 50000, -25};
    // The first step gives a, and the pause after it stays at a. The third step gives b, and the
    // final pause stays at b even though its own fields say 7, 7, 7. Each point carries its step
    // number, counted from 1, and true only on the pauses.
    QTest::newRow("absolute") << ExecutionMode::Absolute
                              << QList<PathPoint>{{a, 1, false, false},
                                                  {a, 2, true, false},
                                                  {b, 3, false, false},
                                                  {b, 4, true, false}};
    // A Relative run gives no path, whatever its steps.
    QTest::newRow("relative: nothing") << ExecutionMode::Relative << QList<PathPoint>{};
}

void StoredRunPlanTest::stepsBecomeThePath()
{
    QFETCH(ExecutionMode, mode);
    QFETCH(QList<PathPoint>, points);
    // A step of velocity 0 holds the controller at a pause, whatever its position fields.
    const std::vector<ProgramStep> steps{
        {1000, 25000, 0, 0}, {0, 0, 0, 0}, {0x8000 | 20, 0, 50000, -25}, {0, 7, 7, 7}};
    QCOMPARE(storedProgramPath(steps, mode).points, points);
}

void StoredRunPlanTest::runShowsItsStepsOnThePlanAndItsTime_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<int>("pointsDrawn");
    // Program 3 below has three moving steps and no pause, so an Absolute run draws three points.
    QTest::newRow("absolute") << false << 3;
    QTest::newRow("relative") << true << 0;
}

void StoredRunPlanTest::runShowsItsStepsOnThePlanAndItsTime()
{
    QFETCH(bool, relative);
    QFETCH(int, pointsDrawn);
    StageFixture fx(5.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    fx.device.setProgram(3, {{1000, 25000, 0, 0}, {1000, 25000, 25000, 0}, {1000, 0, 0, 0}});
    CExecStoredDlg dialog(*frame, fx.prompter, frame);
    dialog.show();
    // The selection modal is answered by this handler, which is registered before the click on
    // 1039 that brings it up: it types slot 3 and presses the button named "1".
    fx.modals.expect([](QWidget* modal) {
        auto* select = qobject_cast<CSelectProgramDlg*>(modal);
        QVERIFY(select);
        select->edit()->setText("3");
        select->findChild<QPushButton*>("1")->click();
    });
    dialog.button(1039)->click();
    QCOMPARE(frame->m_nSelectedProgram, 3);
    dialog.relativeButton()->setChecked(relative);

    // The value stays at -1 if the sampler below never runs, and then the comparison fails in both
    // rows.
    qsizetype drawn = -1;
    QString during;
    // Samples the plan and the label once the simulated device reports motion, that is, mid-run,
    // since both are cleared or changed by the end.
    whenReady(
        &dialog, [&] { return fx.device.moving(); },
        [&] {
            drawn = frame->view()->planPath().points.size();
            during = dialog.runLabel()->text();
        });
    dialog.button(1040)->click();
    QCOMPARE(drawn, qsizetype(pointsDrawn));
    // While running, the label gives the slot, its step count and minutes:seconds since Execute,
    // here under one minute.
    QVERIFY2(QRegularExpression("^Program 3, 3 steps: running, 0:\\d\\d$").match(during).hasMatch(),
             qPrintable(during));
    // Once the run ends, the plan path is emptied in both modes.
    QVERIFY(frame->view()->planPath().isEmpty());
    QVERIFY2(QRegularExpression("^Program 3, 3 steps: ended after 0:\\d\\d$")
                 .match(dialog.runLabel()->text())
                 .hasMatch(),
             qPrintable(dialog.runLabel()->text()));
    QCOMPARE(dialog.runLabel()->accessibleName(), QString("Run progress"));
}

QTEST_MAIN(StoredRunPlanTest)
#include "StoredRunPlanTest.moc"
