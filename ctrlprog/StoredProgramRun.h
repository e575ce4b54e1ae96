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
inline const char* const kProgramNotStarted =
    "The controller did not answer the mode command, so the program was not started. The selection is "
    "kept: press Execute again once the controller answers.";

class StoredProgramRun {
public:
    StoredProgramRun(StageHost& host, Prompter& prompter, QWidget* owner = nullptr);

    bool executing() const { return m_bExecuting; }  // waiting for the end byte
    bool idle() const { return m_bIdle; }            // no run, not even its closing exchanges

    // Whether a slot may be chosen now; during a run the refusal is shown.
    bool MaySelect();
    // Probes the selected slot and keeps its steps: a slot without steps is refused with a message and
    // the selection cleared; so is one the controller does not answer for.
    void ProbeSelection(const ProgramTransfers::Progress& progress = {});
    // Runs the selected program and waits for its end; ignored while a run is under way. A mode
    // command the controller did not answer starts no run: the user is told, the selection kept.
    // A recovery ends the wait. Afterwards the position is read back, the selection cleared and the
    // stored velocity sent again.
    void Execute(ExecutionMode mode);
    // Resumes a run held at a pause step, after the user confirms; nothing outside a run. Whatever the
    // controller answers to 'e' is purged, so it never ends the wait. When the steps after the pause
    // being continued are known to move the stage for less than a second (or not at all), their time
    // is waited out and the run has ended: their end byte may have gone with the purge.
    void Continue();
    // Slows the stage to 1 um/s, resumes and interrupts the program and ends the wait. Outside a run it
    // sends the same sequence and then the stored velocity, so the controller is not left crawling.
    void Halt();
    // Leaving: outside a run the controller goes back to absolute mode (its answer is read, so it is
    // not taken later for a move's completion byte) and true; during a run the refusal and false.
    bool MayExit();

    // The steps of the selected slot, as its probe read them; empty when they are not known (a slot
    // chosen in an earlier opening of the window).
    const std::vector<ProgramStep>& selectedSteps() const;

private:
    void warn(const char* text);
    // The mode command before a run or on leaving: 100 ms, its answer read up to CR, a full purge.
    void setMode(ExecutionMode mode);
    // Slow velocity, 'e', the interrupt, 'e' and its answer; false when the link failed on the way.
    bool HaltSequence();
    // The time, in ms at the steps' own velocities, that the program still runs once its `pause`-th
    // pause step (from 1) is continued: 0 when no step after it moves the stage. None when that is not
    // known: the steps unknown, fewer pauses, another pause to come, or (absolute) no step before the
    // pause to say where the stage stands.
    std::optional<double> timeAfterPause(int pause, ExecutionMode mode) const;

    // Below this, the rest of a continued program is waited out rather than its end byte read.
    static constexpr double kLongRestMs = 1000;
    static constexpr int kRestMarginMs = 300;

    StageHost& m_host;
    Prompter& m_prompter;
    QWidget* m_owner;
    bool m_bExecuting = false;
    bool m_bIdle = true;
    // The steps of the slot last probed, for telling when a continued program has nothing left to do.
    int m_nProbedSlot = -1;
    std::vector<ProgramStep> m_steps;
    ExecutionMode m_mode = ExecutionMode::Absolute;  // of the run under way
    int m_nPausesContinued = 0;                      // in the run under way
};

}  // namespace vorix
