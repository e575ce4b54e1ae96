// What the plan draws under the marker: a command list's path with its marks, the run's progress on
// it, targets beyond the travel at the edge, and the safe travel's box; read from the plan's pixels at
// the places the view's own mapping gives.
#include "FakeViewHost.h"
#include "tests/support/PlanPixels.h"
#include "view/CVorixView.h"

#include <QTest>

using vorix::CVorixView;
using vorix::PathPoint;
using vorix::PlanPath;
using vorix::SafeTravel;
using vorix::StagePosition;
using vorix::test::FakeViewHost;
using vorix::test::markerPixels;
using vorix::test::pixelsOf;

namespace {

constexpr QSize kClient(600, 500);  // b = 400, s = 63

constexpr StagePosition um(int32_t x, int32_t y, int32_t z)
{
    return {x * 25, y * 25, z * 25};
}

// Lines 2, 3 and 5 are Moves A, B, C (line 1 a speed line, line 4 a Pause at B, line 6 a speed line);
// line 7 goes beyond the travel on X and is held at its edge.
const StagePosition kA = um(-6000, -6000, -3000);
const StagePosition kB = um(6000, -6000, 0);
const StagePosition kC = um(6000, 6000, 3000);
const StagePosition kD = um(12700, 6000, 3000);

PlanPath listPath()
{
    PlanPath path;
    path.points = {{kA, 2, false, false},
                   {kB, 3, false, false},
                   {kB, 4, true, false},
                   {kC, 5, false, false},
                   {kD, 7, false, true}};
    return path;
}

QString describe(QRgb rgb)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

}  // namespace

class PlanOverlayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pathDrawsItsMovesPausesAndZTicks();
    void runShowsDoneCurrentAndToCome_data();
    void runShowsDoneCurrentAndToCome();
    void markerStaysOnTopAndUpdateMarkerKeepsThePath();
    void safeTravelBoxAndBand_data();
    void safeTravelBoxAndBand();
    void noListAndNoLimitsDrawThePlanAlone();
    void imagesOnlyForWhatIsDrawn_data();
    void imagesOnlyForWhatIsDrawn();

private:
    QImage drawn() { return m_view->grab().toImage(); }
    QPoint at(const StagePosition& position) const { return m_view->geometry().xyPixel(position); }
    // A pixel of a Z tick, in the middle of the strip.
    QPoint zTick(const StagePosition& position) const
    {
        const vorix::PlotRect strip = m_view->geometry().zStrip();
        return QPoint((strip.left + strip.right) / 2, m_view->geometry().zRow(position));
    }
    QPoint between(const StagePosition& a, const StagePosition& b) const { return (at(a) + at(b)) / 2; }

    FakeViewHost* m_host = nullptr;
    CVorixView* m_view = nullptr;
};

void PlanOverlayTest::init()
{
    m_host = new FakeViewHost;
    // The marker away from everything the path draws.
    m_host->position = um(-12000, 12000, 12000);
    m_view = new CVorixView(*m_host);
    m_view->resize(kClient);
    m_view->grab();
    QCOMPARE(m_view->geometry().b(), 400);
}

void PlanOverlayTest::cleanup()
{
    delete m_view;
    delete m_host;
}

#define QCOMPARE_PIXEL(image, point, color)                                              \
    QVERIFY2((image).pixel(point) == QColor(color).rgb(),                                \
             qPrintable(QStringLiteral("(%1, %2): ").arg((point).x()).arg((point).y()) + \
                        describe((image).pixel(point)) + " != " + describe(QColor(color).rgb())))

void PlanOverlayTest::pathDrawsItsMovesPausesAndZTicks()
{
    m_view->setPlanPath(listPath());
    const QImage image = drawn();
    const QColor path = CVorixView::kPathColor;
    // The moves' marks, and the line from point to point.
    QCOMPARE_PIXEL(image, at(kA), path);
    QCOMPARE_PIXEL(image, at(kA) + QPoint(1, 1), path);
    QCOMPARE_PIXEL(image, at(kA) + QPoint(0, 2), CVorixView::kPlotColor);  // a small mark
    QCOMPARE_PIXEL(image, between(kA, kB), path);
    QCOMPARE_PIXEL(image, between(kB, kC), path);
    // The Pause: a hollow square round B, larger than a move's mark.
    QCOMPARE_PIXEL(image, at(kB) + QPoint(0, -3), CVorixView::kPauseColor);
    QCOMPARE_PIXEL(image, at(kB) + QPoint(3, -3), CVorixView::kPauseColor);
    QCOMPARE_PIXEL(image, at(kB) + QPoint(1, -2), CVorixView::kPlotColor);
    // Z targets as ticks in the strip, clear of the strip's sides where the marker's bar reaches.
    QCOMPARE_PIXEL(image, zTick(kA), path);
    QCOMPARE_PIXEL(image, zTick(kB), path);
    const vorix::PlotRect strip = m_view->geometry().zStrip();
    QCOMPARE_PIXEL(image, QPoint(strip.left, zTick(kA).y()), CVorixView::kPlotColor);
    // Beyond the travel: at the plan's last column, in the warning colour, in the strip too.
    QCOMPARE(at(kD).x(), m_view->geometry().xyArea().right - 1);
    QCOMPARE_PIXEL(image, at(kD), CVorixView::kOutsideColor);
    QCOMPARE_PIXEL(image, at(kD) + QPoint(-2, 2), CVorixView::kOutsideColor);
    QCOMPARE_PIXEL(image, zTick(kD), CVorixView::kOutsideColor);
    // Nothing spills onto the frame beside the edge.
    QCOMPARE_PIXEL(image, at(kD) + QPoint(1, 0), QColor(227, 227, 227));
}

