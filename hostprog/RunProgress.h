// Where a run of a command list stands: the line being run, the lines of the file, the pass of a
// loop and the time the run has taken. The runners report it; the windows show it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vorix {

struct RunProgress {
    int line = 0;   // 1-based; 0 when no run is under way
    int lines = 0;  // the lines of the file
    int pass = 0;   // the pass of a loop, 0 for a single run
    qint64 elapsedMs = 0;
    friend bool operator==(const RunProgress&, const RunProgress&) = default;
};

// "Line 12 of 40, pass 3, 0:07 taken"; empty when no run is under way.
QString runProgressText(const RunProgress& progress);

}  // namespace vorix
