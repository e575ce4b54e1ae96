// Reading the plan view's pixels: where a colour shows, and which pixels a marker covers.
#pragma once

#include "view/PlotGeometry.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>

#include <algorithm>
#include <utility>

namespace vorix::test {

// Every pixel of the image in the colour, row by row.
inline QList<QPoint> pixelsOf(const QImage& image, const QColor& color)
{
    QList<QPoint> found;
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        for (int x = 0; x < rgb32.width(); ++x)
            if (line[x] == color.rgb())
                found.append(QPoint(x, y));
    }
    return found;
}

// The pixels one marker covers, from its lines (each line stops one pixel short of its end), row by row.
inline QList<QPoint> markerPixels(const PlotGeometry& geometry, const StagePosition& position)
{
    const MarkerLines lines = geometry.markerLines(position);
    QList<QPoint> pixels;
    for (int x = lines.horizontal.x1(); x < lines.horizontal.x2(); ++x)
        pixels.append(QPoint(x, lines.horizontal.y1()));
    for (int y = lines.vertical.y1(); y < lines.vertical.y2(); ++y)
        if (y != lines.horizontal.y1())
            pixels.append(QPoint(lines.vertical.x1(), y));
    for (int x = lines.zBar.x1(); x < lines.zBar.x2(); ++x)
        pixels.append(QPoint(x, lines.zBar.y1()));
    std::sort(pixels.begin(), pixels.end(),
              [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return pixels;
}

}  // namespace vorix::test
