// Where a run of a command list stands: the line being run, the lines of the file, the pass of a
// loop and the time the run has taken. The runners report it; the windows show it.
#pragma once

#include "HostCommandFile.h"

#include <QString>
#include <QtGlobal>

namespace vorix {

struct RunProgress {
    int line = 0;   // 1-based; 0 when no run is under way
    int lines = 0;  // the lines of the file
    int pass = 0;   // the pass of a loop, 0 for a single run
    qint64 elapsedMs = 0;
    qint64 leftMs = -1;  // the estimate of the time left, -1 when there is none
    friend bool operator==(const RunProgress&, const RunProgress&) = default;
};

// "Line 12 of 40, pass 3, 0:07 taken, about 1:30 left"; empty when no run is under way.
QString runProgressText(const RunProgress& progress);

// The time a line takes, by the controller's own arithmetic: a Move lasts its longest axis's distance
// at the velocity in force (bits 0 to 14 of the last velocity word, at least 1 um/s) plus the 100 ms
// settling pause after it; a speed line, and a Pause's continue command, their 100 ms pause. The
// user's answer to a Pause and the position reads are not counted. `position` (microsteps) and
// `velocityWord` follow the line.
qint64 lineCostMs(const HostLine& line, StagePosition& position, uint16_t& velocityWord);

// The time left of a run of a file, from the stage's position and velocity at its start. It reads
// the file once to add up the lines, then once more a line behind the run, so memory stays flat
// however long the list.
class RunEstimate {
public:
    // False when the file cannot be read: no estimate.
    bool start(const QString& path, StagePosition position, uint16_t velocityWord);
    // Line n (1-based) is about to run: the time left from its start.
    qint64 leftAtLine(int line);

private:
    HostCommandReader reader_;
    StagePosition position_;
    uint16_t velocityWord_ = 0;
    qint64 left_ = -1;
    int done_ = 0;
};

}  // namespace vorix
