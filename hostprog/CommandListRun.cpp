#include "CommandListRun.h"

#include "HostCommandFile.h"
#include "HostProgramRunner.h"
#include "StageHost.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"

namespace vorix {

CommandListPass runCommandLines(StageHost& host, HostCommandReader& reader,
                                const std::function<bool()>& stopRequested,
                                const std::function<void()>& onPause, Prompter& prompter, QWidget* owner,
                                const std::function<void(int line)>& onLine)
{
    CommandListPass pass;
    // A recovery (the port set up again, perhaps onto another controller) ends the run: motion never
    // resumes by itself on a controller that the user has not seen the run start on.
    const ControllerCommands::RecoveryMark mark = host.commands().recoveryMark();
    auto recovered = [&] { return host.commands().recoveredSince(mark); };
    int number = 0;
    while (!stopRequested() && !host.closePending() && !recovered()) {
        if (onLine)
            onLine(++number);
        const HostLine line = reader.next();
        switch (line.kind) {
            case HostLineKind::Move:
                ++pass.interactiveLines;
                host.MoveAndWait(line.microsteps.X, line.microsteps.Y, line.microsteps.Z);
                // Outside the safe travel (the user has been told): the run ends before this line.
                if (host.commands().moveRefused()) {
                    pass.endedBySafeTravel = true;
                    return pass;
                }
                break;
            case HostLineKind::High:
            case HostLineKind::Low:
                host.commands().SendVelocity(line.velocityWord);
                break;
            case HostLineKind::Pause:
                ++pass.interactiveLines;
                onPause();
                break;
            case HostLineKind::Other:
                break;
        }
        host.refreshBars();
        if (reader.atEnd())
            break;
    }
    if (recovered()) {
        pass.endedByRecovery = true;
        prompter.showMessage(owner, QString::fromLatin1(kRunEndedByRecovery),
                             QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    }
    return pass;
}

bool askContinue(Prompter& prompter, QWidget* owner)
{
    return prompter.showMessage(owner, QString::fromLatin1(kAskContinue), QStringLiteral("Vorix"),
                                PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes;
}

void continueAfterPause(StageHost& host)
{
    host.commands().SendContinue();
    host.setBusy(true);
}

}  // namespace vorix
