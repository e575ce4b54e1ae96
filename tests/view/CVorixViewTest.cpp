// The plan view as a widget: what it draws, how UpdateMarker moves the marker, and what the mouse does.
#include "FakeViewHost.h"
#include "tests/support/PdfDrawing.h"
#include "tests/support/PlanPixels.h"
#include "view/CVorixView.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using vorix::CVorixView;
using vorix::PlotGeometry;
using vorix::StagePosition;
using vorix::test::FakeViewHost;
using vorix::test::markerPixels;
using vorix::test::pixelsOf;

// Registers StagePosition with Qt's meta-type system so its values can be held in a QVariant.
Q_DECLARE_METATYPE(StagePosition)

namespace {

// A 600 x 500 client gives b = 400, s = 63.
constexpr QSize kClient(600, 500);
// b is the client height less PlotGeometry::kMargin: 500 - 100 = 400, the value drawView checks
// against geometry().b().
constexpr int kB = 400;
// Pixels of one marker with b = 400: two 12-pixel arms sharing the centre, and the 26-pixel Z bar.
constexpr int kMarkerPixels = 12 + 12 - 1 + (kB / 18 + 4);

// Stage positions are in microsteps. um(12700) is the travel's positive end and um(-12700) its
// negative end, as the corner rows of hover_data and markerAtTravelsEnd show.
constexpr int32_t um(int32_t micrometres)
{
    return micrometres * vorix::kMicrostepsPerUm;
}

// Gives the QRgb form that QImage::pixel returns, so an expected colour compares to a pixel
// directly in QCOMPARE.
QRgb rgb(const QColor& color)
{
    return color.rgb();
}

// Used for drawsThePlan's failure message, so a mismatch names both colours.
QString describe(const QColor& color)
{
    return QStringLiteral("(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, const QPoint& point)
{
    const bool release = type == QEvent::MouseButtonRelease;
    // A release reports no held buttons, as after a real release. Every other type reports the
    // given button as held.
    const Qt::MouseButtons held = release ? Qt::NoButton : Qt::MouseButtons(button);
    const QPointF global(widget.mapToGlobal(point));
    QMouseEvent event(type, QPointF(point), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void moveMouse(QWidget& widget, const QPoint& point)
{
    sendMouse(widget, QEvent::MouseMove, Qt::NoButton, point);
}

// Records the region of every paint event a widget receives.
class PaintRecorder : public QObject {
public:
    // Regions in arrival order. updateMarkerRepaintsOnlyTheMarkers joins them to see what an
    // update repainted.
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        // Returning false lets the widget still receive and paint the event.
        return false;
    }
};

}  // namespace

class CVorixViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drawsThePlan_data();
    void drawsThePlan();
    void markerAtTravelsEnd();
    void updateMarkerPatchesThePlan();
    void updateMarkerRepaintsOnlyTheMarkers();
    void updateMarkerBeforeFirstDraw();
    void buttonsMoveToClickedPoint_data();
    void buttonsMoveToClickedPoint();
    void hover_data();
    void hover();
    void buttonRelease_data();
    void buttonRelease();
    void cursorFollowsThePointerInAndOut_data();
    void cursorFollowsThePointerInAndOut();
    void hourglassGoesWhenTheMoveEnds();
    void accessibleNameAndDescription();
    void keysPressTheStepButtons_data();
    void keysPressTheStepButtons();
    void windowWithoutPlot_data();
    void windowWithoutPlot();
    void printsThePlan();

private:
    // A drawn 600 x 500 view (b = 400) with the marker at the centre of the travel.
    void drawView();

    FakeViewHost* m_host = nullptr;
    CVorixView* m_view = nullptr;
};

// Each test gets a fresh host and view, so cursor, busy flag and recorded calls never carry over
// from one test to the next.
void CVorixViewTest::init()
{
    m_host = new FakeViewHost;
    m_view = new CVorixView(*m_host);
}

void CVorixViewTest::cleanup()
{
    // The view calls back into this host, as the counters checked in the tests show, so the view
    // is deleted first.
    delete m_view;
    delete m_host;
}

void CVorixViewTest::drawView()
{
    m_view->resize(kClient);
    // grab() renders the widget off screen. That runs the first paint, which lays out the geometry
    // checked below.
    m_view->grab();
    QVERIFY(m_view->geometry().valid());
    QCOMPARE(m_view->geometry().b(), kB);
    // Zeroed after the set-up paint, so each test counts only the full repaints it causes.
    m_host->repaints = 0;
}

// Each row samples one pixel of the 600 x 500 plan. The XY area runs from (67, 22) to (470, 425)
// and the Z strip from (497, 22) to (522, 425). Each is ringed by a two-pixel frame: dark on the
// top and left (outer grey 128, inner black), light on the bottom and right (inner 227, outer
// white).
void CVorixViewTest::drawsThePlan_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("expected");

    const QColor background = CVorixView::kBackgroundColor;
    const QColor plot = CVorixView::kPlotColor;
    const QColor outerShadow(128, 128, 128), outerLight(255, 255, 255);
    const QColor innerShadow(0, 0, 0), innerLight(227, 227, 227);

    QTest::newRow("client corner") << QPoint(0, 0) << background;
    QTest::newRow("left of the XY frame") << QPoint(64, 300) << background;
    QTest::newRow("between the frames") << QPoint(485, 200) << background;
    QTest::newRow("right of the Z frame") << QPoint(525, 200) << background;
    QTest::newRow("below the frames") << QPoint(300, 428) << background;
    QTest::newRow("XY frame, outer top-left") << QPoint(65, 20) << outerShadow;
    QTest::newRow("XY frame, outer left") << QPoint(65, 300) << outerShadow;
    QTest::newRow("XY frame, outer top") << QPoint(300, 20) << outerShadow;
    QTest::newRow("XY frame, inner top-left") << QPoint(66, 21) << innerShadow;
    QTest::newRow("XY frame, outer bottom") << QPoint(300, 427) << outerLight;
    QTest::newRow("XY frame, outer right") << QPoint(472, 300) << outerLight;
    QTest::newRow("XY frame, outer bottom-right") << QPoint(472, 427) << outerLight;
    QTest::newRow("XY frame, inner bottom") << QPoint(300, 426) << innerLight;
    QTest::newRow("XY frame, inner right") << QPoint(471, 300) << innerLight;
    QTest::newRow("XY area, upper left") << QPoint(67, 22) << plot;
    QTest::newRow("XY area, lower right") << QPoint(470, 425) << plot;
    QTest::newRow("Z frame, outer top-left") << QPoint(495, 20) << outerShadow;
    QTest::newRow("Z frame, inner left") << QPoint(496, 200) << innerShadow;
    QTest::newRow("Z frame, outer right") << QPoint(524, 200) << outerLight;
    QTest::newRow("Z strip, upper left") << QPoint(497, 22) << plot;
    QTest::newRow("Z strip, lower right") << QPoint(522, 425) << plot;
}

void CVorixViewTest::drawsThePlan()
{
    QFETCH(QPoint, pixel);
    QFETCH(QColor, expected);
    drawView();
    const QImage image = m_view->grab().toImage();
    const QColor actual = image.pixelColor(pixel);
    QVERIFY2(actual.rgb() == expected.rgb(), qPrintable(describe(actual) + " != " + describe(expected)));
    // drawView zeroed the count after its own grab, so this second grab accounts for exactly one
    // full repaint.
    QCOMPARE(m_host->repaints, 1);
    // The view shows the plan it keeps.
    QCOMPARE(m_view->planImage().pixel(pixel), image.pixel(pixel));
}

void CVorixViewTest::markerAtTravelsEnd()
{
    // X at the positive end puts the cross centre on the area's last column, 470. Y and Z at 0 put
    // it and the Z bar on row 223, the middle of rows 22 to 425. The arms are not clipped to the
    // area: the right one covers the frame at 471 and 472 and the background up to 475.
    m_host->position = {um(12700), 0, 0};
    drawView();
    const QImage image = m_view->grab().toImage();
    const QColor marker = CVorixView::kMarkerColor;
    QCOMPARE(image.pixel(470, 223), rgb(marker));
    QCOMPARE(image.pixel(464, 223), rgb(marker));  // the arms reach 6 pixels before the centre ...
    QCOMPARE(image.pixel(475, 223), rgb(marker));  // ... and 5 after it
    QCOMPARE(image.pixel(476, 223), rgb(CVorixView::kBackgroundColor));
    QCOMPARE(image.pixel(470, 217), rgb(marker));
    QCOMPARE(image.pixel(470, 228), rgb(marker));
    QCOMPARE(image.pixel(470, 229), rgb(CVorixView::kPlotColor));
    QCOMPARE(image.pixel(497, 223), rgb(marker));  // the Z bar spans the Z strip
    QCOMPARE(image.pixel(522, 223), rgb(marker));
    QCOMPARE(image.pixel(523, 223), rgb(QColor(227, 227, 227)));
    // The whole set of marker-coloured pixels is compared, so a stray pixel anywhere in the image
    // fails, not only a missing one.
    QCOMPARE(pixelsOf(image, marker), markerPixels(m_view->geometry(), m_host->position));
    QCOMPARE(pixelsOf(image, marker).size(), kMarkerPixels);
}

void CVorixViewTest::updateMarkerPatchesThePlan()
{
    // The old marker sits at the travel's left end, its arm reaching over the frame onto the background.
    const StagePosition from{um(-12700), 0, um(-12700)};
    const StagePosition to{um(5000), um(-3000), um(2000)};
    m_host->position = from;
    drawView();
    // At X = -12700 µm the centre is column 67 and the left arm reaches column 61, so column 62,
    // normally background, holds the marker.
    QCOMPARE(m_view->planImage().pixel(62, 223), rgb(CVorixView::kMarkerColor));

    m_host->position = to;
    // UpdateMarker draws into the kept plan image without a full repaint, which is why repaints
    // stays 0 below.
    m_view->UpdateMarker(from, to);

    const QImage plan = m_view->planImage();
    QCOMPARE(m_host->repaints, 0);
    // The new cross and Z bar are complete, and no other marker-coloured pixel survives, the old
    // marker included.
    QCOMPARE(pixelsOf(plan, CVorixView::kMarkerColor), markerPixels(m_view->geometry(), to));
    for (const QPoint& pixel : markerPixels(m_view->geometry(), from))
        QCOMPARE(plan.pixel(pixel), rgb(CVorixView::kPlotColor));
    // Outside the areas the old marker stays in the plot colour until the next full repaint ...
    QCOMPARE(plan.pixel(62, 223), rgb(CVorixView::kPlotColor));
    QCOMPARE(plan.pixel(65, 223), rgb(CVorixView::kPlotColor));
    // ... which draws everything anew, with the marker where the host says the stage is.
    const QImage repainted = m_view->grab().toImage();
    QCOMPARE(m_host->repaints, 1);
    // The full repaint restores column 62 to background and column 65 to the frame's outer grey,
    // as drawsThePlan expects there.
    QCOMPARE(repainted.pixel(62, 223), rgb(CVorixView::kBackgroundColor));
    QCOMPARE(repainted.pixel(65, 223), rgb(QColor(128, 128, 128)));
    QCOMPARE(pixelsOf(repainted, CVorixView::kMarkerColor), markerPixels(m_view->geometry(), to));
}

void CVorixViewTest::updateMarkerRepaintsOnlyTheMarkers()
{
    const StagePosition from{0, 0, 0};
    const StagePosition to{um(-9000), um(8000), um(-4000)};
    m_view->resize(kClient);
    // Shown on screen, unlike the grab-based tests, so the update's repaint arrives as real paint
    // events whose regions the recorder sees.
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QCoreApplication::processEvents();
    // After the first paint the centred marker sits at column 268: 67 plus 201, which is 12700 /
    // 63 rounded down.
    QCOMPARE(m_view->planImage().pixel(268, 223), rgb(CVorixView::kMarkerColor));

    PaintRecorder recorder;
    m_view->installEventFilter(&recorder);
    // beforeRepaint counts full repaints only, so a count unchanged after UpdateMarker shows the
    // plan was not redrawn.
    const int fullRepaints = m_host->repaints;
    m_host->position = to;
    m_view->UpdateMarker(from, to);
    QCoreApplication::processEvents();

    QVERIFY(!recorder.regions.isEmpty());
    QCOMPARE(m_host->repaints, fullRepaints);
    // The allowed region is the bounding rectangles of the cross and the Z bar, at both the old
    // and the new position.
    QRegion allowed;
    for (const StagePosition& position : {from, to}) {
        const vorix::MarkerLines lines = m_view->geometry().markerLines(position);
        allowed += lines.crossBounds().toRect();
        allowed += lines.zBarBounds().toRect();
    }
    QRegion painted;
    for (const QRegion& region : recorder.regions)
        painted += region;
    // Nothing outside those rectangles was repainted.
    QVERIFY((painted - allowed).isEmpty());
    // Every part of them inside the client was repainted. Parts of a bound lying past the widget's
    // edge are not required.
    QVERIFY(!(allowed - painted).intersects(QRect(QPoint(0, 0), kClient)));

    // A repaint that is not the marker's draws the whole plan again.
    m_view->update();
    QCoreApplication::processEvents();
    QCOMPARE(m_host->repaints, fullRepaints + 1);
    QCOMPARE(pixelsOf(m_view->planImage(), CVorixView::kMarkerColor), markerPixels(m_view->geometry(), to));
}

void CVorixViewTest::updateMarkerBeforeFirstDraw()
{
    // The view has never been painted, so it has no geometry yet.
    QVERIFY(!m_view->geometry().valid());
    m_view->UpdateMarker({0, 0, 0}, {um(100), um(100), um(100)});
    // Without a plan image, UpdateMarker draws nothing and asks for no repaint.
    QVERIFY(m_view->planImage().isNull());
    QCOMPARE(m_host->repaints, 0);
    // A view not drawn yet has no areas to point at either.
    moveMouse(*m_view, QPoint(100, 100));
    sendMouse(*m_view, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(100, 100));
    QVERIFY(m_host->panes.isEmpty());
    // The release leaves the default arrow, because no point lies inside an area yet.
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
}

// Left and right presses and double-clicks hand the point to the host wherever it falls, even
// outside the areas. A middle press or any release passes nothing on.
void CVorixViewTest::buttonsMoveToClickedPoint_data()
{
    QTest::addColumn<int>("eventType");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("moves");

    const int press = QEvent::MouseButtonPress, dblClick = QEvent::MouseButtonDblClick;
    QTest::newRow("left press in XY") << press << Qt::LeftButton << QPoint(300, 100) << true;
    QTest::newRow("right press in XY") << press << Qt::RightButton << QPoint(67, 425) << true;
    QTest::newRow("left double-click in Z") << dblClick << Qt::LeftButton << QPoint(510, 40) << true;
    QTest::newRow("right double-click in Z") << dblClick << Qt::RightButton << QPoint(497, 22) << true;
    QTest::newRow("left press outside the areas") << press << Qt::LeftButton << QPoint(10, 10) << true;
    QTest::newRow("middle press") << press << Qt::MiddleButton << QPoint(300, 100) << false;
    QTest::newRow("left release") << int(QEvent::MouseButtonRelease) << Qt::LeftButton << QPoint(300, 100)
                                  << false;
}

void CVorixViewTest::buttonsMoveToClickedPoint()
{
    QFETCH(int, eventType);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, point);
    QFETCH(bool, moves);
    drawView();
    sendMouse(*m_view, QEvent::Type(eventType), button, point);
    QCOMPARE(m_host->clicks, moves ? QList<QPoint>{point} : QList<QPoint>{});
    // A click fills no status panes. Only hovering does.
    QVERIFY(m_host->panes.isEmpty());
}

