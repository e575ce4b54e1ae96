#include "CVorixView.h"

#include "res/Resources.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vorix {

namespace {

// The sunken frame: the outer ring dark grey above and left, white below and right; the inner ring
// black above and left, light grey below and right.
constexpr QColor kOuterShadow{128, 128, 128};
constexpr QColor kOuterLight{255, 255, 255};
constexpr QColor kInnerShadow{0, 0, 0};
constexpr QColor kInnerLight{227, 227, 227};

// The pixel a mouse event points at.
QPoint eventPixel(const QMouseEvent* event)
{
    const QPointF position = event->position();
    return QPoint(qFloor(position.x()), qFloor(position.y()));
}

bool isClickButton(Qt::MouseButton button)
{
    return button == Qt::LeftButton || button == Qt::RightButton;
}

// One ring of a sunken frame along the edge pixels of a rectangle. The shadow takes the top row and
// the left column; the light takes the bottom row and the right column, corners included.
void drawRing(QPainter& painter, const PlotRect& rect, const QColor& shadow, const QColor& light)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(QRect(rect.left, rect.top, rect.width() - 1, 1), shadow);
    painter.fillRect(QRect(rect.left, rect.top, 1, rect.height() - 1), shadow);
    painter.fillRect(QRect(rect.left, rect.bottom - 1, rect.width(), 1), light);
    painter.fillRect(QRect(rect.right - 1, rect.top, 1, rect.height()), light);
}

}  // namespace

