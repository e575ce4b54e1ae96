#include "CommandListPath.h"

#include <algorithm>

namespace vorix {

namespace {

constexpr int32_t kTravelMicrosteps = kTravelLimitUm * kMicrostepsPerUm;

// A target held within the travel; `outside` is set when an axis had to be held.
StagePosition withinTravel(const StagePosition& target, bool* outside)
{
    auto hold = [outside](int32_t axis) {
        const int32_t held = std::clamp(axis, -kTravelMicrosteps, kTravelMicrosteps);
        *outside = *outside || held != axis;
        return held;
    };
    return {hold(target.X), hold(target.Y), hold(target.Z)};
}

}  // namespace

void CommandListPath::add(const HostLine& line)
{
    ++line_;
    if (targets_ != ListTargets::Absolute)
        return;
    switch (line.kind) {
        case HostLineKind::Move: {
            PathPoint point;
            point.microsteps = withinTravel(line.microsteps, &point.outside);
            point.line = line_;
            // A run that stops before any move stops where the stage stood; the list does not say
            // where that is, so such a Pause shows at the first point the list goes to.
            for (qsizetype i = path_.points.size() - leadingPauses_; i < path_.points.size(); ++i)
                path_.points[i].microsteps = point.microsteps;
            leadingPauses_ = 0;
            path_.points.append(point);
            break;
        }
        case HostLineKind::Pause: {
            const bool afterMove = path_.points.size() > leadingPauses_;
            PathPoint point;
            point.pause = true;
            point.line = line_;
            if (afterMove) {
                const PathPoint& last = path_.points.constLast();
                point.microsteps = last.microsteps;
                point.outside = last.outside;
            } else {
                ++leadingPauses_;
            }
            path_.points.append(point);
            break;
        }
        case HostLineKind::High:
        case HostLineKind::Low:
        case HostLineKind::Other:
            break;
    }
}

PlanPath CommandListPath::path() const
{
    // Pauses of a list without any Move have nowhere to show.
    if (leadingPauses_ > 0)
        return {};
    return path_;
}

PlanPath commandListPath(const QStringList& items, ListTargets targets)
{
    CommandListPath path(targets);
    for (const QString& item : items)
        path.add(classifyHostLine(item.toLatin1()));
    return path.path();
}

PlanPath commandListFilePath(const QString& file, ListTargets targets)
{
    HostCommandReader reader;
    if (!reader.open(file) || reader.isEmpty())
        return {};
    CommandListPath path(targets);
    // Line by line as a run reads them, so that the numbers agree with the run's progress.
    do
        path.add(reader.next());
    while (!reader.atEnd());
    return path.path();
}

}  // namespace vorix
