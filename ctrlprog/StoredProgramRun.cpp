#include "StoredProgramRun.h"

#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"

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
    const std::optional<int> count = ProgramTransfers(m_host.commands()).ProbeSlot(slot, progress);
    if (!count) {
        // The link's recovery has told the user; what the slot holds is unknown.
        m_host.setSelectedProgram(-1);
        return;
    }
    if (*count <= 0) {
        warn(kEmptyProgram);
        m_host.setSelectedProgram(-1);
    }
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
        setMode(mode);
        if (commands.Check(link.WriteBytes(protocol::executeProgram(slot))))
            m_host.WaitForProgramEnd([this] { return m_bExecuting; });
        m_bExecuting = false;
        link.purgeAll();
        commands.RefreshControllerDisplay();
        link.purgeAll();
        link.pause(kSettleMs);
        m_host.ReadPositionAndMark();
        m_host.setSelectedProgram(-1);
    }
    m_bExecuting = false;
    m_bIdle = true;
    m_host.SendStoredVelocity();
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
    // 'e' with its settling pause, but no purge: a program whose last steps take less than the pause
    // sends its end byte meanwhile, and a purge would throw it away and leave the run waiting for a byte
    // that never comes. The run's read stays pending; the woken wait starts it again if the link was
    // reopened meanwhile.
    ControllerCommands& commands = m_host.commands();
    if (commands.Check(commands.link().WriteBytes(protocol::continueCommand())))
        commands.link().pause(kSettleMs);
    m_host.wakeWait();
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