CVorixView::CVorixView(ViewHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_penMarker(kMarkerColor, 1, Qt::SolidLine, Qt::FlatCap),
      m_penErase(kPlotColor, 1, Qt::SolidLine, Qt::FlatCap)
{
    setMouseTracking(true);
    // paintEvent covers every pixel it is asked for from the plan image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Stage plan"));
    setAccessibleDescription(
        QStringLiteral("The stage's travel from -12700 to 12700 um: X and Y in the square "
                       "area, Z in the strip beside it. A click moves the stage there. The arrow keys "
                       "step X and Y, Page Up and Page Down step Z, by the step size of the controls; "
                       "Escape stops a move."));
    setFocusPolicy(Qt::StrongFocus);
}

void CVorixView::OnDraw(QPainter& painter, const QSize& client)
{
    m_host.beforeRepaint();
    painter.fillRect(QRect(QPoint(0, 0), client), kBackgroundColor);

    m_geometry = PlotGeometry(client.height());
    if (m_geometry.valid()) {
        DrawSunkenEdge(painter, m_geometry.xyEdge());
        DrawSunkenEdge(painter, m_geometry.zEdge());
        painter.fillRect(m_geometry.zStrip().toRect(), kPlotColor);
        painter.fillRect(m_geometry.xyArea().toRect(), kPlotColor);
        if (hasOverlay()) {
            if (m_overlayStale || m_overlayPlotSize != m_geometry.b() || m_overlayClient != client)
                renderOverlay(client);
            drawDone();
            drawOverlay(painter);
        }

        const QPen oldPen = painter.pen();
        painter.setPen(palette().color(QPalette::WindowText));
        for (const PlotGeometry::Label& label : m_geometry.labels()) {
            const QString text = QString::fromLatin1(label.text);
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
            const QRect box = painter.boundingRect(QRect(label.origin, QSize(0, 0)), flags, text);
            painter.fillRect(box, kBackgroundColor);
            painter.drawText(box, flags, text);
        }
        painter.setPen(oldPen);
        m_clientWidth = client.width();
        drawPipette(painter);

        const StagePosition position = m_host.currentPosition();
        DrawMarker(painter, m_penMarker, position.X, position.Y, position.Z);
    }
    m_rectXY = m_geometry.xyArea();
    m_rectZ = m_geometry.zStrip();
}

void CVorixView::setPlanPath(PlanPath path)
{
    m_path = std::move(path);
    if (m_path.isEmpty()) {
        // Nothing of a path is drawn any more: its images go at once.
        m_overlay = QImage();
        m_overlayTop = QImage();
        m_overlayDone = QImage();
        m_pathPixels.clear();
        m_doneDrawn = 0;
    }
    overlayChanged();
}

void CVorixView::setPathLine(int line)
{
    if (line == m_pathLine)
        return;
    m_pathLine = line;
    if (m_path.isEmpty())
        return;
    // Only the part done and the line being run change: the path itself stays as it was drawn.
    m_planStale = true;
    update();
}

void CVorixView::setSafeTravel(const SafeTravel& travel)
{
    if (travel == m_safeTravel)
        return;
    m_safeTravel = travel;
    overlayChanged();
}

void CVorixView::setPipette(const std::optional<PipetteDirection>& direction)
{
    if (direction == m_pipette)
        return;
    m_pipette = direction;
    m_planStale = true;
    update();
}

QRect CVorixView::pipetteTopView() const
{
    if (!m_pipette || !m_geometry.valid())
        return {};
    const int left = m_geometry.zEdge().right + 16;
    const int side = std::min(64, m_clientWidth - left - 8);
    if (side < 32)
        return {};
    return QRect(left, 40, side, side);
}

QRect CVorixView::pipetteSideView() const
{
    const QRect top = pipetteTopView();
    if (top.isEmpty())
        return {};
    return top.translated(0, top.height() + 24);
}

namespace {

// An arrow across `box` through its centre, pointing along (dx, dy); a ring where the direction has
// no length in this view (a pipette seen end on).
void drawArrow(QPainter& painter, const QRect& box, double dx, double dy)
{
    const QPointF centre = QRectF(box).center();
    const double length = std::hypot(dx, dy);
    const double reach = box.width() / 2.0 - 4.0;
    if (length < 1e-6) {
        painter.drawEllipse(centre, 4.0, 4.0);
        painter.drawPoint(centre);
        return;
    }
    const QPointF unit(dx / length, dy / length);
    const QPointF tip = centre + unit * reach;
    painter.drawLine(centre - unit * reach, tip);
    const QPointF across(-unit.y(), unit.x());
    painter.drawLine(tip, tip - unit * 7.0 + across * 4.0);
    painter.drawLine(tip, tip - unit * 7.0 - across * 4.0);
}

}  // namespace

void CVorixView::drawPipette(QPainter& painter)
{
    const QRect top = pipetteTopView();
    if (top.isEmpty())
        return;
    const QRect side = pipetteSideView();
    const Vector3 v = advanceVector(*m_pipette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip;
    painter.drawText(QRect(top.left(), top.top() - 18, top.width(), 16), flags, QStringLiteral("Pipette"));
    painter.drawText(QRect(side.left(), side.top() - 18, side.width(), 16), flags, QStringLiteral("X–Z"));
    painter.setPen(QPen(kPlotColor.darker(130), 1));
    painter.setBrush(kPlotColor);
    painter.drawRect(top.adjusted(0, 0, -1, -1));
    painter.drawRect(side.adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kPipetteColor, 2));
    // Seen from above: X to the right, Y downwards, as the XY area draws them.
    drawArrow(painter, top, v.x, v.y);
    // Seen from the side: X to the right, Z downwards, as the Z strip draws it.
    drawArrow(painter, side, v.x, v.z);
    painter.restore();
}

void CVorixView::setStageOutside(bool outside)
{
    if (outside == m_bStageOutside)
        return;
    m_bStageOutside = outside;
    if (m_safeTravel.enabled)
        overlayChanged();
}

void CVorixView::overlayChanged()
{
    m_overlayStale = true;
    m_planStale = true;
    update();
}

void CVorixView::prepareLayer(QImage& layer, const QSize& client) const
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = client * ratio;
    if (layer.size() != pixels)
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
}

void CVorixView::renderOverlay(const QSize& client)
{
    m_overlayStale = false;
    m_overlayPlotSize = m_geometry.b();
    m_overlayClient = client;
    m_doneDrawn = 0;
    m_pathPixels.clear();
    // Each image is made only when something is drawn in it: the box is drawn straight onto the plan,
    // the part done only once a run has done a line, the marks on top only for a list that has them.
    m_overlayDone = QImage();
    if (m_path.isEmpty() || !m_geometry.valid() || client.isEmpty()) {
        m_overlay = QImage();
        m_overlayTop = QImage();
        return;
    }
    m_pathPixels.reserve(m_path.points.size());
    for (const PathPoint& point : m_path.points)
        m_pathPixels.append(m_geometry.xyPixel(point.microsteps));
    prepareLayer(m_overlay, client);
    QPainter painter(&m_overlay);
    drawPathPart(painter, 0, m_path.points.size(), kPathColor);
    const bool marked = std::any_of(m_path.points.cbegin(), m_path.points.cend(),
                                    [](const PathPoint& point) { return point.pause || point.outside; });
    if (!marked) {
        m_overlayTop = QImage();
        return;
    }
    prepareLayer(m_overlayTop, client);
    QPainter top(&m_overlayTop);
    drawPathMarks(top);
}