void CVorixViewTest::hover_data()
{
    using Panes = QList<QPair<int, QString>>;
    // Each pair is a pane index and its text with a leading tab: 3 takes X and 5 takes Y in the XY
    // area, 7 takes Z in the strip. The value is the pixel offset from the area's first column or
    // row times 63, less 12700.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<Panes>("panes");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // The view starts with a pointing-hand cursor; outside the areas the window's ordinary cursor (the
    // arrow) takes its place, whatever was shown before.
    const Qt::CursorShape ordinary = Qt::ArrowCursor;
    QTest::newRow("XY upper left") << QPoint(67, 22) << false << Panes{{3, "\t-12700"}, {5, "\t-12700"}}
                                   << Qt::CrossCursor;
    // (469, 100) is 402 columns and 78 rows into the area: X = 402 * 63 - 12700 = 12626 and Y = 78
    // * 63 - 12700 = -7786.
    QTest::newRow("XY near the right")
        << QPoint(469, 100) << false
        << Panes{{3, "\t" + QString::number(402 * 63 - 12700)}, {5, "\t" + QString::number(78 * 63 - 12700)}}
        << Qt::CrossCursor;
    // The last pixel reads 12700, not the 403 * 63 - 12700 = 12689 the offset alone would give, so
    // the far edge shows the travel's end.
    QTest::newRow("XY lower right") << QPoint(470, 425) << false << Panes{{3, "\t12700"}, {5, "\t12700"}}
                                    << Qt::CrossCursor;
    QTest::newRow("Z top") << QPoint(497, 22) << false << Panes{{7, "\t-12700"}} << Qt::CrossCursor;
    QTest::newRow("Z bottom") << QPoint(522, 425) << false << Panes{{7, "\t12700"}} << Qt::CrossCursor;
    QTest::newRow("Z middle") << QPoint(510, 100) << false
                              << Panes{{7, "\t" + QString::number(78 * 63 - 12700)}} << Qt::CrossCursor;
    // While the host is busy, a point inside an area shows the wait cursor and fills no panes.
    QTest::newRow("XY while busy") << QPoint(300, 100) << true << Panes{} << Qt::WaitCursor;
    QTest::newRow("Z while busy") << QPoint(510, 100) << true << Panes{} << Qt::WaitCursor;
    // Column 66 is the frame's inner pixel, which counts as outside the area.
    QTest::newRow("on the XY frame") << QPoint(66, 100) << false << Panes{} << ordinary;
    QTest::newRow("between the areas") << QPoint(485, 100) << false << Panes{} << ordinary;
    QTest::newRow("right of Z") << QPoint(523, 100) << false << Panes{} << ordinary;
    QTest::newRow("below XY") << QPoint(300, 426) << false << Panes{} << ordinary;
    QTest::newRow("on a label") << QPoint(12, 12) << false << Panes{} << ordinary;
    // Outside the areas the busy flag makes no difference: the arrow applies.
    QTest::newRow("outside while busy") << QPoint(30, 300) << true << Panes{} << ordinary;
}

