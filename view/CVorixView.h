// The plan of the stage's travel: the XY area and the Z strip, each in a sunken frame, with the marker
// of the current position, and the mouse handling that turns clicks into moves and hovers into the
// desired-position panes of the status bar.
//
// The whole plan is kept in an image. A full repaint (resize, expose, update()) draws it anew with
// OnDraw; UpdateMarker patches only the old and the new marker in the image and repaints just the
// rectangles they cover. Where the painted-over old marker reached outside the plot areas its pixels
// stay in the plot colour until the next full repaint.
//
// A view too short or too tall for a plan (see PlotGeometry) draws only its background: no frames,
// labels or marker, and no point of it lies in either area, so hovers change nothing and the host's
// hit test through geometry() turns every click down.
//
// A command list in view (the capture window's list, the file chosen to run, a path while it runs) is
// drawn under the marker: a line from point to point through the targets of its Move lines, with a small
// mark at each, a distinct mark where a Pause line stops a run, and the Z targets as ticks in the Z strip.
// While a run goes on, the part done is drawn grey, the line being run stands out, and the part to come
// keeps the path's colour. Targets beyond the travel are drawn at the plan's edge in a warning colour.
// With the safe travel on, its box is drawn as a rectangle in the XY area and a band in the Z strip.
// With a pipette set, its direction is drawn beside the Z strip, where the marker never reaches: an
// arrow seen from above as the XY area shows the stage, and one seen from the side (X across, Z down as
// in the Z strip), each pointing the way the tip advances.
// The path is drawn once into an image of its own when it changes (made only while there is a path to
// draw); a repaint only copies it, and UpdateMarker puts back what the old marker covered from it and
// from the box, which is drawn straight onto the plan.
//
// The plan takes the keyboard focus (click or Tab) and shows it with a dotted frame along its edge.
// Focused, it steps the stage as the controls bar's step buttons do, in the direction the plan draws:
// Left and Right step X, Up and Down step Y (Y grows downwards on the plan), Page Up and Page Down
// step Z (Z grows downwards in its strip). Keys pressed during a move, and the repeats of a held key,
// are ignored.
#pragma once

#include "geometry/PipetteGeometry.h"
#include "geometry/PlanPath.h"
#include "settings/SafeTravel.h"
#include "view/PlotGeometry.h"
#include "view/ViewHost.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRegion>
#include <QWidget>

#include <optional>

class QPainter;
class QPrinter;

namespace vorix {

class CVorixView : public QWidget {
    Q_OBJECT

public:
    static constexpr QColor kBackgroundColor{210, 210, 210};
    static constexpr QColor kPlotColor{220, 220, 235};
    static constexpr QColor kMarkerColor{128, 0, 0};
    // The command list's path: to come, done, the line being run, Pause lines, targets beyond the
    // travel.
    static constexpr QColor kPathColor{30, 90, 200};
    static constexpr QColor kPathDoneColor{150, 150, 165};
    static constexpr QColor kPathCurrentColor{0, 150, 0};
    static constexpr QColor kPauseColor{170, 0, 170};
    static constexpr QColor kOutsideColor{240, 120, 0};
    // The safe travel: its edge and the area inside it.
    static constexpr QColor kSafeEdgeColor{0, 130, 110};
    static constexpr QColor kSafeFillColor{205, 232, 222};
    // The box's edge while the stage stands outside it.
    static constexpr QColor kSafeOutsideEdgeColor{200, 0, 0};
    // The pipette's arrows.
    static constexpr QColor kPipetteColor{0, 110, 160};

    explicit CVorixView(ViewHost& host, QWidget* parent = nullptr);

    // Draws the whole plan for a client area of the given size: background, frames, plot areas, labels
    // and the marker at host.currentPosition(). Records the geometry used (geometry()).
    void OnDraw(QPainter& painter, const QSize& client);
    // Draws the marker for a position in microsteps with a pen (its caps are made flat so that each
    // line stops one pixel short of its end point); the painter's pen is restored afterwards. Uses
    // the geometry of the last full draw and draws nothing when it has no plot.
    void DrawMarker(QPainter& painter, const QPen& pen, int32_t x, int32_t y, int32_t z);
    // Moves the marker from one position to another (microsteps) by painting the old marker over with
    // the plot colour and drawing the new one, repainting only the rectangles the two cover.
    void UpdateMarker(const StagePosition& from, const StagePosition& to);
    // Draws the plan, as the view shows it, scaled to fit the printer's page.
    void printPlan(QPrinter& printer);
    // Sets the cursor for where the pointer last was, now that a move has started or ended: the
    // hourglass or the cross over the areas, the window's ordinary cursor elsewhere.
    void refreshCursor();