qsizetype CVorixView::pathDone() const
{
    return m_pathLine > 0 ? m_path.firstAtLine(m_pathLine) : 0;
}

std::optional<qsizetype> CVorixView::pathCurrent() const
{
    const qsizetype done = pathDone();
    if (m_pathLine > 0 && done < m_path.points.size() && m_path.points[done].line == m_pathLine)
        return done;
    return std::nullopt;
}

void CVorixView::drawDone()
{
    if (m_overlay.isNull() || m_pathPixels.size() != m_path.points.size())
        return;
    // A run goes forward a line at a time: only what it has done since the last draw is added. A run
    // that starts again (the next pass of a loop) starts the part done afresh.
    const qsizetype done = pathDone();
    if (done < m_doneDrawn) {
        m_overlayDone.fill(Qt::transparent);
        m_doneDrawn = 0;
    }
    if (done > m_doneDrawn) {
        if (m_overlayDone.isNull())
            prepareLayer(m_overlayDone, m_overlayClient);
        QPainter painter(&m_overlayDone);
        drawPathPart(painter, m_doneDrawn, done, kPathDoneColor);
        m_doneDrawn = done;
    }
}

void CVorixView::drawPathPart(QPainter& painter, qsizetype from, qsizetype to, const QColor& color)
{
    // Marks at the travel's ends reach a pixel or two beyond the areas: each area is drawn clipped to
    // itself, so the frames stay clean (a rectangle clips fast, whatever the length of the list).
    const QList<PathPoint>& points = m_path.points;
    const qsizetype lineFrom = std::max<qsizetype>(0, from - 1);  // the segment into the first point
    painter.setClipRect(m_geometry.xyArea().toRect());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 0));  // cosmetic one-pixel lines: the fastest the painter draws
    if (to - lineFrom > 1)
        painter.drawPolyline(m_pathPixels.constData() + lineFrom, int(to - lineFrom));
    QList<QRect> marks, ticks;
    for (qsizetype i = from; i < to; ++i) {
        if (points[i].pause)
            continue;
        marks << markAt(i, 1);
        ticks << zTickAt(i);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(marks);
    painter.setClipRect(m_geometry.zStrip().toRect());
    painter.drawRects(ticks);
    painter.setClipping(false);
}

void CVorixView::drawPathMarks(QPainter& painter)
{
    // A Pause: a hollow square, larger than a move's mark. Beyond the travel: a larger mark in the
    // warning colour. Both on top of everything, so that a wrong list shows before it runs.
    const QList<PathPoint>& points = m_path.points;
    QList<QRect> outside, outsideTicks;
    painter.setClipRect(m_geometry.xyArea().toRect());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i].pause) {
            const QRect square = markAt(i, 3);
            drawRing(painter, {square.left(), square.top(), square.right() + 1, square.bottom() + 1},
                     kPauseColor, kPauseColor);
        }
        if (points[i].outside) {
            outside << markAt(i, 2);
            outsideTicks << zTickAt(i);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOutsideColor);
    painter.drawRects(outside);
    painter.setClipRect(m_geometry.zStrip().toRect());
    painter.drawRects(outsideTicks);
    painter.setClipping(false);
}

QRect CVorixView::markAt(qsizetype i, int half) const
{
    const QPoint at = m_pathPixels[i];
    return QRect(at.x() - half, at.y() - half, 2 * half + 1, 2 * half + 1);
}

QRect CVorixView::zTickAt(qsizetype i) const
{
    // Across the middle of the strip, clear of the marker's bar at its ends.
    const PlotRect strip = m_geometry.zStrip();
    const int inset = strip.width() / 4;
    return QRect(strip.left + inset, m_geometry.zRow(m_path.points[i].microsteps), strip.width() - 2 * inset,
                 1);
}

