// The part of a command-list run that the host executor and the path runner share: each line in
// turn, a Move through MoveAndWait, a speed line as the velocity command, a Pause handed to the
// caller, the bars refreshed after every line.
#pragma once

#include <functional>

class QWidget;

namespace vorix {

class HostCommandReader;
class Prompter;
class StageHost;

struct CommandListPass {
    // Lines that let the user act while they ran: Moves (Stop, Halt) and Pauses (the question).
    int interactiveLines = 0;
    // The link was set up again during the pass, which ended there.
    bool endedByRecovery = false;
    // A move line's target was outside the safe travel: the pass ended there, nothing of it sent.
    bool endedBySafeTravel = false;
};

inline const char* const kRunEndedByRecovery =
    "The connection to the controller was set up again, so the run was ended. Check where the stage "
    "is, then start the run again if you want it.";

// Runs the lines of an opened reader from where it stands until the end of the file, until
// stopRequested() says so (it is asked before every line), until the stage's owner is closing, or
// until the link has been set up again (the user is then told, with `owner` owning the message).
// onLine, when given, hears the 1-based number of each line before it runs.
CommandListPass runCommandLines(StageHost& host, HostCommandReader& reader,
                                const std::function<bool()>& stopRequested,
                                const std::function<void()>& onPause, Prompter& prompter, QWidget* owner,
                                const std::function<void(int line)>& onLine = {});

// The question at a Pause line, "Continue Execution?": true when the user answers Yes.
bool askContinue(Prompter& prompter, QWidget* owner);

// A Pause answered Yes: the continue command, and the stage counts as busy again.
void continueAfterPause(StageHost& host);

}  // namespace vorix
