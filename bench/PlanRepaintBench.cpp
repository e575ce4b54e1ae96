// A repaint of the plan with a command list of 32767 moves on it, against a repaint of the plan alone.
// Target: the whole repaint within 16 ms (one frame at 60 Hz), so that a long list never slows the
// window.
//
// Three figures, each the median and the slowest of many repaints of the stage window's plan at its
// opening size:
//   - the plan alone, as before any list;
//   - the plan with the list, unchanged since the last repaint (an expose, the marker's repaints): the
//     list's drawing is kept and only copied;
//   - the plan with the list's progress drawn anew, as at each line of a run (the line being run moves
//     on, and what it has done since the last line is added);
// and, for information, the repaint after the list itself changed (a list chosen, a capture), which
// draws every move once and is not repeated until the list changes again: for the worst list, moves
// between random points that cross the whole plan, and for a raster scan's short moves.
#include "view/CVorixView.h"

#include <QApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMoves = 32767;
constexpr int kRepaints = 200;
constexpr double kTargetMs = 16.0;

class StillHost final : public vorix::ViewHost {
public:
    vorix::StagePosition currentPosition() const override { return {1000 * 25, -2000 * 25, 300 * 25}; }
    bool isBusy() const override { return false; }
    void MoveToClickedPoint(const QPoint&) override {}
    void setDesiredPositionPane(int, const QString&) override {}
    void beforeRepaint() override {}
    void stepAsButton(int) override {}
};

// Points spread at random over the travel, a few of them beyond it: every move draws a long segment.
vorix::PlanPath longList()
{
    vorix::PlanPath path;
    QRandomGenerator random(19);
    for (int i = 0; i < kMoves; ++i) {
        vorix::PathPoint point;
        point.microsteps = {random.bounded(-12700, 12701) * 25, random.bounded(-12700, 12701) * 25,
                            random.bounded(-12700, 12701) * 25};
        point.line = i + 2;  // after a speed line
        point.pause = i % 1000 == 999;
        point.outside = i % 5000 == 0;
        path.points.append(point);
    }
    return path;
}

// A raster scan over the travel, row by row: the short moves a scan of a dish makes.
vorix::PlanPath rasterScan()
{
    vorix::PlanPath path;
    constexpr int kColumns = 181;  // 181 x 181 points come close to 32767
    for (int i = 0; i < kMoves; ++i) {
        const int row = i / kColumns, column = row % 2 ? kColumns - 1 - i % kColumns : i % kColumns;
        vorix::PathPoint point;
        point.microsteps = {(-12600 + column * 140) * 25, (-12600 + row * 140) * 25, 0};
        point.line = i + 2;
        path.points.append(point);
    }
    return path;
}

struct Figures {
    double median;
    double slowest;
};

template <typename Step>
Figures measure(vorix::CVorixView& view, Step step, int repaints = kRepaints)
{
    // The view paints into the window's backing store as it would on screen.
    QImage screen(view.size(), QImage::Format_RGB32);
    view.render(&screen);  // whatever changed before is drawn here, outside the figures
    std::vector<double> ms;
    for (int i = 0; i < repaints; ++i) {
        step(i);
        const Clock::time_point start = Clock::now();
        view.render(&screen);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void print(const char* what, const Figures& figures)
{
    std::printf("%-44s median %6.2f ms, slowest %6.2f ms  (target <= %.0f ms) %s\n", what, figures.median,
                figures.slowest, kTargetMs, figures.median <= kTargetMs ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StillHost host;
    vorix::CVorixView view(host);
    view.resize(854, 560);  // the plan of the stage window at its opening size
    view.show();

    const Figures alone = measure(view, [](int) {});
    view.setPlanPath(longList());
    const Figures kept = measure(view, [](int) {});
    const Figures redrawn = measure(view, [&](int i) { view.setPathLine(2 + i * 150); });
    // Each setPlanPath draws the list anew, as a list chosen or captured is.
    const vorix::PlanPath list = longList();
    const Figures newList = measure(
        view, [&](int) { view.setPlanPath(list); }, 20);
    const vorix::PlanPath scan = rasterScan();
    const Figures newScan = measure(
        view, [&](int) { view.setPlanPath(scan); }, 20);

    std::printf("plan %dx%d, list of %d moves, %d repaints each\n", view.width(), view.height(), kMoves,
                kRepaints);
    print("plan alone", alone);
    print("plan with the list, list unchanged", kept);
    print("plan with the list, at a run's next line", redrawn);
    std::printf("%-44s median %6.2f ms, slowest %6.2f ms  (once per list)\n",
                "the first repaint of a new list", newList.median, newList.slowest);
    std::printf("%-44s median %6.2f ms, slowest %6.2f ms  (once per list)\n",
                "the first repaint of a raster scan", newScan.median, newScan.slowest);
    std::printf("the list adds %.2f ms to a repaint when unchanged, %.2f ms when drawn anew\n",
                kept.median - alone.median, redrawn.median - alone.median);
    return 0;
}