void CVorixViewTest::hover()
{
    QFETCH(QPoint, point);
    QFETCH(bool, busy);
    drawView();
    // Without mouse tracking, real pointer moves with no button held would never reach the view.
    QVERIFY(m_view->hasMouseTracking());
    // A cursor no row expects, so each row proves the view chose the cursor itself.
    m_view->setCursor(Qt::PointingHandCursor);
    m_host->busy = busy;
    moveMouse(*m_view, point);
    QTEST(m_host->panes, "panes");
    QTEST(m_view->cursor().shape(), "cursor");
    // Hovering never asks the host to move.
    QVERIFY(m_host->clicks.isEmpty());
}

// A release inside an area restores the cross, or the wait cursor while busy. Outside the areas it
// gives the arrow. A middle-button release leaves the cursor as it was.
void CVorixViewTest::buttonRelease_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<Qt::CursorShape>("cursor");

    QTest::newRow("left in XY") << Qt::LeftButton << QPoint(300, 100) << false << Qt::CrossCursor;
    QTest::newRow("right in XY while busy") << Qt::RightButton << QPoint(300, 100) << true << Qt::WaitCursor;
    QTest::newRow("left in Z while busy") << Qt::LeftButton << QPoint(510, 100) << true << Qt::WaitCursor;
    QTest::newRow("right in Z") << Qt::RightButton << QPoint(510, 100) << false << Qt::CrossCursor;
    QTest::newRow("left outside") << Qt::LeftButton << QPoint(30, 300) << true << Qt::ArrowCursor;
    QTest::newRow("middle in XY") << Qt::MiddleButton << QPoint(300, 100) << true << Qt::PointingHandCursor;
}

