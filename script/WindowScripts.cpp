#include "WindowScripts.h"

#include "ctrlprog/StoredProgramRun.h"
#include "ctrlprog/TransferTexts.h"
#include "ctrlprog/UnfinishedSlots.h"
#include "ctrlprog/dialogs/CTransferProgress.h"
#include "hostprog/CaptureHost.h"
#include "hostprog/CaptureList.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/HostProgramRunner.h"
#include "prompt/Prompter.h"
#include "request/ExitStatus.h"
#include "request/FileNames.h"
#include "request/JsonReplies.h"
#include "request/ProgramFiles.h"
#include "request/RequestTexts.h"
#include "res/Resources.h"
#include "stage/CMainFrame.h"
#include "stage/CStageStatusBar.h"

#include <sys/stat.h>
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <cerrno>

namespace vorix::script {

namespace {

using namespace cli;

// What an exchange would have told the user in a box: kept for the script's reply instead, so that
// nothing a script asked for stands in the window waiting for a click.
// A question (a run's Pause line) is answered as vorix-run answers it with nobody at a terminal: No,
// unless the request said --on-pause continue.
// What the window told during a script's request: the text for the reply, and whether it was a warning.
void hear(QStringList& told, bool& warned, const QString& text, PromptIcon icon)
{
    told << text.simplified();
    warned = warned || icon == PromptIcon::Warning || icon == PromptIcon::Error;
}

class ReplyPrompter final : public Prompter {
public:
    ReplyPrompter(QStringList& told, bool& warned, OnPause onPause = OnPause::Ask)
        : told_(told), warned_(warned), onPause_(onPause)
    {
    }

    PromptAnswer showMessage(QWidget*, const QString& text, const QString&, PromptIcon icon,
                             PromptButtons buttons) override
    {
        if (buttons == PromptButtons::YesNo)
            return onPause_ == OnPause::Continue ? PromptAnswer::Yes : PromptAnswer::No;
        if (told.isEmpty())
            told = text.simplified();
        hear(told_, warned_, text, icon);
        return PromptAnswer::Ok;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }

