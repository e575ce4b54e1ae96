#include "PlotGeometry.h"

#include <algorithm>
#include <cstdint>

namespace vorix {

namespace {

// Truncation toward zero, as the drawing code has always done it.
int truncated(double value)
{
    return static_cast<int>(value);
}

// Pixel offset to micrometres: (pixel - origin) * s - 12700 in 64 bits, held within the stage's
// travel. The area is b + 4 pixels wide while the travel spans only about b * s, so with a coarse
// scale the columns and rows before the last one would point up to several scale steps beyond it.
int offsetToUm(int pixel, int origin, float scale)
{
    const int64_t um = (static_cast<int64_t>(pixel) - origin) * static_cast<int64_t>(scale) - kTravelLimitUm;
    return static_cast<int>(std::clamp<int64_t>(um, -kTravelLimitUm, kTravelLimitUm));
}

}  // namespace

PlotRect MarkerLines::crossBounds() const
{
    if (horizontal.isNull() && vertical.isNull())
        return {};
    return {std::min(horizontal.x1(), horizontal.x2()), std::min(vertical.y1(), vertical.y2()),
            std::max(horizontal.x1(), horizontal.x2()), std::max(vertical.y1(), vertical.y2())};
}

PlotRect MarkerLines::zBarBounds() const
{
    if (zBar.isNull())
        return {};
    return {std::min(zBar.x1(), zBar.x2()), zBar.y1(), std::max(zBar.x1(), zBar.x2()), zBar.y1() + 1};
}

PlotGeometry::PlotGeometry(int clientHeight) : m_nPlotSize(clientHeight - kMargin)
{
    // Only a plot size in 1..25400 gives a scale of at least one micrometre per pixel.
    if (m_nPlotSize > 0 && m_nPlotSize <= kTravelUm)
        m_fScale = static_cast<float>(kTravelUm / m_nPlotSize);
}

PlotRect PlotGeometry::xyEdge() const
{
    if (!valid())
        return {};
    return {65, 20, m_nPlotSize + 73, m_nPlotSize + 28};
}

PlotRect PlotGeometry::xyArea() const
{
    if (!valid())
        return {};
    return {67, 22, m_nPlotSize + 71, m_nPlotSize + 26};
}

PlotRect PlotGeometry::zEdge() const
{
    if (!valid())
        return {};
    return {m_nPlotSize + 95, 20, m_nPlotSize + m_nPlotSize / 18 + 103, m_nPlotSize + 28};
}

PlotRect PlotGeometry::zStrip() const
{
    if (!valid())
        return {};
    return {m_nPlotSize + 97, 22, m_nPlotSize + m_nPlotSize / 18 + 101, m_nPlotSize + 26};
}

std::array<PlotGeometry::Label, 5> PlotGeometry::labels() const
{
    return {{{"-12700", labelNegative()},
             {"Y", labelY()},
             {"12700", labelPositive()},
             {"X", labelX()},
             {"Z", labelZ()}}};
}

int PlotGeometry::xUm(int px) const
{
    if (!valid())
        return 0;
    if (px == m_nPlotSize + 70)
        return kTravelLimitUm;
    return offsetToUm(px, 67, m_fScale);
}

int PlotGeometry::yUm(int py) const
{
    if (!valid())
        return 0;
    if (py == m_nPlotSize + 25)
        return kTravelLimitUm;
    return offsetToUm(py, 22, m_fScale);
}

PlotGeometry::Offsets PlotGeometry::offsets(const StagePosition& microsteps) const
{
    // Micrometres from the upper-left corner of the travel, in pixels. With s >= 1 and 32-bit
    // microsteps every pixel coordinate drawn from these stays well inside the int range.
    const double s = m_fScale;
    return {(microsteps.X * 0.04 + kTravelLimitUm) / s, (microsteps.Y * 0.04 + kTravelLimitUm) / s,
            (microsteps.Z * 0.04 + kTravelLimitUm) / s};
}

QPoint PlotGeometry::xyPixel(const StagePosition& microsteps) const
{
    if (!valid())
        return {};
    const Offsets at = offsets(microsteps);
    return QPoint(truncated(at.u + 67), truncated(at.v + 22));
}

int PlotGeometry::zRow(const StagePosition& microsteps) const
{
    if (!valid())
        return 0;
    return truncated(offsets(microsteps).w + 22);
}

MarkerLines PlotGeometry::markerLines(const StagePosition& microsteps) const
{
    if (!valid())
        return {};
    const Offsets at = offsets(microsteps);
    MarkerLines lines;
    const QPoint centre = xyPixel(microsteps);
    lines.horizontal = QLine(truncated(at.u + 61), centre.y(), truncated(at.u + 73), centre.y());
    lines.vertical = QLine(centre.x(), truncated(at.v + 16), centre.x(), truncated(at.v + 28));
    const int row = zRow(microsteps);
    lines.zBar = QLine(m_nPlotSize + 97, row, m_nPlotSize + m_nPlotSize / 18 + 101, row);
    return lines;
}

}  // namespace vorix
