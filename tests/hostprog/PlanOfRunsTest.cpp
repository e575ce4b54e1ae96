// The stage window's plan draws the command list in view: the capture window's list while it is open,
// the file chosen in Execute Host Programs while that window is open, a path while it runs; the line a
// run is on stands out and follows the run; the safe travel's box shows while the limits are on.
#include "RunFixture.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "hostprog/dialogs/CHostProgramsDlg.h"
#include "res/Resources.h"
#include "settings/SafeTravel.h"
#include "stage/CStageStatusBar.h"
#include "tests/support/TestFiles.h"
#include "view/CVorixView.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

namespace {

const QByteArray kList =
    "Low, 2000\r\nMove, -3000, -3000, 0\r\nMove, 3000, -3000, 500\r\nPause \r\n"
    "Move, 3000, 3000, 1000\r\n";
constexpr int kPauseLine = 4;
const StagePosition kPausedAt{3000 * 25, -3000 * 25, 500 * 25};

// The colour of the plan, as the view shows it now, where the stage would stand at a position (or
// beside it, clear of the marker when the stage stands there).
QColor planColorAt(CVorixView* view, const StagePosition& position, QPoint beside = {})
{
    return view->grab().toImage().pixelColor(view->geometry().xyPixel(position) + beside);
}

}  // namespace

class PlanOfRunsTest : public QObject {
    Q_OBJECT

private slots:
    void captureListIsDrawnWhileTheWindowIsOpen();
    void chosenFileIsDrawnAndTheRunsLineStandsOut();
    void pathIsDrawnWhileItRuns();
    void safeTravelBoxFollowsTheLimits_data();
    void safeTravelBoxFollowsTheLimits();
};

void PlanOfRunsTest::captureListIsDrawnWhileTheWindowIsOpen()
{
    RunFixture fx;
    const QString file = fx.writeFile(kList);
    CVorixView* view = fx.frame->view();
    fx.frame->action(res::ID_HOST_CAPTURE)->trigger();
    QPointer<CCaptureDlg> capture = qobject_cast<CCaptureDlg*>(fx.frame->captureDialog());
    QVERIFY(capture);
    QVERIFY(view->planPath().isEmpty());
    fx.prompter.fileName(file);
    button(capture, 1054)->click();  // Load File
    QCOMPARE(view->planPath(), commandListFilePath(file));
    QCOMPARE(view->planPath().points.size(), 4);
    // Each change of the list is drawn: Delete Item takes the last move away.
    button(capture, 1056)->click();
    QCOMPARE(view->planPath().points.size(), 3);
    QCOMPARE(planColorAt(view, kPausedAt), CVorixView::kPathColor);
    // Closed, the list is gone from the plan.
    fx.prompter.answer(PromptAnswer::Yes);  // "Quit without saving data?"
    capture->reject();
    QTRY_VERIFY(!capture);
    QVERIFY(view->planPath().isEmpty());
    QCOMPARE(planColorAt(view, kPausedAt), CVorixView::kPlotColor);
}

void PlanOfRunsTest::chosenFileIsDrawnAndTheRunsLineStandsOut()
{
    RunFixture fx;
    const QString file = fx.writeFile(kList);
    CVorixView* view = fx.frame->view();
    {
        CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
        fx.prompter.fileName(file);
        button(&dialog, 1063)->click();  // Select File
        QCOMPARE(view->planPath(), commandListFilePath(file));
        QCOMPARE(view->pathLine(), 0);

        int lineAtPause = -1;
        QColor pauseColor;
        fx.prompter.onMessage([&](const ShownPrompt&) {
            lineAtPause = view->pathLine();
            pauseColor = planColorAt(view, kPausedAt, QPoint(4, -4));  // the stage stands there
        });
        fx.prompter.answer(PromptAnswer::Yes);  // "Continue Execution?"
        button(&dialog, 1064)->click();         // Execute Once
        QCOMPARE(lineAtPause, kPauseLine);
        QCOMPARE(pauseColor, CVorixView::kPathCurrentColor);
        QCOMPARE(movesOnWire(fx.wire()).size(), 3);
        // The run is over: no line stands out, and the file stays on the plan while it is chosen.
        QCOMPARE(view->pathLine(), 0);
        QCOMPARE(view->planPath().points.size(), 4);
        QVERIFY(fx.prompter.unexpected().isEmpty());
    }
    QVERIFY(view->planPath().isEmpty());
}

void PlanOfRunsTest::pathIsDrawnWhileItRuns()
{
    RunFixture fx;
    fx.frame->m_strPath1File = fx.writeFile(kList);
    CVorixView* view = fx.frame->view();
    QList<int> lines;
    qsizetype pointsAtPause = 0;
    fx.prompter.onMessage([&](const ShownPrompt&) {
        lines << view->pathLine();
        pointsAtPause = view->planPath().points.size();
    });
    fx.prompter.answer(PromptAnswer::Yes);
    fx.frame->RunCommand(res::ID_PATH1);
    QCOMPARE(lines, QList<int>{kPauseLine});
    QCOMPARE(pointsAtPause, 4);
    QVERIFY(view->planPath().isEmpty());
    QCOMPARE(view->pathLine(), 0);
}

void PlanOfRunsTest::safeTravelBoxFollowsTheLimits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("drawn");
    const std::array<AxisRange, 3> box{{{-2000, 1000}, {-1000, 3000}, {-500, 500}}};
    QTest::newRow("limits on") << formatSafeTravel({true, box}) << true;
    QTest::newRow("limits set but off") << formatSafeTravel({false, box}) << false;
    // Every move is refused then; there is no box the stage may move in to draw.
    QTest::newRow("a damaged file") << QByteArray("on 1\nX -2000\n") << false;
    QTest::newRow("no file") << QByteArray() << false;
}

void PlanOfRunsTest::safeTravelBoxFollowsTheLimits()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, drawn);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    if (!file.isEmpty())
        writeFile(fx.dir.filePath(kSafeTravelFileName), file);
    fx.start();
    CVorixView* view = fx.frame->view();
    const QColor expected = drawn ? CVorixView::kSafeEdgeColor : CVorixView::kPlotColor;
    QCOMPARE(planColorAt(view, {-2000 * 25, -1000 * 25, 0}), expected);
    QCOMPARE(planColorAt(view, {1000 * 25, 3000 * 25, 0}), expected);
    QCOMPARE(fx.frame->statusPanes()->safeTravelLabel()->isVisibleTo(fx.frame.get()),
             fx.frame->commands().safeTravel().active());
}

QTEST_MAIN(PlanOfRunsTest)
#include "PlanOfRunsTest.moc"