    QString told;  // the first text

private:
    QStringList& told_;
    bool& warned_;
    OnPause onPause_;
};

// Why the window does not open `path`, a file a script named, or empty. Only a regular file is opened by
// its name, and only one whose name means the same in the script's process: standard input, a pipe or
// a device would be the window's own, or block its one thread (a named pipe already in its opening),
// and /dev/stdin or /proc/self/... would lead to the window's own files. Nothing is opened to find out.
QString notARegularFile(const QString& path)
{
    if (cli::namesSharedRegularFile(path))
        return {};
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
        return {};  // a missing file is told as such where it is opened
    return QStringLiteral(
               "%1 is not a regular file that the window can open by its name (a name under /dev or /proc "
               "means another file in the window): send its contents in a regular file (vorix-run makes such "
               "a copy itself)")
        .arg(path);
}

// The controls of the window locked for work that is not a move (a stored program's run), with Stop
// and Escape at hand, as during a move; unlocked again at the end.
class LockedForWork {
public:
    explicit LockedForWork(CMainFrame& frame) : frame_(frame) { frame_.lockForWork(true); }
    ~LockedForWork() { frame_.lockForWork(false); }
    LockedForWork(const LockedForWork&) = delete;
    LockedForWork& operator=(const LockedForWork&) = delete;

private:
    CMainFrame& frame_;
};

// Sets what Stop does to the work under way for the life of the scope.
class HaltHook {
public:
    HaltHook(std::function<void()>& hook, std::function<void()> action) : hook_(hook)
    {
        hook_ = std::move(action);
    }
    ~HaltHook() { hook_ = {}; }
    HaltHook(const HaltHook&) = delete;
    HaltHook& operator=(const HaltHook&) = delete;

private:
    std::function<void()>& hook_;
};

// What a script is told when a close of the window ended its move, run or program.
const QString kWindowClosed = QStringLiteral("the window was closed");
// What a step along the pipette or a route is told when the window has no pipette set.
const QString kNoPipette = QStringLiteral("no pipette is set in the window (Setup > Pipette)");

}  // namespace

WindowScripts::WindowScripts(CMainFrame& frame) : frame_(frame)
{
    // The window's Stop and Escape stop the move; a script's run or program ends there too.
    if (QAction* stop = frame_.action(res::ID_STOP))
        QObject::connect(stop, &QAction::triggered, &frame_, [this] {
            if (haltRun_)
                haltRun_();
        });
}

QString WindowScripts::busyReason() const
{
    if (frame_.commands().recovering())
        return QStringLiteral(
            "the window is busy: the controller could not be reached, and the window is asking its user "
            "what to do; the stage's stop waits on that person");
    if (frame_.workUnderWay() || !frame_.idle())
        return QStringLiteral("the window is busy: a move, a run or a dialog is under way there");
    return {};
}

ScriptReply WindowScripts::execute(const cli::CommandLine& request)
{
    // Every text the window tells its user meanwhile (a recovery's, a runner's) goes into the reply too.
    told_.clear();
    warned_ = false;
    frame_.promptRelay().setListener(
        [this](const QString& text, PromptIcon icon, PromptButtons buttons, PromptAnswer) {
            if (buttons != PromptButtons::Ok)
                return;  // a question: what follows from its answer is told
            hear(told_, warned_, text, icon);
        });
    const ControllerCommands::RecoveryMark mark = frame_.commands().recoveryMark();
    ScriptReply reply = carryOut(request);
    frame_.promptRelay().setListener({});
    if (!told_.isEmpty())
        reply.fields[QStringLiteral("told")] = QJsonArray::fromStringList(told_);
    // A request that a recovery cut short (a move, a line, a run, a stored program) ends with the
    // status of the fault, whichever request it cut: the line gone (6) or a controller that stopped
    // answering (5). A run that a recovery ended halted for that reason, not at a Pause line; a stop the
    // recovery made is not the user's Stop. A close of the window keeps its own answer.
    const bool recovered = frame_.commands().recoveredSince(mark);
    const bool cutByRecovery =
        recovered && reply.error != kWindowClosed &&
        (reply.exit == kExitOk || reply.exit == kExitHalted || reply.exit == kExitInterrupted ||
         reply.exit == kExitLineGone || reply.exit == kExitSilent);
    if (reply.exit == kExitOk || cutByRecovery) {
        reply.exit = kExitOk;
        reply.error.clear();
        // Never a success for work the window said was not done.
        if (recovered) {
            const bool gone = frame_.commands().lastRecoveryCause() == IoStatus::LineGone;
            reply.exit = gone ? kExitLineGone : kExitSilent;
            reply.error = gone ? QStringLiteral(
                                     "the line to the controller was lost during the request, "
                                     "which was cut short")
                               : QStringLiteral("the controller stopped answering during the request");
        } else if (warned_) {
            reply.exit = kExitFailure;
        }
        if (reply.exit != kExitOk && !told_.isEmpty()) {
            QStringList texts = reply.error.isEmpty() ? QStringList() : QStringList{reply.error};
            texts << told_;
            reply.error = texts.join(QLatin1Char(' '));
        }
    }
    return reply;
}

ScriptReply WindowScripts::carryOut(const cli::CommandLine& request)
{
    // A close of the window waits for the request, as it waits for the window's own commands; a run
    // sees it and ends at its next line.
    const CMainFrame::WorkScope work(frame_);
    switch (request.command) {
        case Subcommand::Position: {
            frame_.ReadPositionAndMark();
            ScriptReply reply;
            putPosition(reply.fields, frame_.stage().lastReadUm());
            return reply;
        }
        case Subcommand::Move:
            return moveTo(positionToMicrosteps(request.targetUm));
        case Subcommand::Step:
            if (stepsAlongPipette(request)) {
                // The pipette file as it is now, as the window's own Advance reads it.
                frame_.refreshPipette();
                if (!frame_.pipette())
                    return {{}, kExitFile, noPipette()};
            }
            // From where the stage is now, not from the last position the window read.
            frame_.ReadPosition();
            if (stepsAlongPipette(request))
                return runLegs(frame_.planPipetteStep(pipetteStepUm(request)));
            return moveTo(stepTarget(frame_.stage().position(), request.stepWay, request.stepUm));
        case Subcommand::Goto: {
            UmPosition targetUm = frame_.stage().preset(Preset(request.preset));
            if (!request.positionName.isEmpty()) {
                const std::optional<BookEntry> entry =
                    frame_.stage().book().book().find(request.positionName);
                if (!entry)
                    return {{}, kExitUsage, noBookPositionText(request.positionName)};
                targetUm = entry->um;
            }
            const StagePosition target = positionToMicrosteps(targetUm);
            // The pipette file as it is now, as the window's own Go To reads it.
            if (request.route != RouteChoice::SingleMove)
                frame_.refreshPipette();
            const GotoWay way = decideGotoWay(request.route, frame_.pipette(), frame_.pipetteProblem());
            switch (way.way) {
                case GotoWay::Way::Unknown:
                    return {{}, kExitFile, pipetteUnknownRouteText(pipetteFilePath(), way.problem)};
                case GotoWay::Way::NoPipette:
                    return {{}, kExitFile, noPipette()};
                case GotoWay::Way::Route:
                    return runLegs(planRoute(frame_.stage().readPosition(), target, *way.pipette));
                case GotoWay::Way::SingleMove:
                    break;
            }
            return moveTo(target);
        }
        case Subcommand::Velocity: {
            // Sent as vorix-run sends it: the window's stored velocity stays, and comes back with the
            // next Halt or run's end.
            frame_.commands().SendVelocity(velocityWord(request.velocity, request.high));
            ScriptReply reply;
            putVelocity(reply.fields, request.velocity, request.high);
            return reply;
        }
        case Subcommand::Mark: {
            const MarkOutcome outcome = frame_.stage().markHere(request.positionName, request.note);
            frame_.UpdateMarker();
            if (!outcome.entry)
                return {{}, outcome.nameRefused ? kExitUsage : kExitFile, outcome.refusal};
            ScriptReply reply;
            putMarked(reply.fields, *outcome.entry);
            return reply;
        }
        case Subcommand::Status:
            return status();
        case Subcommand::Halt:
            return halt();
        case Subcommand::Run:
            return run(request);
        case Subcommand::Execute:
            return executeProgram(request);
        case Subcommand::Download:
        case Subcommand::Upload:
            return transfer(request);
        default:
            return {{}, kExitUsage, QStringLiteral("the window does not take this request")};
    }
}

ScriptReply WindowScripts::moveTo(const StagePosition& microsteps)
{
    // The window's move, telling nobody in the window: a refusal is for the script to read.
    const MoveOutcome outcome = frame_.moveAndWait(microsteps);
    ScriptReply reply;
    putPosition(reply.fields, outcome.atUm);
    if (outcome.refused()) {
        reply.exit = kExitSafeTravel;
        reply.error = outcome.refusal;
    } else if (outcome.ending == MoveOutcome::Ending::CutShort) {
        // Cut short by a lost line: its user hears where the stage stopped, as for a move of the window's
        // own (and the request ends with the fault's status).
        frame_.tellMoveOutcome(outcome);
    } else if (outcome.stopped()) {
        reply.exit = kExitInterrupted;
        reply.error = frame_.closePending() ? kWindowClosed : QStringLiteral("stopped");
    }
    frame_.passOnHeldQuit();
    return reply;
}

QString WindowScripts::noPipette() const
{
    if (!frame_.pipetteProblem().isEmpty())
        return pipetteDamagedText(pipetteFilePath(), frame_.pipetteProblem());
    return kNoPipette;
}

ScriptReply WindowScripts::runLegs(const PipettePlan& plan)
{
    const PlanRunResult result = frame_.runPipettePlan(plan);
    // Refused whole, for the script to read, as a single move is; nothing has moved.
    if (!result.refusal.isEmpty()) {
        ScriptReply reply{{}, kExitSafeTravel, result.refusal};
        putPosition(reply.fields, frame_.stage().lastReadUm());
        return reply;
    }
    // Stopped in the window: its user hears where the stage stopped, as for a line of the window's own.
    frame_.tellPlanOutcome(plan, result);
    ScriptReply reply;
    putPosition(reply.fields, frame_.stage().lastReadUm());
    if (result.refused) {
        reply.exit = kExitSafeTravel;
    } else if (result.stopped) {
        reply.exit = kExitInterrupted;
        reply.error = frame_.closePending() ? kWindowClosed : QStringLiteral("stopped");
    }
    return reply;
}

ScriptReply WindowScripts::status()
{
    ReplyPrompter prompter(told_, warned_);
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
    putPosition(reply.fields, frame_.stage().lastReadUm());
    return reply;
}

ScriptReply WindowScripts::run(const cli::CommandLine& request)
{
    if (const QString refused = notARegularFile(request.file); !refused.isEmpty())
        return {{}, kExitFile, refused};
    ReplyPrompter prompter(told_, warned_, request.onPause);
    HostProgramRunner runner(frame_, prompter);
    runner.m_strFile = request.file;
    runner.SelectFile();
    if (!runner.m_bFileSelected)
        return {{}, kExitFile, QStringLiteral("cannot read %1").arg(request.file)};
    // A list that leaves the safe travel anywhere is refused before anything moves: the move's own
    // refusal would stand in the window as a box, with the script waiting for somebody to click it.
    if (const std::optional<QString> outside =
            safeTravelRefusalOfList(request.file, frame_.commands().safeTravel())) {
        ScriptReply reply{{}, kExitSafeTravel, QStringLiteral("%1: %2").arg(request.file, *outside)};
        putPosition(reply.fields, frame_.stage().lastReadUm());
        return reply;
    }
    // The lines and passes that ran to their end, as vorix-run counts them: a line cut short by Stop,
    // by a close of the window or by a Pause answered No is not counted, nor is its pass.
    bool stopped = false;
    int lines = 0;
    int passes = 0;
    bool lineUnderWay = false;
    const ControllerCommands::RecoveryMark mark = frame_.commands().recoveryMark();
    const auto ended = [&] {
        return stopped || runner.m_bHalted || frame_.closePending() || frame_.commands().recoveredSince(mark);
    };
    runner.setProgressListener([&](const RunProgress& progress) {
        if (lineUnderWay && (progress.line > 0 || !ended()))
            ++lines;
        lineUnderWay = progress.line > 0;
        if (progress.line == 0 && !ended())
            ++passes;
    });
    const HaltHook hook(haltRun_, [&] {
        stopped = true;
        runner.m_bHalted = true;
    });
    // The plan shows the list while it runs, as for a path.
    frame_.showRunList(commandListFilePath(request.file));
    if (request.loop == 0) {
        runner.Loop();
    } else {
        for (int pass = 0; pass < request.loop; ++pass)
            if (runner.ExecuteOnce() != HostProgramRunner::PassResult::Ran || runner.m_bHalted)
                break;
    }
    frame_.showRunList({});
    ScriptReply reply;
    reply.fields[QStringLiteral("lines")] = lines;
    reply.fields[QStringLiteral("passes")] = passes;
    putPosition(reply.fields, frame_.stage().lastReadUm());
    if (stopped) {
        reply.exit = kExitInterrupted;
        reply.error = QStringLiteral("stopped");
    } else if (runner.m_bHalted) {
        reply.exit = kExitHalted;
    } else if (frame_.closePending()) {
        reply.exit = kExitInterrupted;
        reply.error = kWindowClosed;
    }
    return reply;
}

ScriptReply WindowScripts::executeProgram(const cli::CommandLine& request)
{
    ReplyPrompter prompter(told_, warned_);
    StoredProgramRun run(frame_, prompter, &frame_);
    frame_.setSelectedProgram(request.slot);
    run.ProbeSelection();
    if (frame_.selectedProgram() == -1)
        return {{}, kExitEmptySlot, UnfinishedSlots::notRunnable(request.slot)};
    bool stopped = false;
    {
        const LockedForWork locked(frame_);
        const HaltHook hook(haltRun_, [&] {
            stopped = true;
            run.Halt();
        });
        run.Execute(request.relative ? ExecutionMode::Relative : ExecutionMode::Absolute);
    }
    run.MayExit();  // back to absolute mode, as leaving the execute window does
    ScriptReply reply;
    reply.fields[QStringLiteral("slot")] = request.slot;
    reply.fields[QStringLiteral("relative")] = request.relative;
    putPosition(reply.fields, frame_.stage().lastReadUm());
    if (run.refusedBySafeTravel()) {
        reply.exit = kExitSafeTravel;
        reply.error = prompter.told;
    } else if (stopped) {
        reply.exit = kExitInterrupted;
        reply.error = QStringLiteral("stopped");
    } else if (frame_.closePending()) {
        reply.exit = kExitInterrupted;
        reply.error = kWindowClosed;
    } else if (run.outcome() == RunOutcome::CutShort) {
        reply = {reply.fields, kExitLineGone, QStringLiteral("the line was lost and the program cut short")};
    }
    return reply;
}

ScriptReply WindowScripts::transfer(const cli::CommandLine& request)
{
    const bool download = request.command == Subcommand::Download;
    if (const QString refused = notARegularFile(request.file); !refused.isEmpty())
        return {{}, kExitFile, refused};
    // The progress the window's own transfers show, under the same caption.
    CTransferProgress progress(download ? QStringLiteral("Download to Controller")
                                        : QStringLiteral("Upload Program from Controller"),
                               (download ? QStringLiteral("Sending step %1 of %2 to program %3")
                                         : QStringLiteral("Reading step %1 of %2 from program %3"))
                                   .replace(QLatin1String("%3"), QString::number(request.slot)),
                               &frame_);
    // A cut-off download is completed with empty records as the Download window's own is: under a label
    // of its own, with Cancel, and with the window (and its other scripts, told it is busy) served between
    // records.
    CTransferProgress filling(
        QStringLiteral("Download to Controller"),
        QString::fromLatin1(kFillerProgress).replace(QLatin1String("%3"), QString::number(request.slot)),
        &frame_);
    filling.offerCancel();
    const auto filler = [&progress, &filling](int done, int total) {
        progress.hide();
        filling.report(done, total);
        return !filling.cancelled();
    };
    const ProgramFileOutcome outcome =
        download ? downloadProgramFile(frame_.commands(), frame_.storedVelocityWord(), request.slot,
                                       request.file, request.file, progress.reporter(), filler)
                 : uploadProgramFile(frame_.commands(), request.slot, request.file, progress.reporter());
    progress.hide();
    filling.hide();
    // A note on a transfer that was done (bytes skipped after an upload's steps) is told too.
    if (outcome.exit == kExitOk && !outcome.error.isEmpty())
        told_ << outcome.error;
    return {outcome.fields, outcome.exit, outcome.error};
}

void WindowScripts::abandon()
{
    // While the user is asked about a failed exchange nothing reaches the controller: Stop ends the
    // wait and sends nothing, and the stop itself is the recovery's, whose first bytes on the reopened
    // port are the interrupt (a recovery ends any run as well).
    frame_.RunCommand(res::ID_STOP);
    if (haltRun_ && !frame_.commands().recovering())
        haltRun_();
}

QString WindowScripts::recoveryUnderWay() const
{
    if (!frame_.commands().recovering())
        return {};
    return frame_.commands().lastRecoveryCause() == IoStatus::LineGone ? QStringLiteral("line gone")
                                                                       : QStringLiteral("no answer");
}

void showConnectedScripts(const ScriptServer& server, CMainFrame& frame)
{
    frame.statusPanes()->showScriptConnected(server.clientConnected());
    QObject::connect(&server, &ScriptServer::clientChanged, &frame,
                     [&frame](bool connected) { frame.statusPanes()->showScriptConnected(connected); });
}

}  // namespace vorix::script
