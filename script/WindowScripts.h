// A script's requests carried out by the stage window, through the window's own operations: its
// moves go through MoveAndWait (the safe travel, the locked controls, the marker on the plan, Stop
// and Escape), the status through the capture list's exchange, the halt through the executors' Halt.
#pragma once

#include "ScriptServer.h"
#include "link/Units.h"

namespace vorix {
class CMainFrame;
}

namespace vorix::script {

class WindowScripts final : public ScriptExecutor {
public:
    explicit WindowScripts(CMainFrame& frame) : frame_(frame) {}

    QString busyReason() const override;
    ScriptReply execute(const cli::CommandLine& request) override;
    // The window's Stop, as if the user pressed it.
    void abandon() override;

private:
    ScriptReply moveTo(const StagePosition& microsteps);
    ScriptReply status();
    ScriptReply halt();

    CMainFrame& frame_;
};

// The window's status bar says "Script connected" while a script is connected to `server`.
void showConnectedScripts(const ScriptServer& server, CMainFrame& frame);

}  // namespace vorix::script
