#include "StoredProgramRun.h"

#include "UnfinishedSlots.h"
#include "ctrlprog/ProgramTravel.h"
#include "geometry/Units.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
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
    warn(QString::fromLatin1(text));
}

void StoredProgramRun::warn(const QString& text)
{
    m_prompter.showMessage(m_owner, text, QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                           PromptButtons::Ok);
}

bool StoredProgramRun::KeepsToSafeTravel(int slot, ExecutionMode mode)
{
    ControllerCommands& commands = m_host.commands();
    SafeTravelGuard& guard = commands.safeTravel();
    guard.refresh();
    if (!guard.active())
        return true;
    const ProgramTravel travel(guard, slot);
    if (guard.damaged()) {
        warn(travel.damagedFile());
        return false;
    }
    if (m_nProbedSlot != slot) {
        // Chosen in an earlier opening of the window, or its probe was cut short: read the steps now.
        m_steps.clear();
        const std::optional<int> count = ProgramTransfers(commands).ProbeSlot(slot, {}, &m_steps);
        if (count && *count > 0 && static_cast<int>(m_steps.size()) == *count)
            m_nProbedSlot = slot;
    }
    if (m_nProbedSlot != slot) {
        warn(travel.unreadableSteps());
        return false;
    }
    const ControllerCommands::RecoveryMark mark = commands.recoveryMark();
    const StagePosition start = commands.ReadPosition();
    if (commands.recoveredSince(mark)) {
        // A Relative run starts from a position taken on the port before the recovery: not trusted.
        warn(QStringLiteral("The line to the controller was lost while the position was read before the "
                            "run, so program %1 was not started.")
                 .arg(slot));
        return false;
    }
    if (const std::optional<ProgramTravelFinding> leaving =
            travel.firstStepLeaving(m_steps, mode == ExecutionMode::Relative, start)) {
        warn(leaving->text);
        return false;
    }
    return true;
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
    if (refuseUnfinished(slot))
        return;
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

bool StoredProgramRun::refuseUnfinished(int slot)
{
    if (!UnfinishedSlots::contains(slot))
        return false;
    m_prompter.showMessage(m_owner, QString::fromLatin1(kSlotUnfinished).arg(slot),
                           QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    m_host.setSelectedProgram(-1);
    return true;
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
    m_bRefusedBySafeTravel = false;
    m_outcome = RunOutcome::None;
    const int slot = m_host.selectedProgram();
    // A slot whose download did not complete is refused below without being probed again.
    if (slot != -1 && !UnfinishedSlots::contains(slot) && !KeepsToSafeTravel(slot, mode)) {
        // Nothing was sent for the run; the selection stays for a run once the box allows it.
        m_bRefusedBySafeTravel = true;
        return;
    }
    if (slot == -1) {
        warn(kNoProgramSelected);
    } else if (refuseUnfinished(slot)) {
        // A download to it was cut off since it was chosen.
    } else {
        m_bExecuting = true;
        m_bIdle = false;
        m_bHalted = false;
        ControllerCommands& commands = m_host.commands();
        ControllerLink& link = commands.link();
        const ControllerCommands::RecoveryMark mark = commands.recoveryMark();
        setMode(mode);
        m_bModeUnanswered = commands.recoveredSince(mark);
        if (m_bModeUnanswered) {
            // Without the controller's answer its mode is unknown, and a relative program run in
            // absolute mode (or the other way round) drives the stage somewhere else entirely.
            m_bExecuting = false;
            warn(kProgramNotStarted);
        } else {
            if (m_nProbedSlot != slot)
                m_steps.clear();  // chosen in an earlier opening of the window: the steps are unknown
            // A recovery ends the wait as the end byte does: the run is not followed onto the
            // reopened port, where the controller has been told to stop, and nothing is resumed.
            bool ended = false;
            if (commands.Check(link.WriteBytes(protocol::executeProgram(slot))))
                ended = m_host.WaitForProgramEnd(
                    [this, &commands, mark] { return m_bExecuting && !commands.recoveredSince(mark); });
            m_bExecuting = false;
            // A recovery that Halt's own exchanges met ends nothing the user had not ended already.
            const bool cutShort = commands.recoveredSince(mark) && !m_bHalted;
            note({});
            link.purgeAll();
            commands.RefreshControllerDisplay();
            link.purgeAll();
            link.pause(kSettleMs);
            m_host.ReadPositionAndMark();
            m_host.setSelectedProgram(-1);
            if (cutShort || (commands.recoveredSince(mark) && !m_bHalted)) {
                m_outcome = RunOutcome::CutShort;
                tellCutShort(slot);
            } else {
                m_outcome = ended || !m_bHalted ? RunOutcome::Ended : RunOutcome::Halted;
            }
        }
    }
    m_bExecuting = false;
    m_bIdle = true;
    m_host.SendStoredVelocity();
}

void StoredProgramRun::tellCutShort(int slot)
{
    const UmPosition um = positionToUm(m_host.lastPosition());
    m_prompter.showMessage(m_owner, QString::fromUtf8(kRunCutShort).arg(slot).arg(um.X).arg(um.Y).arg(um.Z),
                           QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
}

void StoredProgramRun::note(const QString& text)
{
    if (m_noteListener)
        m_noteListener(text);
}

const std::vector<ProgramStep>& StoredProgramRun::selectedSteps() const
{
    static const std::vector<ProgramStep> unknown;
    return m_nProbedSlot == m_host.selectedProgram() ? m_steps : unknown;
}

void StoredProgramRun::Continue()
{
    // Once the window is to close, the close wins: the program is not resumed on the way out.
    if (!m_bExecuting || m_host.closePending())
        return;
    const PromptAnswer answer = m_prompter.showMessage(m_owner, QString::fromLatin1(kContinueWarning),
                                                       QString::fromLatin1(kWarningCaption),
                                                       PromptIcon::Warning, PromptButtons::YesNo);
    // The run may have ended while the question was open (its end byte has then been taken), or a
    // close may have come meanwhile.
    ControllerCommands& commands = m_host.commands();
    ControllerLink& link = commands.link();
    if (answer != PromptAnswer::Yes || !m_bExecuting || m_host.closePending() || !link.completionPending())
        return;
    // 'e', the settling pause and a full purge: the CR a controller may answer 'e' with goes with the
    // purge and is never taken for the end byte. A program that has (almost) nothing left to do after
    // its pause sends its end byte within the settling pause too, and the purge takes that as well.
    // The controller answers one 'e' once at most, so two CRs among the dropped bytes hold its end
    // byte: the run has ended. One CR is either, and the run cannot tell which: it waits on, with
    // Halt live, and says so. None: the end byte is still to come. Whether the controller held at a
    // pause or was still on its way (it takes no notice of 'e' then) changes none of this.
    if (!commands.Check(link.WriteBytes(protocol::continueCommand()))) {
        m_host.wakeWait();
        return;
    }
    link.pause(kSettleMs);
    const qsizetype crs = link.purgeAll().count(char(protocol::kCR));
    if (crs >= 2)
        m_bExecuting = false;
    else if (crs == 1)
        note(QString::fromLatin1(kRunMayHaveEnded));
    // The purge abandoned the run's read; the woken wait starts it again.
    m_host.wakeWait();
}

void StoredProgramRun::Halt()
{
    const bool running = !m_bIdle;
    if (m_bExecuting)
        m_bHalted = true;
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
    // A controller that did not answer the run's mode command a moment ago is not asked again on the
    // way out: the user was asked about that fault once, and told the program did not start.
    if (!m_bModeUnanswered)
        setMode(ExecutionMode::Absolute);
    m_bModeUnanswered = false;
    return true;
}

}  // namespace vorix
