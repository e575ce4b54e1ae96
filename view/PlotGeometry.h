// The arithmetic of the plan view: where the XY area, the Z strip and the labels lie for a given client
// height, how a pixel maps to micrometres of travel, and which pixels the position marker covers.
//
// All coordinates are client pixels, x to the right, y downwards. With b the plot size (client height
// minus 100) and s the scale (25400 / b, truncated to a whole number of micrometres per pixel):
//   XY sunken edge  (65, 20) .. (b + 73, b + 28)        XY area  (67, 22) .. (b + 71, b + 26)
//   Z sunken edge   (b + 95, 20) .. (b + b/18 + 103, b + 28)
//   Z strip         (b + 97, 22) .. (b + b/18 + 101, b + 26)
// with the right and bottom edges exclusive. The upper-left pixel of the XY area is (-12700, -12700) um;
// X grows to the right, Y and Z grow downwards.
//
// A view with no room for a plan, or too tall for one, has no plot: when b <= 0 (client 100 px high or
// less) or b > 25400 (the scale would be 0 um per pixel) the geometry is not valid(). It then has empty
// areas, so every point lies outside both of them, the scale is 0, the pixel-to-micrometre mappings
// return 0, and the marker has no lines; nothing divides by zero. A default-constructed geometry (a view
// that has not been drawn yet) is the same "no plot" geometry. The view draws only its background then.
#pragma once

#include "geometry/Units.h"

#include <QLine>
#include <QPoint>
#include <QRect>

#include <array>

namespace vorix {

// A rectangle of pixels whose right and bottom edges are exclusive: it covers left <= x < right and
// top <= y < bottom. An empty rectangle (right <= left or bottom <= top) covers nothing.
struct PlotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(const QPoint& point) const
    {
        return left <= point.x() && point.x() < right && top <= point.y() && point.y() < bottom;
    }
    // The same pixels as a QRect.
    QRect toRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

// The three lines of the position marker. Each covers its start point and stops one pixel short of
// its end point (the way a pen with flat caps draws it).
struct MarkerLines {
    QLine horizontal;  // the cross's horizontal arm in the XY area
    QLine vertical;    // the cross's vertical arm
    QLine zBar;        // the bar across the Z strip
    QPoint centre() const { return QPoint(vertical.x1(), horizontal.y1()); }
    // The pixels of the cross and of the Z bar (empty when there are no lines).
    PlotRect crossBounds() const;
    PlotRect zBarBounds() const;
    bool isEmpty() const { return horizontal.isNull() && vertical.isNull() && zBar.isNull(); }
};

class PlotGeometry {
public:
    static constexpr int kMargin = 100;  // the client height not used by the plot
    static constexpr int kTravelUm = 2 * kTravelLimitUm;

    // No plot (a view not drawn yet).
    PlotGeometry() = default;
    explicit PlotGeometry(int clientHeight);

    // There is a plot: 0 < b <= 25400.
    bool valid() const { return m_fScale > 0; }
    // b, the side of the XY area (m_nPlotSize); may be 0 or negative when there is no plot.
    int b() const { return m_nPlotSize; }
    // s, micrometres per pixel (m_fScale): a whole number, 0 when there is no plot.
    float scale() const { return m_fScale; }

    // The sunken frames and the plot areas inside them; empty when there is no plot.
    PlotRect xyEdge() const;
    PlotRect xyArea() const;
    PlotRect zEdge() const;
    PlotRect zStrip() const;

    // The labels: the upper-left corner of each text.
    struct Label {
        const char* text;
        QPoint origin;
    };
    QPoint labelNegative() const { return QPoint(10, 10); }                           // "-12700"
    QPoint labelY() const { return QPoint(40, m_nPlotSize / 2 + 15); }                // "Y"
    QPoint labelPositive() const { return QPoint(5, m_nPlotSize + 15); }              // "12700"
    QPoint labelX() const { return QPoint(m_nPlotSize / 2 + 60, m_nPlotSize + 40); }  // "X"
    QPoint labelZ() const { return QPoint(m_nPlotSize + m_nPlotSize / 36 + 93, m_nPlotSize + 40); }  // "Z"
    // The five labels in drawing order.
    std::array<Label, 5> labels() const;

    // Micrometres of travel under a pixel column (X) or row (Y, and Z in the Z strip), never beyond
    // the travel's ends -12700 and 12700. The last column and row of the XY area map exactly to 12700.
    // Meaningful for points inside the areas; 0 when there is no plot.
    int xUm(int px) const;
    int yUm(int py) const;

    bool inXY(const QPoint& point) const { return xyArea().contains(point); }
    bool inZ(const QPoint& point) const { return zStrip().contains(point); }

    // The marker's lines for a position in microsteps; no lines when there is no plot.
    MarkerLines markerLines(const StagePosition& microsteps) const;
    // Where the marker for a position in microsteps is centred: the pixel of X and Y in the XY area,
    // and the row of Z in the Z strip. Whatever else the plan draws at a position is drawn there, so
    // that it meets the marker when the stage stands at it. Meaningful only when there is a plot.
    QPoint xyPixel(const StagePosition& microsteps) const;
    int zRow(const StagePosition& microsteps) const;

private:
    struct Offsets {
        double u, v, w;  // X, Y, Z from the travel's -12700 end, in pixels
    };
    Offsets offsets(const StagePosition& microsteps) const;

    int m_nPlotSize = 0;
    float m_fScale = 0;
};

}  // namespace vorix