void CVorixViewTest::buttonRelease()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, point);
    QFETCH(bool, busy);
    drawView();
    m_view->setCursor(Qt::PointingHandCursor);
    m_host->busy = busy;
    sendMouse(*m_view, QEvent::MouseButtonRelease, button, point);
    QTEST(m_view->cursor().shape(), "cursor");
    QVERIFY(m_host->clicks.isEmpty());
    // A release neither moves the stage nor fills panes. It only settles the cursor.
    QVERIFY(m_host->panes.isEmpty());
}

void CVorixViewTest::cursorFollowsThePointerInAndOut_data()
{
    QTest::addColumn<QList<QPoint>>("path");  // each point hovered in turn; a null point leaves the view
    QTest::addColumn<Qt::CursorShape>("cursor");
    // QPoint() is null, so this entry marks the step where a Leave event is sent instead of a
    // move.
    const QPoint leave;
    // Leaving an area for the background, the frame or outside the widget ends with the arrow.
    // Entering one from the background ends with the cross.
    QTest::newRow("XY, then the background") << QList<QPoint>{{300, 100}, {30, 300}} << Qt::ArrowCursor;
    QTest::newRow("Z, then its frame") << QList<QPoint>{{510, 100}, {524, 100}} << Qt::ArrowCursor;
    QTest::newRow("XY, then out of the view") << QList<QPoint>{{300, 100}, leave} << Qt::ArrowCursor;
    QTest::newRow("background, then XY") << QList<QPoint>{{30, 300}, {300, 100}} << Qt::CrossCursor;
}