void CVorixView::drawOverlay(QPainter& painter)
{
    if (m_safeTravel.enabled)
        drawSafeBox(painter);
    if (m_overlay.isNull())
        return;
    painter.drawImage(QPoint(0, 0), m_overlay);
    if (m_doneDrawn > 0)
        painter.drawImage(QPoint(0, 0), m_overlayDone);
    // The line being run: the segment into its point drawn thick, and a large mark there.
    if (const std::optional<qsizetype> current = pathCurrent();
        current && m_pathPixels.size() == m_path.points.size()) {
        painter.save();
        painter.setClipRect(m_geometry.xyArea().toRect(), Qt::IntersectClip);
        const qsizetype i = *current;
        const bool pause = m_path.points[i].pause;
        if (!pause && i > 0) {
            painter.setPen(QPen(kPathCurrentColor, 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(m_pathPixels[i - 1], m_pathPixels[i]);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPathCurrentColor);
        painter.drawRect(markAt(i, pause ? 4 : 3));
        painter.restore();
        if (!pause) {
            painter.save();
            painter.setClipRect(m_geometry.zStrip().toRect(), Qt::IntersectClip);
            const PlotRect strip = m_geometry.zStrip();
            const int row = m_geometry.zRow(m_path.points[i].microsteps);
            painter.fillRect(QRect(strip.left + 2, row - 1, strip.width() - 4, 3), kPathCurrentColor);
            painter.restore();
        }
    }
    if (!m_overlayTop.isNull())
        painter.drawImage(QPoint(0, 0), m_overlayTop);
}

void CVorixView::drawSafeBox(QPainter& painter)
{
    const std::array<AxisRange, 3>& axes = m_safeTravel.axes;
    const QPoint low = m_geometry.xyPixel({umToMicrosteps(axes[0].minUm), umToMicrosteps(axes[1].minUm), 0});
    const QPoint high = m_geometry.xyPixel({umToMicrosteps(axes[0].maxUm), umToMicrosteps(axes[1].maxUm), 0});
    const PlotRect box{low.x(), low.y(), high.x() + 1, high.y() + 1};
    const QColor edge = m_bStageOutside ? kSafeOutsideEdgeColor : kSafeEdgeColor;
    painter.fillRect(box.toRect(), kSafeFillColor);
    drawRing(painter, box, edge, edge);

    const PlotRect strip = m_geometry.zStrip();
    const int top = m_geometry.zRow({0, 0, umToMicrosteps(axes[2].minUm)});
    const int bottom = m_geometry.zRow({0, 0, umToMicrosteps(axes[2].maxUm)});
    painter.fillRect(QRect(strip.left, top, strip.width(), bottom - top + 1), kSafeFillColor);
    painter.fillRect(QRect(strip.left, top, strip.width(), 1), edge);
    painter.fillRect(QRect(strip.left, bottom, strip.width(), 1), edge);
}

void CVorixView::DrawSunkenEdge(QPainter& painter, const PlotRect& edge)
{
    drawRing(painter, edge, kOuterShadow, kOuterLight);
    const PlotRect inner{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
    drawRing(painter, inner, kInnerShadow, kInnerLight);
}

void CVorixView::DrawMarker(QPainter& painter, const QPen& pen, int32_t x, int32_t y, int32_t z)
{
    const MarkerLines lines = m_geometry.markerLines({x, y, z});
    if (lines.isEmpty())
        return;
    const QPen oldPen = painter.pen();
    QPen flat(pen);
    flat.setCapStyle(Qt::FlatCap);
    painter.setPen(flat);
    painter.drawLine(lines.horizontal);
    painter.drawLine(lines.vertical);
    painter.drawLine(lines.zBar);
    painter.setPen(oldPen);
}

void CVorixView::UpdateMarker(const StagePosition& from, const StagePosition& to)
{
    // Before the first paint, or after a resize, a full repaint is on its way and draws the marker
    // where the host says the stage is.
    if (m_planStale || m_plan.isNull() || !m_geometry.valid())
        return;
    {
        QPainter painter(&m_plan);
        DrawMarker(painter, m_penErase, from.X, from.Y, from.Z);
        if (hasOverlay()) {
            // Inside the areas the box and the path come back where the old marker lay.
            const MarkerLines old = m_geometry.markerLines(from);
            QRegion covered;
            for (const QLine& line : {old.horizontal, old.vertical, old.zBar})
                covered += QRect(line.p1(), line.p2())
                               .normalized()
                               .adjusted(0, 0, line.dy() == 0 ? -1 : 0, line.dx() == 0 ? -1 : 0);
            painter.setClipRegion(covered & (QRegion(m_rectXY.toRect()) + QRegion(m_rectZ.toRect())));
            drawOverlay(painter);
            painter.setClipping(false);
        }
        DrawMarker(painter, m_penMarker, to.X, to.Y, to.Z);
    }
    QRegion changed;
    for (const StagePosition& position : {from, to}) {
        const MarkerLines lines = m_geometry.markerLines(position);
        changed += lines.crossBounds().toRect();
        changed += lines.zBarBounds().toRect();
    }
    changed &= rect();
    m_patched += changed;
    update(changed);
}

void CVorixView::printPlan(QPrinter& printer)
{
    const QSize client = size();
    if (client.isEmpty())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRect page = painter.viewport();
    const qreal factor =
        std::min(qreal(page.width()) / client.width(), qreal(page.height()) / client.height());
    painter.scale(factor, factor);
    painter.setFont(planFont());
    OnDraw(painter, client);
}

QFont CVorixView::planFont() const
{
    // A size in pixels, so that the labels keep their place on the plan whatever device draws it.
    QFont plan = font();
    plan.setPixelSize(QFontInfo(font()).pixelSize());
    return plan;
}

void CVorixView::renderPlan()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (m_plan.size() != pixels)
        m_plan = QImage(pixels, QImage::Format_RGB32);
    m_planStale = false;
    m_patched = QRegion();
    if (m_plan.isNull())
        return;
    m_plan.setDevicePixelRatio(ratio);
    QPainter painter(&m_plan);
    painter.setFont(planFont());
    OnDraw(painter, size());
}

void CVorixView::paintEvent(QPaintEvent* event)
{
    // A repaint of nothing but the rectangles UpdateMarker patched shows the image as it is; any other
    // repaint draws the whole plan anew.
    const bool patchOnly = !m_planStale && !m_patched.isEmpty() && (event->region() - m_patched).isEmpty();
    if (patchOnly)
        m_patched -= event->region();
    else
        renderPlan();
    if (m_plan.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_plan);
    if (hasFocus()) {
        // Along the view's edge, clear of the labels and the frames.
        QPen dotted(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CVorixView::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void CVorixView::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

int CVorixView::stepButtonForKey(int key)
{
    switch (key) {
        case Qt::Key_Left:
            return res::IDC_STEP_LEFT;  // X -
        case Qt::Key_Right:
            return res::IDC_STEP_RIGHT;  // X +
        case Qt::Key_Up:
            return res::IDC_STEP_BACK;  // Y -, towards the top of the plan
        case Qt::Key_Down:
            return res::IDC_STEP_FRONT;  // Y +
        case Qt::Key_PageUp:
            return res::IDC_STEP_UP;  // Z -, towards the top of the strip
        case Qt::Key_PageDown:
            return res::IDC_STEP_DOWN;  // Z +
        default:
            return 0;
    }
}

void CVorixView::keyPressEvent(QKeyEvent* event)
{
    const int button = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier
                           ? stepButtonForKey(event->key())
                           : 0;
    if (!button) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key would queue a step behind every move: one press, one step.
    if (!event->isAutoRepeat() && !m_host.isBusy())
        m_host.stepAsButton(button);
    event->accept();
}

void CVorixView::resizeEvent(QResizeEvent* event)
{
    m_planStale = true;
    QWidget::resizeEvent(event);
}

bool CVorixView::inPlotArea(const QPoint& point) const
{
    return m_rectXY.contains(point) || m_rectZ.contains(point);
}

void CVorixView::setAreaCursor(const QPoint& point)
{
    // Outside the areas the window's ordinary cursor applies, whatever the areas showed last.
    if (inPlotArea(point))
        setCursor(m_host.isBusy() ? Qt::WaitCursor : Qt::CrossCursor);
    else
        unsetCursor();
}

void CVorixView::refreshCursor()
{
    if (m_pointer)
        setAreaCursor(*m_pointer);
    else
        unsetCursor();
}

void CVorixView::leaveEvent(QEvent* event)
{
    m_pointer.reset();
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CVorixView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = eventPixel(event);
    m_pointer = point;
    const int x = m_geometry.xUm(point.x());
    const int y = m_geometry.yUm(point.y());
    setAreaCursor(point);
    if (!inPlotArea(point))
        return;
    if (m_host.isBusy())
        return;
    if (m_rectXY.contains(point)) {
        m_host.setDesiredPositionPane(3, QStringLiteral("\t") + QString::number(x));
        m_host.setDesiredPositionPane(5, QStringLiteral("\t") + QString::number(y));
    } else {
        m_host.setDesiredPositionPane(7, QStringLiteral("\t") + QString::number(y));
    }
}

void CVorixView::mousePressEvent(QMouseEvent* event)
{
    if (!isClickButton(event->button())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_host.MoveToClickedPoint(eventPixel(event));
}

void CVorixView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!isClickButton(event->button())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_host.MoveToClickedPoint(eventPixel(event));
}

void CVorixView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isClickButton(event->button())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pointer = eventPixel(event);
    setAreaCursor(*m_pointer);
}

}  // namespace vorix
