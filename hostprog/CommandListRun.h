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
};

// Runs the lines of an opened reader from where it stands until the end of the file, until
// stopRequested() says so (it is asked before every line), or until the stage's owner is closing.
CommandListPass runCommandLines(StageHost& host, HostCommandReader& reader,
                                const std::function<bool()>& stopRequested,
                                const std::function<void()>& onPause);

// The question at a Pause line, "Continue Execution?": true when the user answers Yes.
bool askContinue(Prompter& prompter, QWidget* owner);

// A Pause answered Yes: the continue command, and the stage counts as busy again.
void continueAfterPause(StageHost& host);

}  // namespace vorix
