// Turns a command list into the path the plan draws: the targets of its Move lines, point to point,
// and the places of its Pause lines. Lines are numbered as a run numbers them, so the plan can follow
// the run's progress. Only a list of absolute targets has a path: for a list run relative to where the
// stage stands (a stored program in Relative mode) the host cannot know the points, and nothing is drawn
// rather than a guess.
#pragma once

#include "HostCommandFile.h"
#include "geometry/PlanPath.h"

#include <QString>
#include <QStringList>

namespace vorix {

enum class ListTargets { Absolute, Relative };

class CommandListPath {
public:
    explicit CommandListPath(ListTargets targets = ListTargets::Absolute) : targets_(targets) {}

    // The next line of the list.
    void add(const HostLine& line);
    // The path of the lines added so far.
    PlanPath path() const;

private:
    ListTargets targets_;
    PlanPath path_;
    int line_ = 0;
    qsizetype leadingPauses_ = 0;  // Pause lines before the first Move, placed at its point
};

// The path of the capture window's items (texts without their line ends).
PlanPath commandListPath(const QStringList& items, ListTargets targets = ListTargets::Absolute);
// The path of a command-list file, read with the line reader every run uses; empty when the file
// cannot be read.
PlanPath commandListFilePath(const QString& file, ListTargets targets = ListTargets::Absolute);

}  // namespace vorix
