#include "WindowScripts.h"

#include "cli/ExitStatus.h"
#include "cli/JsonReplies.h"
#include "hostprog/CaptureHost.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostProgramRunner.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "stage/CMainFrame.h"
#include "stage/CStageStatusBar.h"

namespace vorix::script {

namespace {

using namespace cli;

// What an exchange would have told the user in a box: kept for the script's reply instead, so that
// nothing a script asked for stands in the window waiting for a click.
class ReplyPrompter final : public Prompter {
public:
    PromptAnswer showMessage(QWidget*, const QString& text, const QString&, PromptIcon,
                             PromptButtons buttons) override
    {
        if (told.isEmpty())
            told = text.simplified();
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }

    QString told;
};

}  // namespace

QString WindowScripts::busyReason() const
{
    if (frame_.workUnderWay() || frame_.m_bBusy)
        return QStringLiteral("the window is busy: a move, a run or a dialog is under way there");
    return {};
}

ScriptReply WindowScripts::execute(const cli::CommandLine& request)
{
    switch (request.command) {
        case Subcommand::Position: {
            frame_.ReadPositionAndMark();
            ScriptReply reply;
            putPosition(reply.fields, frame_.m_posCurrentUm);
            return reply;
        }
        case Subcommand::Move:
            return moveTo({umToMicrosteps(request.targetUm.X), umToMicrosteps(request.targetUm.Y),
                           umToMicrosteps(request.targetUm.Z)});
        case Subcommand::Step:
            // From where the stage is now, not from the last position the window read.
            frame_.ReadPosition();
            return moveTo(stepTarget(frame_.m_posCurrent, request.stepAxis, request.stepUm));
        case Subcommand::Goto: {
            const StagePosition* presets[] = {&frame_.Home, &frame_.Position1, &frame_.Position2,
                                              &frame_.Position3, &frame_.Previous};
            const StagePosition um = *presets[request.preset];
            return moveTo({umToMicrosteps(um.X), umToMicrosteps(um.Y), umToMicrosteps(um.Z)});
        }
        case Subcommand::Velocity: {
            // Sent as vorix-run sends it: the window's stored velocity stays, and comes back with the
            // next Halt or run's end.
            frame_.commands().SendVelocity(velocityWord(request.velocity, request.high));
            ScriptReply reply;
            putVelocity(reply.fields, request.velocity, request.high);
            return reply;
        }
        case Subcommand::Status:
            return status();
        case Subcommand::Halt:
            return halt();
        default:
            return {{}, kExitUsage, QStringLiteral("the window does not take this request")};
    }
}

ScriptReply WindowScripts::moveTo(const StagePosition& microsteps)
{
    // Refused here, for the script to read, rather than in a box in the window; the move's own check
    // stays the one that guards the wire.
    if (const std::optional<QString> refusal = frame_.commands().safeTravel().refusal(microsteps)) {
        ScriptReply reply{{}, kExitSafeTravel, *refusal};
        putPosition(reply.fields, positionToUm(frame_.posRead_));
        return reply;
    }
    frame_.MoveAndWait(microsteps.X, microsteps.Y, microsteps.Z);
    ScriptReply reply;
    putPosition(reply.fields, frame_.m_posCurrentUm);
    if (frame_.commands().moveRefused()) {
        reply.exit = kExitSafeTravel;
    } else if (frame_.lastMoveStopped()) {
        reply.exit = kExitInterrupted;
        reply.error = QStringLiteral("stopped");
    }
    return reply;
}

ScriptReply WindowScripts::status()
{
    ReplyPrompter prompter;
    const std::unique_ptr<CaptureHost> host = frame_.captureHost();
    CaptureList capture(*host, prompter);
    capture.captureStatus();
    if (capture.count() == 0)
        return {{},
                kExitSilent,
                prompter.told.isEmpty() ? QStringLiteral("the controller did not send its whole status")
                                        : prompter.told};
    ScriptReply reply;
    putStatus(reply.fields, capture.items().constLast());
    return reply;
}

ScriptReply WindowScripts::halt()
{
    // The executors' Halt, which acts only on a stage it knows to be moving, and puts the stored
    // velocity back.
    HostProgramRunner halting(frame_, frame_.prompter());
    frame_.setBusy(true);
    halting.Halt();
    frame_.ReadPositionAndMark();
    ScriptReply reply;
    putPosition(reply.fields, frame_.m_posCurrentUm);
    return reply;
}

void WindowScripts::abandon()
{
    frame_.RunCommand(res::ID_STOP);
}

void showConnectedScripts(const ScriptServer& server, CMainFrame& frame)
{
    frame.statusPanes()->showScriptConnected(server.clientConnected());
    QObject::connect(&server, &ScriptServer::clientChanged, &frame,
                     [&frame](bool connected) { frame.statusPanes()->showScriptConnected(connected); });
}

}  // namespace vorix::script
