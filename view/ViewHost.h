// What the view needs from the window that owns the stage state: where the stage is, whether a move
// is running, and the operations a click or a hover starts.
#pragma once

#include "geometry/Units.h"

#include <QPoint>
#include <QString>

namespace vorix {

class ViewHost {
public:
    virtual ~ViewHost() = default;
    // Where the stage is taken to stand, in microsteps: where a full repaint draws the marker.
    virtual StagePosition currentPosition() const = 0;
    // A move is running (the stage is busy).
    virtual bool isBusy() const = 0;
    // Moves the stage to the position under a point of the view (ignored while busy).
    virtual void MoveToClickedPoint(const QPoint& point) = 0;
    // Sets status pane 3, 5 or 7 (the desired X, Y, Z) to the given text, e.g. "\t-12700".
    virtual void setDesiredPositionPane(int pane, const QString& text) = 0;
    // Called at the start of every full repaint: the window title and the connection label.
    virtual void beforeRepaint() = 0;
    // Runs one of the controls bar's step buttons (1012 to 1018) as a press of it would, with the
    // step size the controls bar shows (ignored while busy).
    virtual void stepAsButton(int button) = 0;
};

}  // namespace vorix
