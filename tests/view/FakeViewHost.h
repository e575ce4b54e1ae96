// A ViewHost that reports a settable position and busy flag and records what the view asks of it.
#pragma once

#include "view/ViewHost.h"

#include <QList>
#include <QPair>

namespace vorix::test {

class FakeViewHost : public ViewHost {
public:
    StagePosition position;
    bool busy = false;
    QList<QPoint> clicks;
    QList<QPair<int, QString>> panes;
    int repaints = 0;
    QList<int> steps;

    StagePosition currentPosition() const override { return position; }
    bool isBusy() const override { return busy; }
    void MoveToClickedPoint(const QPoint& point) override { clicks.append(point); }
    void setDesiredPositionPane(int pane, const QString& text) override { panes.append({pane, text}); }
    void beforeRepaint() override { ++repaints; }
    void stepAsButton(int button) override { steps.append(button); }
};

}  // namespace vorix::test
