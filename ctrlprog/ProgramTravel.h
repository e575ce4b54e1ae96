// Whether a program stored in the controller keeps to the safe travel, checked from its steps before it
// is started. An Absolute run's steps are targets; a Relative run's steps add up from where the stage
// stands when the run starts. A step of velocity 0 is a pause, whatever its fields, and moves nothing.
// Each move of the run passes the same rule as a move from the window: it may go where the box allows,
// and a stage outside the box may come back into it.
#pragma once

#include "link/Protocol.h"
#include "settings/SafeTravel.h"

#include <vector>

namespace vorix {

struct ProgramTravelFinding {
    int step = 0;  // from 1
    QString text;  // the sentence that refuses the run
};

class ProgramTravel {
public:
    ProgramTravel(const SafeTravelGuard& guard, int slot) : guard_(guard), slot_(slot) {}

    // The first step of `steps` that leaves the box, with its target and how far past the bound it
    // goes; nothing when the run keeps to the box (or the limits are off). `startMicrosteps` is where
    // the stage stands as the run starts, read from the controller.
    std::optional<ProgramTravelFinding> firstStepLeaving(const std::vector<protocol::ProgramStep>& steps,
                                                         bool relative,
                                                         const StagePosition& startMicrosteps) const;
    // The refusal when the limits are on but the steps could not be read from the controller.
    QString unreadableSteps() const;
    // The refusal of a damaged limits file.
    QString damagedFile() const;

private:
    const SafeTravelGuard& guard_;
    int slot_;
};

}  // namespace vorix
