// A run of a program stored in the controller: the choice of a slot (probed for content), the run in
// absolute or relative mode with its wait for the end byte, Continue after a pause step, Halt, and
// leaving in absolute mode. A plain class over the stage seam, so the execute dialog and a
// command-line runner can drive it the same way; messages go through the prompter.
#pragma once

#include "ProgramTransfers.h"
#include "hostprog/HostCommandFile.h"  // kNoProgramSelected, the same message for both kinds of run

class QWidget;

namespace vorix {

class Prompter;
class StageHost;

enum class ExecutionMode { Absolute, Relative };

inline const char* const kSelectDuringRun =
    "Execution in progress, can not select file now! Press halt first then select file";
inline const char* const kEmptyProgram =
    "You have selected a program without any content, please select Again!";
inline const char* const kContinueWarning =
    "Press continue when Vorix is not in pause state will result in hanging the system! Do you want to "
    "continue?";
inline const char* const kExitDuringRun =
    "Execution in progress (in PAUSE state?), can not exit now! Press halt then exit";

class StoredProgramRun {
public:
    StoredProgramRun(StageHost& host, Prompter& prompter, QWidget* owner = nullptr);

    bool executing() const { return m_bExecuting; }  // waiting for the end byte
    bool idle() const { return m_bIdle; }            // no run, not even its closing exchanges

    // Whether a slot may be chosen now; during a run the refusal is shown.
    bool MaySelect();
    // Probes the selected slot: a slot without steps is refused with a message and the selection
    // cleared; so is one the controller does not answer for.
    void ProbeSelection(const ProgramTransfers::Progress& progress = {});
    // Runs the selected program and waits for its end; ignored while a run is under way. Afterwards
    // the position is read back, the selection cleared and the stored velocity sent again.
    void Execute(ExecutionMode mode);
    // Resumes a run held at a pause step, after the user confirms; nothing outside a run. The run's
    // read of the end byte stays pending, so a program that ends at once after the pause is seen to end.
    void Continue();
    // Slows the stage to 1 um/s, resumes and interrupts the program and ends the wait. Outside a run it
    // sends the same sequence and then the stored velocity, so the controller is not left crawling.
    void Halt();
    // Leaving: outside a run the controller goes back to absolute mode (its answer is read, so it is
    // not taken later for a move's completion byte) and true; during a run the refusal and false.
    bool MayExit();

private:
    void warn(const char* text);
    // The mode command before a run or on leaving: 100 ms, its answer read up to CR, a full purge.
    void setMode(ExecutionMode mode);
    // Slow velocity, 'e', the interrupt, 'e' and its answer; false when the link failed on the way.
    bool HaltSequence();

    StageHost& m_host;
    Prompter& m_prompter;
    QWidget* m_owner;
    bool m_bExecuting = false;
    bool m_bIdle = true;
};

}  // namespace vorix
