#include "PathRunner.h"

#include "CommandListRun.h"
#include "HostCommandFile.h"
#include "StageHost.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"

namespace vorix {

void PathRunner::run(const QString& file, QWidget* owner)
{
    if (file.isEmpty()) {
        prompter_.showMessage(owner, QString::fromLatin1(kDefinePathFirst),
                              QString::fromLatin1(kWarningCaption), PromptIcon::None, PromptButtons::Ok);
        return;
    }
    HostCommandReader reader;
    if (!reader.open(file)) {
        prompter_.showMessage(owner, QString::fromLatin1(kCannotLoadFile),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    if (reader.isEmpty())
        return;
    bool stop = false;
    runCommandLines(
        host_, reader, [&stop] { return stop; },
        [&] {
            if (askContinue(prompter_, owner)) {
                continueAfterPause(host_);
            } else {
                host_.setBusy(false);
                stop = true;
            }
        },
        prompter_, owner);
}

}  // namespace vorix