void CVorixViewTest::cursorFollowsThePointerInAndOut()
{
    QFETCH(QList<QPoint>, path);
    drawView();
    for (const QPoint& point : path) {
        if (point.isNull()) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(m_view, &leave);
        } else {
            moveMouse(*m_view, point);
        }
    }
    QTEST(m_view->cursor().shape(), "cursor");
}

void CVorixViewTest::hourglassGoesWhenTheMoveEnds()
{
    drawView();
    m_host->busy = true;
    moveMouse(*m_view, QPoint(300, 100));
    QCOMPARE(m_view->cursor().shape(), Qt::WaitCursor);
    // The move ends with the pointer still: the view is told, no mouse event comes.
    m_host->busy = false;
    // No mouse event comes here. refreshCursor alone must swap the wait cursor for the cross while
    // the pointer is still over XY.
    m_view->refreshCursor();
    QCOMPARE(m_view->cursor().shape(), Qt::CrossCursor);
    // After the pointer has left, the ordinary cursor stays.
    m_host->busy = true;
    m_view->refreshCursor();
    // The pointer leaves while the host is busy, so the refresh after it must not bring back the
    // cross.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_view, &leave);
    m_host->busy = false;
    m_view->refreshCursor();
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
}

void CVorixViewTest::accessibleNameAndDescription()
{
    QAccessibleInterface* plan = QAccessible::queryAccessibleInterface(m_view);
    QVERIFY(plan);
    // The name is checked exactly, but the description only for one phrase.
    QCOMPARE(plan->text(QAccessible::Name), QString("Stage plan"));
    QVERIFY(plan->text(QAccessible::Description).contains("click moves the stage"));
}
void CVorixViewTest::keysPressTheStepButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QList<int>>("steps");
    const int none = Qt::NoModifier;
    // Each row lists the step ids the host should receive. A plain or keypad arrow, Page Up and
    // Page Down press one step each. A busy host, an auto-repeat, a Ctrl chord or an unmapped key
    // press none.
    QTest::newRow("Right: X+") << int(Qt::Key_Right) << none << false << false << QList<int>{1014};
    QTest::newRow("Left: X-") << int(Qt::Key_Left) << none << false << false << QList<int>{1016};
    QTest::newRow("Up: Y-, up the plan") << int(Qt::Key_Up) << none << false << false << QList<int>{1012};
    QTest::newRow("Down: Y+") << int(Qt::Key_Down) << none << false << false << QList<int>{1015};
    QTest::newRow("Page Up: Z-, up the strip")
        << int(Qt::Key_PageUp) << none << false << false << QList<int>{1017};
    QTest::newRow("Page Down: Z+") << int(Qt::Key_PageDown) << none << false << false << QList<int>{1018};
    // KeypadModifier alone still counts as a plain arrow.
    QTest::newRow("keypad arrow") << int(Qt::Key_Up) << int(Qt::KeypadModifier) << false << false
                                  << QList<int>{1012};
    QTest::newRow("during a move") << int(Qt::Key_Right) << none << false << true << QList<int>();
    QTest::newRow("a held key's repeat") << int(Qt::Key_Right) << none << true << false << QList<int>();
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << false << false
                                << QList<int>();
    QTest::newRow("Home steps nothing") << int(Qt::Key_Home) << none << false << false << QList<int>();
}

