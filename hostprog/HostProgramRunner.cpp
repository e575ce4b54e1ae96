#include "HostProgramRunner.h"

#include "CommandListRun.h"
#include "HostCommandFile.h"
#include "StageHost.h"
#include "link/ControllerCommands.h"
#include "link/Protocol.h"
#include "prompt/Prompter.h"

#include <algorithm>
#include <climits>

namespace vorix {

HostProgramRunner::HostProgramRunner(StageHost& host, Prompter& prompter) : host_(host), prompter_(prompter)
{
}

void HostProgramRunner::warn(const char* text)
{
    prompter_.showMessage(owner_, QString::fromLatin1(text), QString::fromLatin1(kWarningCaption),
                          PromptIcon::Warning, PromptButtons::Ok);
}

void HostProgramRunner::SelectFile()
{
    const QString chosen =
        prompter_.askOpenFileName(owner_, QString::fromLatin1(kCommandListFilter), m_strFile);
    if (!chosen.isEmpty())
        m_strFile = chosen;
    if (m_strFile.isEmpty())
        return;
    // A file that cannot be read leaves the Steps field, the selection and the halted state as they
    // were.
    const qsizetype lines = countHostLines(m_strFile);
    if (lines < 0) {
        warn(kCannotLoadFile);
        return;
    }
    m_nSteps = static_cast<int>(std::min<qsizetype>(lines, INT_MAX));
    m_bFileSelected = true;
    m_bHalted = false;
}

HostProgramRunner::PassResult HostProgramRunner::ExecuteOnce()
{
    // A press during a run's move is refused inside runOnce and leaves the run's own count alone.
    if (m_bIdle) {
        pass_ = 0;
        runClock_.start();
    }
    int interactive = 0;
    return runOnce(&interactive);
}

void HostProgramRunner::report(const RunProgress& progress)
{
    host_.runProgress(progress);
    if (listener_)
        listener_(progress);
}

HostProgramRunner::PassResult HostProgramRunner::runOnce(int* interactiveLines)
{
    *interactiveLines = 0;
    // A start pressed during a run's move is refused before anything else is looked at: the run on
    // the stack owns the end step, and the file may no longer be readable.
    if (refuseDuringRun())
        return PassResult::Refused;
    if (!m_bFileSelected) {
        warn(kNoProgramSelected);
        endStep();
        return PassResult::NotRun;
    }
    HostCommandReader reader;
    if (!reader.open(m_strFile)) {
        warn(kCannotLoadFile);
        endStep();
        return PassResult::NotRun;
    }
    if (m_bHalted)
        askSameFile();
    if (reader.isEmpty()) {
        endStep();
        return PassResult::NotRun;
    }
    if (!m_bHalted) {
        m_bIdle = false;
        // The time left is that of this pass: a loop runs until it is halted.
        RunEstimate estimate;
        estimate.start(m_strFile, host_.lastPosition(), host_.storedVelocityWord());
        const CommandListPass pass = runCommandLines(
            host_, reader, [this] { return m_bHalted; }, [this] { onPause(); }, prompter_, owner_,
            [&](int line) {
                report({line, m_nSteps, pass_, runClock_.elapsed(), estimate.leftAtLine(line)});
            });
        report({});
        *interactiveLines = pass.interactiveLines;
        // A run cut off by a new connection ends as a halted one: a Loop stops, and a later start asks
        // before the file runs again from its first line.
        if (pass.endedByRecovery || pass.endedBySafeTravel)
            m_bHalted = true;
    }
    endStep();
    return PassResult::Ran;
}

bool HostProgramRunner::refuseDuringRun()
{
    if (m_bIdle)
        return false;
    warn(kRunInProgress);
    return true;
}

void HostProgramRunner::askSameFile()
{
    m_bHalted =
        prompter_.showMessage(owner_, QString::fromLatin1(kAskSameFile), QString::fromLatin1(kWarningCaption),
                              PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes;
}

void HostProgramRunner::onPause()
{
    if (askContinue(prompter_, owner_)) {
        continueAfterPause(host_);
    } else {
        host_.setBusy(true);
        Halt();
    }
}

void HostProgramRunner::endStep()
{
    m_bIdle = true;
    host_.SendStoredVelocity();
}

void HostProgramRunner::Loop()
{
    if (!m_bFileSelected) {
        warn(kNoProgramSelected);
        return;
    }
    if (refuseDuringRun())
        return;
    if (m_bHalted) {
        askSameFile();
        if (m_bHalted)
            return;
    }
    runClock_.start();
    for (int pass = 1;; ++pass) {
        pass_ = pass;
        int interactive = 0;
        const PassResult result = runOnce(&interactive);
        // A pass that could not start would fail the same way on every pass, and one without a Move
        // or a Pause never lets the user reach Halt: either ends the loop.
        if (m_bHalted || host_.closePending() || result != PassResult::Ran)
            return;
        if (interactive == 0) {
            warn(kLoopNeedsStops);
            return;
        }
    }
}

void HostProgramRunner::Halt()
{
    if (!host_.isBusy())
        return;
    // With no run on the stack (the busy flag was left set by a last Pause answered Yes), no end step
    // follows to put the stored velocity back: Halt sends it itself, or later moves would crawl. An
    // owner that is ending (vorix-run interrupted during a move) sends it as its own last step.
    const bool endStepFollows = !m_bIdle || host_.closePending();
    ControllerCommands& commands = host_.commands();
    commands.SendVelocity(1);
    // Only what came in is dropped: the continue command may not have left the port yet, and purging
    // the output as well would take it off the line before the controller saw it.
    if (commands.Check(commands.link().WriteBytes(protocol::continueCommand())))
        commands.link().purgeReceive();
    m_bHalted = true;
    host_.setBusy(false);
    commands.SendInterrupt();
    host_.setBusy(false);
    m_bIdle = true;
    if (!endStepFollows)
        host_.SendStoredVelocity();
    host_.refreshBars();
}

bool HostProgramRunner::mayExit()
{
    if (!m_bIdle)
        warn(kCannotExitRun);
    return m_bIdle;
}

}  // namespace vorix
