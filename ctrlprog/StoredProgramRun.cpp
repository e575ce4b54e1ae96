#include "StoredProgramRun.h"

#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "link/Units.h"
#include "prompt/Prompter.h"

#include <algorithm>
#include <cstdlib>

namespace vorix {

StoredProgramRun::StoredProgramRun(StageHost& host, Prompter& prompter, QWidget* owner)
    : m_host(host), m_prompter(prompter), m_owner(owner)
{
}

void StoredProgramRun::warn(const char* text)
{
    m_prompter.showMessage(m_owner, QString::fromLatin1(text), QString::fromLatin1(kWarningCaption),
                           PromptIcon::Warning, PromptButtons::Ok);
}

bool StoredProgramRun::MaySelect()
{
    if (m_bIdle)
        return true;
    warn(kSelectDuringRun);
    return false;
}

void StoredProgramRun::ProbeSelection(const ProgramTransfers::Progress& progress)
{
    const int slot = m_host.selectedProgram();
    if (slot < 0)
        return;
    m_nProbedSlot = -1;
    m_steps.clear();
    const std::optional<int> count = ProgramTransfers(m_host.commands()).ProbeSlot(slot, progress, &m_steps);
    if (!count) {
        // The link's recovery has told the user; what the slot holds is unknown.
        m_host.setSelectedProgram(-1);
        return;
    }
    if (*count <= 0) {
        warn(kEmptyProgram);
        m_host.setSelectedProgram(-1);
        return;
    }
    if (static_cast<int>(m_steps.size()) == *count)
        m_nProbedSlot = slot;
}

void StoredProgramRun::setMode(ExecutionMode mode)
{
    ControllerCommands& commands = m_host.commands();
    const QByteArray command =
        mode == ExecutionMode::Absolute ? protocol::absoluteMode() : protocol::relativeMode();
    if (commands.SendAndReadAnswer(command))
        commands.link().purgeAll();
}

void StoredProgramRun::Execute(ExecutionMode mode)
{
    // A second press while a run (or its closing) is under way would start a run inside the run.
    if (!m_bIdle)
        return;
    const int slot = m_host.selectedProgram();
    if (slot == -1) {
        warn(kNoProgramSelected);
    } else {
        m_bExecuting = true;
        m_bIdle = false;
        ControllerCommands& commands = m_host.commands();
        ControllerLink& link = commands.link();
        const ControllerCommands::RecoveryMark mark = commands.recoveryMark();
        setMode(mode);
        if (commands.recoveredSince(mark)) {
            // Without the controller's answer its mode is unknown, and a relative program run in
            // absolute mode (or the other way round) drives the stage somewhere else entirely.
            m_bExecuting = false;
            warn(kProgramNotStarted);
        } else {
            m_mode = mode;
            m_nPausesContinued = 0;
            if (m_nProbedSlot != slot)
                m_steps.clear();  // chosen in an earlier opening of the window: the steps are unknown
            // A recovery ends the wait as the end byte does: the run is not followed onto the
            // reopened port, and nothing there is resumed.
            if (commands.Check(link.WriteBytes(protocol::executeProgram(slot))))
                m_host.WaitForProgramEnd(
                    [this, &commands, mark] { return m_bExecuting && !commands.recoveredSince(mark); });
            m_bExecuting = false;
            link.purgeAll();
            commands.RefreshControllerDisplay();
            link.purgeAll();
            link.pause(kSettleMs);
            m_host.ReadPositionAndMark();
            m_host.setSelectedProgram(-1);
        }
    }
    m_bExecuting = false;
    m_bIdle = true;
    m_host.SendStoredVelocity();
}

const std::vector<ProgramStep>& StoredProgramRun::selectedSteps() const
{
    static const std::vector<ProgramStep> unknown;
    return m_nProbedSlot == m_host.selectedProgram() ? m_steps : unknown;
}

void StoredProgramRun::Continue()
{
    if (!m_bExecuting)
        return;
    const PromptAnswer answer = m_prompter.showMessage(m_owner, QString::fromLatin1(kContinueWarning),
                                                       QString::fromLatin1(kWarningCaption),
                                                       PromptIcon::Warning, PromptButtons::YesNo);
    // The run may have ended while the question was open: its end byte has then been taken.
    if (answer != PromptAnswer::Yes || !m_bExecuting || !m_host.commands().link().completionPending())
        return;
    // 'e', the settling pause and a full purge: a CR the controller answers to 'e' goes with the purge
    // and is never taken for the end byte. The purge abandons the run's read; the woken wait starts it
    // again. A program that has nothing left to do after this pause sends its end byte within the
    // settling pause, and the purge takes that too: its steps say so, and the wait ends here.
    ControllerCommands& commands = m_host.commands();
    commands.SendContinue();
    ++m_nPausesContinued;
    // When the steps after this pause are known and short, the end byte may come inside the settling
    // pause and go with its purge. Such a rest is waited out (twice its time at the steps' velocities,
    // and a margin), purged again, and the run has ended. A longer rest ends the wait with its end
    // byte, which comes long after the purge even from a controller faster than the steps say.
    if (const std::optional<double> restMs = timeAfterPause(m_nPausesContinued, m_mode);
        restMs && *restMs < kLongRestMs) {
        if (*restMs > 0 && m_bExecuting) {
            commands.link().pause(static_cast<int>(2 * *restMs) + kRestMarginMs);
            commands.link().purgeAll();
        }
        m_bExecuting = false;
    }
    m_host.wakeWait();
}

std::optional<double> StoredProgramRun::timeAfterPause(int pause, ExecutionMode mode) const
{
    if (m_steps.empty())
        return std::nullopt;
    // A pause step has the velocity 0, whatever its coordinates (the upload writes it as a Pause line).
    auto isPause = [](const ProgramStep& step) { return step.velocityWord == 0; };
    size_t at = 0;
    std::optional<StagePosition> standing;  // where the stage stands at the pause, in absolute mode
    for (int seen = 0; at < m_steps.size(); ++at) {
        const ProgramStep& step = m_steps[at];
        if (isPause(step) && ++seen == pause)
            break;
        if (!isPause(step))
            standing = StagePosition{step.X, step.Y, step.Z};
    }
    if (at == m_steps.size())
        return std::nullopt;  // fewer pauses than Continues: 'e' met the program on its way
    double ms = 0;
    for (++at; at < m_steps.size(); ++at) {
        const ProgramStep& step = m_steps[at];
        if (isPause(step))
            return std::nullopt;  // the program holds there, and its end byte comes after a later Continue
        const StagePosition target{step.X, step.Y, step.Z};
        StagePosition from{};
        if (mode == ExecutionMode::Absolute) {
            if (!standing)
                return std::nullopt;  // where the first move starts from is not known here
            from = *standing;
            standing = target;
        }
        const int64_t microsteps =
            std::max({std::llabs(int64_t{target.X} - from.X), std::llabs(int64_t{target.Y} - from.Y),
                      std::llabs(int64_t{target.Z} - from.Z)});
        // The step's velocity in um/s is the word's low 15 bits (its top bit is the resolution).
        const int velocity = std::max(1, static_cast<int>(step.velocityWord & 0x7FFF));
        ms += 1000.0 * static_cast<double>(microsteps) / kMicrostepsPerUm / velocity;
    }
    return ms;
}

void StoredProgramRun::Halt()
{
    const bool running = !m_bIdle;
    m_bExecuting = false;
    // A failure in the sequence is recovered by the command that meets it; the sequence then starts
    // again from its slow velocity on the reopened port, so its 'e' never resumes a held program at
    // full speed. A second failure gives up: the user has been told twice.
    if (!HaltSequence())
        HaltSequence();
    m_host.wakeWait();
    // A run sends the stored velocity when it closes; outside one, Halt restores it itself.
    if (!running)
        m_host.SendStoredVelocity();
}

bool StoredProgramRun::HaltSequence()
{
    ControllerCommands& commands = m_host.commands();
    ControllerLink& link = commands.link();
    if (!commands.SendVelocity(1))
        return false;
    // No purge straight after this 'e': it could drop the command before it has left the port. What
    // the controller answers is cleared by the purge after the interrupt, before anything reads.
    if (!commands.Check(link.WriteBytes(protocol::continueCommand())) ||
        !commands.Check(link.WriteBytes(protocol::interrupt())))
        return false;
    link.pause(kSettleMs);
    link.purgeAll();
    // The last 'e' is answered with the CR read below, so no purge follows it: one could throw away an
    // answer that came in at once, and the read would wait for a CR that is gone. The purge after the
    // interrupt has cleared what came before.
    return commands.Check(link.WriteBytes(protocol::continueCommand())) && commands.Check(link.ReadUntilCR());
}

bool StoredProgramRun::MayExit()
{
    if (!m_bIdle) {
        warn(kExitDuringRun);
        return false;
    }
    setMode(ExecutionMode::Absolute);
    return true;
}

}  // namespace vorix