void CVorixViewTest::keysPressTheStepButtons()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, busy);
    QFETCH(QList<int>, steps);
    drawView();
    m_host->busy = busy;
    // Built by hand so autoRepeat can be set, as on the repeated presses of a held key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
    QApplication::sendEvent(m_view, &press);
    QCOMPARE(m_host->steps, steps);
    // Keys press step buttons only; they never count as clicks.
    QVERIFY(m_host->clicks.isEmpty());
}

void CVorixViewTest::windowWithoutPlot_data()
{
    QTest::addColumn<QSize>("client");
    // No plot fits at any of these sizes. b is the height less kMargin: 60 - 100 = -40, 100 - 100
    // = 0 and 25501 - 100 = 25401.
    QTest::newRow("60 px high") << QSize(300, 60);
    QTest::newRow("100 px high, b 0") << QSize(300, 100);
    QTest::newRow("b 25401, scale would be 0") << QSize(120, 25501);
}

void CVorixViewTest::windowWithoutPlot()
{
    QFETCH(QSize, client);
    m_host->position = {0, 0, 0};
    m_view->resize(client);
    // Even without a plot the grab is one full repaint, and it fills every client pixel with the
    // background colour.
    const QImage image = m_view->grab().toImage();
    QCOMPARE(m_host->repaints, 1);
    QVERIFY(!m_view->geometry().valid());
    // Widened to qsizetype to match the size that pixelsOf returns.
    const qsizetype clientPixels = qsizetype(client.width()) * client.height();
    QCOMPARE(pixelsOf(image, CVorixView::kBackgroundColor).size(), clientPixels);

    // Points where a plot would have its areas are outside both: the view passes each click on, and
    // the host, which looks the point up in the areas (as the stage window does), moves nowhere.
    const int b = client.height() - PlotGeometry::kMargin;
    // Without areas every point is outside them: the window's ordinary cursor applies.
    m_view->setCursor(Qt::PointingHandCursor);
    // These are where the areas would sit for this b: (67, 22) and (70, 40) near the XY area's top
    // left, (b + 70, b + 25) at its lower-right corner, and (b + 97, 22) at the Z strip's top.
    const QList<QPoint> points{QPoint(67, 22), QPoint(70, 40), QPoint(b + 70, b + 25), QPoint(b + 97, 22)};
    for (const QPoint& point : points) {
        moveMouse(*m_view, point);
        // Both press and release are sent, but only the press reaches the host, so clicks ends up
        // equal to points, one entry each.
        sendMouse(*m_view, QEvent::MouseButtonPress, Qt::LeftButton, point);
        sendMouse(*m_view, QEvent::MouseButtonRelease, Qt::LeftButton, point);
        QVERIFY(!m_view->geometry().inXY(point));
        QVERIFY(!m_view->geometry().inZ(point));
    }
    QCOMPARE(m_host->clicks, points);
    QVERIFY(m_host->panes.isEmpty());
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);

    // No marker to move.
    const QImage before = m_view->planImage();
    // With no geometry, UpdateMarker leaves the plan image untouched.
    m_view->UpdateMarker({0, 0, 0}, {um(1000), um(1000), um(1000)});
    QCOMPARE(m_view->planImage(), before);
}

