/*
 * Runs a path file through runCommandLines, but only once a name is given, the file opens and it
 * has lines; a missing name or an unreadable file shows one message, and an empty file returns
 * without one. A local stop flag is the halt check: a Pause answered No clears the busy flag and
 * sets it. Before each line the host hears the line number, the clamped line count, pass 0, the
 * time taken and the estimated time left.
 */
#include "PathRunner.h"

#include "CommandListRun.h"
#include "HostCommandFile.h"
#include "RunProgress.h"
#include "StageHost.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>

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
    // countHostLines can give a negative count, which SelectFile treats as unreadable. The clamp
    // turns it into 0, and the progress text still reads sensibly because it shows the line number
    // as the total.
    const int lines = static_cast<int>(std::clamp<qsizetype>(countHostLines(file), 0, INT_MAX));
    QElapsedTimer clock;
    clock.start();
    // From the stored velocity: the controller may still hold an earlier path's last speed line, which
    // only the path's own speed lines would tell.
    RunEstimate estimate;
    estimate.start(file, host_.lastPosition(), host_.storedVelocityWord());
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
        prompter_, owner,
        [&](int line) {
            host_.runProgress({line, lines, 0, clock.elapsed(), estimate.leftAtLine(line)});
        });
    host_.runProgress({});
}

}  // namespace vorix
