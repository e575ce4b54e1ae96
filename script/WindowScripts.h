// A script's requests carried out by the stage window, through the window's own operations: its
// moves go through MoveAndWait (the safe travel, the locked controls, the marker on the plan, Stop
// and Escape), the status through the capture list's exchange, the halt through the executors' Halt,
// a command list through the host executor's runner, a stored program through the execute window's
// run, and the transfers through the program transfers with the windows' own progress.
#pragma once

#include "ScriptServer.h"
#include "geometry/Units.h"
#include "hostprog/PipetteMoves.h"

#include <QStringList>
#include <functional>

namespace vorix {
class CMainFrame;
}

namespace vorix::script {

class WindowScripts final : public ScriptExecutor {
public:
    explicit WindowScripts(CMainFrame& frame);

    QString busyReason() const override;
    // "line gone" or "no answer" while the user is asked about a failed exchange; empty otherwise.
    QString recoveryUnderWay() const override;
    ScriptReply execute(const cli::CommandLine& request) override;
    // The window's Stop, as if the user pressed it.
    void abandon() override;

private:
    ScriptReply carryOut(const cli::CommandLine& request);
    ScriptReply moveTo(const StagePosition& microsteps);
    // A line of legs along the pipette (a step, a route), checked whole against the box first.
    // Why no pipette is set: its file is missing, or cannot be read (and why).
    QString noPipette() const;
    ScriptReply runLegs(const PipettePlan& plan);
    ScriptReply status();
    ScriptReply halt();
    ScriptReply run(const cli::CommandLine& request);
    ScriptReply executeProgram(const cli::CommandLine& request);
    ScriptReply transfer(const cli::CommandLine& request);

    CMainFrame& frame_;
    // What the window told its user during the request under way (its boxes, and what the runners of
    // a script's request would have shown in boxes), and whether any of it was a warning.
    QStringList told_;
    bool warned_ = false;
    // What Stop (the window's, Escape, or a script that went away) does to the run under way besides
    // stopping the move; empty when none is.
    std::function<void()> haltRun_;
};

// The window's status bar says "Script connected" while a script is connected to `server`.
void showConnectedScripts(const ScriptServer& server, CMainFrame& frame);

}  // namespace vorix::script