void CVorixViewTest::printsThePlan()
{
    // An off-centre position, so the printed marker lines carry distinct coordinates to search
    // for.
    m_host->position = {um(5000), um(-3000), um(2000)};
    drawView();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("plan.pdf"));
    m_view->printPlan(printer);
    // Printing paints the plan once more, which counts as one full repaint after drawView's reset.
    QCOMPARE(m_host->repaints, 1);
    // Printing draws the plan of this view's own size; the recorded geometry stays the view's.
    QCOMPARE(m_view->geometry().b(), kB);
    // A PDF file begins with the bytes %PDF.
    QVERIFY(vorix::test::readFile(dir.filePath("plan.pdf")).startsWith("%PDF"));
    // The page holds the plan: the XY area filled in the plot colour, and the marker's arms and Z bar
    // where the stage stands.
    const QByteArray drawn = vorix::test::pdfDrawing(dir.filePath("plan.pdf"));
    const vorix::PlotRect area = m_view->geometry().xyArea();
    // The PDF re operator takes x, y, width and height. Finding the XY area's own coordinates in
    // it shows the page was drawn at the view's size.
    const QByteArray areaFill = QString("%1 %2 %3 %4 re")
                                    .arg(area.left)
                                    .arg(area.top)
                                    .arg(area.right - area.left)
                                    .arg(area.bottom - area.top)
                                    .toLatin1();
    // On failure, the first 3000 bytes of the extracted drawing are printed to show what was
    // there.
    QVERIFY2(drawn.contains(areaFill), drawn.left(3000).constData());
    const vorix::MarkerLines marker = m_view->geometry().markerLines(m_host->position);
    // Each marker line must appear as a path in the form pdfLine builds from it.
    for (const QLine& line : {marker.horizontal, marker.vertical, marker.zBar}) {
        const QByteArray path = vorix::test::pdfLine(line);
        QVERIFY2(drawn.contains(path), path.constData());
    }
}

// Generates main() for this test object.
QTEST_MAIN(CVorixViewTest)
#include "CVorixViewTest.moc"