void PlanOverlayTest::runShowsDoneCurrentAndToCome_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QColor>("markA");
    QTest::addColumn<QColor>("segmentAB");
    QTest::addColumn<QColor>("segmentBC");
    QTest::addColumn<QColor>("markC");
    QTest::addColumn<QColor>("pauseB");

    const QColor coming = CVorixView::kPathColor, done = CVorixView::kPathDoneColor,
                 current = CVorixView::kPathCurrentColor, pause = CVorixView::kPlotColor;
    QTest::newRow("no run") << 0 << coming << coming << coming << coming << pause;
    QTest::newRow("the speed line before the first move")
        << 1 << coming << coming << coming << coming << pause;
    QTest::newRow("the first move") << 2 << current << coming << coming << coming << pause;
    QTest::newRow("the move to B") << 3 << done << current << coming << coming << pause;
    // A Pause being run: a square round its mark, sampled beyond its corner.
    QTest::newRow("the Pause at B") << 4 << done << done << coming << coming << current;
    QTest::newRow("the move to C") << 5 << done << done << current << current << pause;
    QTest::newRow("the speed line after C") << 6 << done << done << done << done << pause;
}

void PlanOverlayTest::runShowsDoneCurrentAndToCome()
{
    QFETCH(int, line);
    QFETCH(QColor, markA);
    QFETCH(QColor, segmentAB);
    QFETCH(QColor, segmentBC);
    QFETCH(QColor, markC);
    QFETCH(QColor, pauseB);
    m_view->setPlanPath(listPath());
    m_view->setPathLine(line);
    const QImage image = drawn();
    QCOMPARE_PIXEL(image, at(kA) + QPoint(-1, -1), markA);  // clear of the segment leaving A
    QCOMPARE_PIXEL(image, between(kA, kB) + QPoint(-20, 0), segmentAB);
    QCOMPARE_PIXEL(image, between(kB, kC) + QPoint(0, 20), segmentBC);
    QCOMPARE_PIXEL(image, at(kC) + QPoint(1, 1), markC);
    QCOMPARE_PIXEL(image, at(kB) + QPoint(4, -4), pauseB);
    QCOMPARE_PIXEL(image, at(kB) + QPoint(3, -3), CVorixView::kPauseColor);  // its own mark stays on top
    // The line beyond the travel keeps its warning, done or not.
    QCOMPARE_PIXEL(image, at(kD), CVorixView::kOutsideColor);
}

void PlanOverlayTest::markerStaysOnTopAndUpdateMarkerKeepsThePath()
{
    m_view->setPlanPath(listPath());
    m_view->setPathLine(3);
    m_host->position = kB;  // the marker stands on a mark, a Pause and two segments
    QImage image = drawn();
    const QList<QPoint> marker = pixelsOf(image, CVorixView::kMarkerColor);
    QCOMPARE(marker, markerPixels(m_view->geometry(), kB));

    // The marker moves on: where it stood, the path comes back as a full draw shows it.
    m_host->position = kC;
    m_view->UpdateMarker(kB, kC);
    QCoreApplication::processEvents();
    const QImage patched = m_view->planImage();
    QCOMPARE(pixelsOf(patched, CVorixView::kMarkerColor), markerPixels(m_view->geometry(), kC));
    m_view->update();
    const QImage full = drawn();
    for (const QPoint& pixel : marker)
        if (m_view->geometry().inXY(pixel) || m_view->geometry().inZ(pixel))
            QCOMPARE_PIXEL(patched, pixel, QColor::fromRgb(full.pixel(pixel)));
    QCOMPARE_PIXEL(patched, at(kB) + QPoint(-3, 0), CVorixView::kPauseColor);
}

void PlanOverlayTest::safeTravelBoxAndBand_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("limits on") << true;
    QTest::newRow("limits off") << false;
}