    // The geometry recorded by the last full draw; "no plot" before the first one.
    const PlotGeometry& geometry() const { return m_geometry; }
    // The plan as the view last painted it (null before the first paint).
    const QImage& planImage() const { return m_plan; }

    // The command list drawn on the plan; an empty path draws nothing.
    void setPlanPath(PlanPath path);
    const PlanPath& planPath() const { return m_path; }
    // The line of the list a run is on (1-based), 0 when no run is under way.
    void setPathLine(int line);
    int pathLine() const { return m_pathLine; }
    // The safe travel, drawn while it is on.
    void setSafeTravel(const SafeTravel& travel);
    // The pipette's direction, drawn beside the plan; nothing when no pipette is set.
    void setPipette(const std::optional<PipetteDirection>& direction);
    const std::optional<PipetteDirection>& pipette() const { return m_pipette; }
    // Where the pipette's two arrows are drawn (empty when there is none, or no room for them).
    QRect pipetteTopView() const;
    QRect pipetteSideView() const;
    // The stage stands outside the box: its edge is drawn in red.
    void setStageOutside(bool outside);
    bool stageOutside() const { return m_bStageOutside; }
    // The memory held by the images of the path, in bytes: none while no path is drawn.
    qsizetype overlayBytes() const
    {
        return m_overlay.sizeInBytes() + m_overlayTop.sizeInBytes() + m_overlayDone.sizeInBytes();
    }

    // The step button (1012 to 1018) a key of the plan presses, 0 for a key that steps nothing.
    static int stepButtonForKey(int key);

    // The modeless capture dialog while it is open.
    QWidget* m_pCaptureDlg = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawSunkenEdge(QPainter& painter, const PlotRect& edge);
    bool hasOverlay() const { return m_safeTravel.enabled || !m_path.isEmpty(); }
    void overlayChanged();
    // A transparent image of the view's size, made anew only when the size changed.
    void prepareLayer(QImage& layer, const QSize& client) const;
    // Draws the path into its images for the geometry of the last full draw.
    void renderOverlay(const QSize& client);
    void drawSafeBox(QPainter& painter);
    void drawPipette(QPainter& painter);
    // The points from `from` up to `to` (excluded), the segment into the first one, their marks and
    // their Z ticks, in one colour.
    void drawPathPart(QPainter& painter, qsizetype from, qsizetype to, const QColor& color);
    void drawPathMarks(QPainter& painter);
    // Brings the image of the part done up to the run's line.
    void drawDone();
    // The box, the path, the part done, the line being run and the marks on top, as they stand.
    void drawOverlay(QPainter& painter);
    // The points a run has reached (those before the index), and the one of the line being run.
    qsizetype pathDone() const;
    std::optional<qsizetype> pathCurrent() const;
    QRect markAt(qsizetype point, int half) const;
    QRect zTickAt(qsizetype point) const;
    void renderPlan();
    QFont planFont() const;
    bool inPlotArea(const QPoint& point) const;
    void setAreaCursor(const QPoint& point);

    ViewHost& m_host;
    PlotGeometry m_geometry;
    PlotRect m_rectXY;  // the XY area and the Z strip as recorded by the last full draw
    PlotRect m_rectZ;
    QPen m_penMarker;
    QPen m_penErase;
    QImage m_plan;
    bool m_planStale = true;          // the image must be drawn anew before it is shown
    QRegion m_patched;                // rectangles UpdateMarker changed that await their repaint
    std::optional<QPoint> m_pointer;  // where the pointer was last seen over the view

    PlanPath m_path;
    int m_pathLine = 0;
    SafeTravel m_safeTravel;
    std::optional<PipetteDirection> m_pipette;
    int m_clientWidth = 0;
    bool m_bStageOutside = false;
    // Transparent images of the view's size, each made only when it has something to hold and drawn
    // when the list or the size change: the whole path; the Pause and out-of-travel marks that go on
    // top. The part done is added to an image of its own line by line as a run goes on. The box is
    // drawn straight onto the plan.
    QImage m_overlay;
    QImage m_overlayTop;
    QImage m_overlayDone;
    QSize m_overlayClient;       // the client size they were drawn for
    qsizetype m_doneDrawn = 0;   // the points drawn as done
    QList<QPoint> m_pathPixels;  // where the points lie in the XY area
    bool m_overlayStale = true;  // the list or the box changed since they were drawn
    int m_overlayPlotSize = 0;   // the plot size they were drawn for
};

}  // namespace vorix
