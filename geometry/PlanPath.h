// A command list as the plan draws it: the points of its Move lines in list order, and the places of
// its Pause lines, each with the line of the list it comes from. Built once per list (see
// hostprog/CommandListPath.h) and handed to the view; the view never reads a list itself.
#pragma once

#include "geometry/Units.h"

#include <QList>

#include <algorithm>

namespace vorix {

struct PathPoint {
    StagePosition microsteps;  // the target, held within the travel of +-12700 um on each axis
    int line = 0;              // the 1-based line of the list
    bool pause = false;        // a Pause line: where the stage stands when the run stops there
    bool outside = false;      // the line's target leaves the travel: drawn at the plan's edge
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PlanPath {
    QList<PathPoint> points;  // in list order, so their lines grow

    bool isEmpty() const { return points.isEmpty(); }
    // The first point at or after a line of the list: the points before it are done while that line
    // runs. points.size() when there is none.
    qsizetype firstAtLine(int line) const
    {
        return std::lower_bound(points.cbegin(), points.cend(), line,
                                [](const PathPoint& point, int at) { return point.line < at; }) -
               points.cbegin();
    }
    friend bool operator==(const PlanPath&, const PlanPath&) = default;
};

}  // namespace vorix
