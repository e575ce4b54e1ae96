// Runs a command-list file from the computer: the file choice with its line count, one run, a loop of
// runs, and Halt. The executor window shows its state; a command-line runner can drive it alike.
#pragma once

#include "HostCommandFile.h"
#include "RunProgress.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

class QWidget;

namespace vorix {

class Prompter;
class StageHost;

inline const char* const kAskSameFile = "Do you want to execute the same file you halted?";
inline const char* const kRunInProgress =
    "Execution in progress, can not start execute now! Press halt first then take the action";
inline const char* const kAskContinue = "Continue Execution?";
inline const char* const kCannotExitRun = "Execution in progress, can not exit now! Press halt then exit";
inline const char* const kLoopNeedsStops =
    "The file has no Move or Pause line, so it gives no chance to halt a loop: it was run once.";

class HostProgramRunner {
public:
    enum class PassResult {
        Ran,      // the file ran, to its end or to a halt
        NotRun,   // nothing to run: no file selected, an unreadable file, or an empty one
        Refused,  // a run was already in progress
    };

    HostProgramRunner(StageHost& host, Prompter& prompter);

    // The window whose questions these are (null: none).
    void setOwner(QWidget* owner) { owner_ = owner; }
    // Hears where a run stands before each line, as the host does; a line of 0 when it has ended.
    void setProgressListener(std::function<void(const RunProgress&)> listener)
    {
        listener_ = std::move(listener);
    }

    void SelectFile();
    PassResult ExecuteOnce();
    // Runs the file again and again until it is halted. It also ends, with one message at most,
    // when a pass could not start or gave the user no chance to halt it.
    void Loop();
    // Ends the move in progress and the run; nothing happens when no move is running.
    void Halt();
    // False, after saying why, while a run is in progress.
    bool mayExit();

    QString m_strFile;
    int m_nSteps = 0;
    bool m_bFileSelected = false;
    bool m_bHalted = false;
    bool m_bIdle = true;

private:
    PassResult runOnce(int* interactiveLines);
    // Says so and returns true while a run is in progress (a start pressed during its move).
    bool refuseDuringRun();
    // "Do you want to execute the same file you halted?": Yes clears m_bHalted, No keeps it.
    void askSameFile();
    void endStep();
    void onPause();
    void warn(const char* text);
    void report(const RunProgress& progress);

    StageHost& host_;
    Prompter& prompter_;
    QWidget* owner_ = nullptr;
    std::function<void(const RunProgress&)> listener_;
    QElapsedTimer runClock_;  // since Execute Once or Loop was pressed
    int pass_ = 0;            // the pass of a loop, 0 for a single run
};

}  // namespace vorix
