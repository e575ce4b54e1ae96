// A run of a program stored in the controller: the choice of a slot (probed for content), the run in
// absolute or relative mode with its wait for the end byte, Continue after a pause step, Halt, and
// leaving in absolute mode. A plain class over the stage seam, so the execute dialog and a
// command-line runner can drive it the same way; messages go through the prompter.
#pragma once

#include "ProgramTransfers.h"
#include "hostprog/HostCommandFile.h"  // kNoProgramSelected, the same message for both kinds of run

#include <functional>

class QWidget;

namespace vorix {

class Prompter;
class StageHost;

enum class ExecutionMode { Absolute, Relative };

// How the last Execute ended.
enum class RunOutcome {
    None,      // no run yet, or none started (no selection, the mode command unanswered)
    Ended,     // the controller sent the program's end byte
    Halted,    // Halt ended the wait
    CutShort,  // the line was lost: the controller was told to stop on the reopened port
};

inline const char* const kSelectDuringRun =
    "Execution in progress, can not select file now! Press halt first then select file";
inline const char* const kEmptyProgram =
    "You have selected a program without any content, please select Again!";
inline const char* const kContinueWarning =
    "Press continue when Vorix is not in pause state will result in hanging the system! Do you want to "
    "continue?";
inline const char* const kExitDuringRun =
    "Execution in progress (in PAUSE state?), can not exit now! Press halt then exit";
// %1 the slot.
inline const char* const kSlotUnfinished =
    "The last download to slot %1 did not complete, so the slot may hold moves that are not in your program. "
    "Download the program to slot %1 again before running it.";
inline const char* const kRunMayHaveEnded =
    "The program may have ended: its end could not be told apart from the controller's answer to Continue. "
    "If the stage has stopped, press Halt to end the wait; Halt does not move the stage.";
// The line was lost while a program ran: %1 the slot, %2 %3 %4 where the stage stopped, in um.
inline const char* const kRunCutShort =
    "The line to the controller was lost while program %1 ran, so the run was cut short: the controller "
    "was told to stop, and the stage stopped at X %2, Y %3, Z %4 \u00b5m.";
inline const char* const kProgramNotStarted =
    "The controller did not answer the mode command, so the program was not started. The selection is "
    "kept: press Execute again once the controller answers.";

class StoredProgramRun {
public:
    StoredProgramRun(StageHost& host, Prompter& prompter, QWidget* owner = nullptr);

    bool executing() const { return m_bExecuting; }  // waiting for the end byte
    // The last Execute was refused by the safe travel: nothing was started.
    bool refusedBySafeTravel() const { return m_bRefusedBySafeTravel; }
    bool idle() const { return m_bIdle; }  // no run, not even its closing exchanges

    // Whether a slot may be chosen now; during a run the refusal is shown.
    bool MaySelect();
    // Probes the selected slot and keeps its steps: a slot without steps is refused with a message and
    // the selection cleared; so is one the controller does not answer for, and one whose last download
    // did not complete (UnfinishedSlots), which is not even probed.
    void ProbeSelection(const ProgramTransfers::Progress& progress = {});
    // Runs the selected program and waits for its end; ignored while a run is under way. While the
    // safe travel is on, the program's steps (probed again when not known) are checked against it from
    // where the stage stands first: a run that would leave the box, whose steps cannot be read, or a
    // damaged limits file starts nothing, and the user is told why (refusedBySafeTravel()). A mode
    // command the controller did not answer starts no run: the user is told, the selection kept.
    // A recovery ends the wait. Afterwards the position is read back, the selection cleared and the
    // stored velocity sent again.
    void Execute(ExecutionMode mode);
    // Resumes a run held at a pause step, after the user confirms; nothing outside a run, nor once a
    // close of the window is pending (the close wins). The controller's answer to 'e' is purged, so it
    // is never taken for the end byte; the wait goes on until the end byte comes. Where the purge took
    // a byte that may have been the end byte of a program with nothing left to do, the run cannot
    // tell: it keeps waiting with Halt live, and says so through the note listener.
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

    RunOutcome outcome() const { return m_outcome; }
    // Told a text for the user while the run waits (empty: the note is over).
    void setNoteListener(std::function<void(const QString&)> listener)
    {
        m_noteListener = std::move(listener);
    }

private:
    void warn(const char* text);
    void warn(const QString& text);
    // The check of the steps against the safe travel before anything is sent for the run; false, with
    // the user told, when the run is refused.
    bool KeepsToSafeTravel(int slot, ExecutionMode mode);
    // A slot whose last download did not complete is refused with its message, the selection cleared.
    bool refuseUnfinished(int slot);
    // The mode command before a run or on leaving: 100 ms, its answer read up to CR, a full purge.
    void setMode(ExecutionMode mode);
    // Slow velocity, 'e', the interrupt, 'e' and its answer; false when the link failed on the way.
    bool HaltSequence();
    void note(const QString& text);
    // After a recovery cut the run short: where the stage stopped, told to the user.
    void tellCutShort(int slot);

    StageHost& m_host;
    Prompter& m_prompter;
    QWidget* m_owner;
    bool m_bExecuting = false;
    bool m_bIdle = true;
    bool m_bRefusedBySafeTravel = false;
    // The steps of the slot last probed, for telling when a continued program has nothing left to do.
    int m_nProbedSlot = -1;
    std::vector<ProgramStep> m_steps;
    RunOutcome m_outcome = RunOutcome::None;
    bool m_bHalted = false;          // Halt ended the wait of the run under way
    bool m_bModeUnanswered = false;  // the last run's mode command went unanswered (not started)
    std::function<void(const QString&)> m_noteListener;
};

}  // namespace vorix