void PlanOverlayTest::safeTravelBoxAndBand()
{
    QFETCH(bool, enabled);
    SafeTravel travel;
    travel.enabled = enabled;
    travel.axes = {{{-5000, 4000}, {-2000, 6000}, {-1000, 1000}}};
    m_view->setSafeTravel(travel);
    const QImage image = drawn();
    const QColor edge = enabled ? CVorixView::kSafeEdgeColor : CVorixView::kPlotColor;
    const QColor inside = enabled ? CVorixView::kSafeFillColor : CVorixView::kPlotColor;
    const QColor plot = CVorixView::kPlotColor;
    const QPoint low = at(um(-5000, -2000, 0)), high = at(um(4000, 6000, 0));
    QCOMPARE_PIXEL(image, low, edge);
    QCOMPARE_PIXEL(image, high, edge);
    QCOMPARE_PIXEL(image, QPoint(low.x(), high.y()), edge);
    QCOMPARE_PIXEL(image, QPoint((low.x() + high.x()) / 2, low.y()), edge);
    QCOMPARE_PIXEL(image, low + QPoint(1, 1), inside);
    QCOMPARE_PIXEL(image, (low + high) / 2, inside);
    QCOMPARE_PIXEL(image, low - QPoint(1, 1), plot);
    QCOMPARE_PIXEL(image, high + QPoint(1, 1), plot);
    // The band across the whole Z strip.
    const vorix::PlotRect strip = m_view->geometry().zStrip();
    const int top = m_view->geometry().zRow(um(0, 0, -1000)),
              bottom = m_view->geometry().zRow(um(0, 0, 1000));
    QCOMPARE_PIXEL(image, QPoint(strip.left, top), edge);
    QCOMPARE_PIXEL(image, QPoint(strip.right - 1, bottom), edge);
    QCOMPARE_PIXEL(image, QPoint(strip.left, (top + bottom) / 2), inside);
    QCOMPARE_PIXEL(image, QPoint(strip.left, top - 1), plot);
    QCOMPARE_PIXEL(image, QPoint(strip.left, bottom + 1), plot);
    // The marker stays on top of the box.
    QCOMPARE(pixelsOf(image, CVorixView::kMarkerColor), markerPixels(m_view->geometry(), m_host->position));
}

void PlanOverlayTest::noListAndNoLimitsDrawThePlanAlone()
{
    const QImage before = drawn();
    m_view->setPlanPath(listPath());
    m_view->setSafeTravel(SafeTravel{true, {}});
    QVERIFY(drawn() != before);
    m_view->setPlanPath({});
    m_view->setSafeTravel(SafeTravel{});
    QCOMPARE(drawn(), before);
}

void PlanOverlayTest::imagesOnlyForWhatIsDrawn_data()
{
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("marks");  // the list has a Pause and a target beyond the travel
    QTest::addColumn<bool>("list");
    QTest::addColumn<int>("line");    // the line a run is on, 0 for none
    QTest::addColumn<int>("images");  // view-sized images held once the plan is drawn
    QTest::newRow("neither list nor box") << false << false << false << 0 << 0;
    QTest::newRow("the box alone") << true << false << false << 0 << 0;
    QTest::newRow("moves, no run") << false << false << true << 0 << 1;
    QTest::newRow("moves, a run on its first move") << true << false << true << 2 << 1;
    QTest::newRow("moves, a run past a move") << true << false << true << 3 << 2;
    QTest::newRow("a Pause and a target beyond, no run") << false << true << true << 0 << 2;
    QTest::newRow("a Pause and a target beyond, a run past a move") << true << true << true << 5 << 3;
}

void PlanOverlayTest::imagesOnlyForWhatIsDrawn()
{
    QFETCH(bool, box);
    QFETCH(bool, marks);
    QFETCH(bool, list);
    QFETCH(int, line);
    QFETCH(int, images);
    if (box)
        m_view->setSafeTravel(SafeTravel{true, {{{-7000, 7000}, {-7000, 7000}, {-4000, 4000}}}});
    PlanPath path = listPath();
    if (!marks)
        path.points.remove(2, 3);  // A, B: moves within the travel
    m_view->setPlanPath(list ? path : PlanPath{});
    m_view->setPathLine(line);
    // The marker starts on A and moves to B, over the path and the box.
    m_host->position = kA;
    drawn();
    const qsizetype layer = qsizetype(kClient.width()) * kClient.height() * 4;
    QCOMPARE(m_view->overlayBytes(), images * layer);

    // What the moved marker uncovered is drawn as a full draw draws it.
    m_host->position = kB;
    m_view->UpdateMarker(kA, kB);
    QCoreApplication::processEvents();
    const QImage patched = m_view->planImage();
    m_view->update();
    const QImage full = drawn();
    for (const QPoint& pixel : markerPixels(m_view->geometry(), kA))
        if (m_view->geometry().inXY(pixel) || m_view->geometry().inZ(pixel))
            QCOMPARE_PIXEL(patched, pixel, QColor::fromRgb(full.pixel(pixel)));

    // A list that goes gives its images back.
    m_view->setPlanPath({});
    drawn();
    QCOMPARE(m_view->overlayBytes(), qsizetype(0));
}

QTEST_MAIN(PlanOverlayTest)
#include "PlanOverlayTest.moc"
