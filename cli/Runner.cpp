/*
 * Carries out one vorix-run subcommand and turns its outcome into an exit status. exec runs
 * dispatch, then finish. Help, Version, Check and Positions answer without the controller; every
 * other command first goes through prepare, which loads the safe travel, settings and port
 * mappings, may start a simulated controller, builds the ConsoleStage and opens the port. Results
 * gather in result_ and are printed as text as they arise, or as one JSON object at the end;
 * errors go to standard error, or with --json to errorText_. Each stoppable operation sets the
 * signal's first note beforehand, and a link failure ends the process through endOnLinkFailure.
 */
#include "Runner.h"

#include "ConsoleStage.h"
#include "PortDiagnosis.h"
#include "ctrlprog/ProgramSteps.h"
#include "ctrlprog/ProgramTransfers.h"
#include "ctrlprog/StoredProgramRun.h"
#include "ctrlprog/TransferTexts.h"
#include "ctrlprog/UnfinishedSlots.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostCommandFile.h"
#include "hostprog/HostProgramRunner.h"
#include "link/Protocol.h"
#include "request/ExitStatus.h"
#include "request/FileNames.h"
#include "request/JsonReplies.h"
#include "request/ListCheck.h"
#include "request/ProgramFiles.h"
#include "request/RequestTexts.h"
#include "runtime/SimulatorStart.h"
#include "sim/SimulatedController.h"
#include "vorix/Version.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vorix::cli {

namespace {

// The line settings with another baud rate: "19200" and "9600,N,8,1" give "19200,N,8,1".
QString withBaud(const QString& lineSettings, const QString& baud)
{
    const qsizetype comma = lineSettings.indexOf(QLatin1Char(','));
    // Settings without a comma have no parity, data or stop part to keep, so the whole string is
    // built by modeStringForBaud for the new rate.
    return comma < 0 ? modeStringForBaud(baud) : baud + lineSettings.mid(comma);
}

// The slowest velocity a list can move at: the stored one, and that of each speed line.
int slowestVelocityOf(const QString& path, int stored)
{
    // Starting from the stored velocity means a list with no speed lines, or one that cannot be
    // opened, gives that value back.
    int slowest = stored;
    HostCommandReader reader;
    if (!reader.open(path))
        return slowest;
    while (!reader.atEnd()) {
        const HostLine line = reader.next();
        if (line.kind == HostLineKind::High || line.kind == HostLineKind::Low)
            slowest = std::min(slowest, line.velocityWord & 0x7FFF);
    }
    return slowest;
}

}  // namespace

// link_ binds to *ownLink_ when no shared link is given, so ownLink_ has to be built before link_,
// and link_ before commands_, which uses it.
Runner::Runner(CommandLine line, TerminationSignals* interrupts, ConsolePrompter::Console console,
               std::FILE* output, ControllerLink* sharedLink)
    : line_(std::move(line)),
      interrupts_(interrupts),
      output_(output),
      ownLink_(sharedLink ? nullptr : std::make_unique<ControllerLink>()),
      link_(sharedLink ? *sharedLink : *ownLink_),
      prompter_(line_.onPause, console, interrupts),
      commands_(link_, settings_, prompter_)
{
    prompter_.setJson(line_.json);
    if (line_.json) {
        // Standard error carries JSON lines only, also from the signal handler.
        TerminationSignals::setFirstNote("{\"event\":\"ending\",\"version\":1}\n");
        TerminationSignals::setEndNote("{\"event\":\"ended at once\",\"version\":1}\n");
    }
    // The window offers the communications dialog here; a command line has nobody to ask, so the
    // recovery is always declined and the program ends with the failure's own status.
    previousExitHandler_ = setExitHandler([this](int) { endOnLinkFailure(); });
}

Runner::~Runner()
{
    TerminationSignals::disarmStop();
    // Restoring the earlier handler means a later link failure no longer calls endOnLinkFailure on
    // this destroyed Runner.
    setExitHandler(std::move(previousExitHandler_));
}

int Runner::exec()
{
    // finish adds the JSON end object and the output-error check to whatever status dispatch
    // returns.
    return finish(dispatch());
}

int Runner::dispatch()
{
    // These four commands return before prepare, so they never open the port or read the settings
    // file.
    switch (line_.command) {
        case Subcommand::Help:
            print(usageText().trimmed());
            return kExitOk;
        case Subcommand::Version:
            result_[QStringLiteral("vorix_run")] = QLatin1String(kVersionText);
            if (!line_.json)
                print(QStringLiteral("vorix-run %1").arg(QLatin1String(kVersionText)));
            return kExitOk;
        case Subcommand::Check:
            return check();  // reads a file; the controller is not needed
        case Subcommand::Positions:
            return positions();  // reads the book's file; the controller is not needed
        default:
            break;
    }
    if (const int failed = prepare(); failed != kExitOk)
        return failed;
    // Any move but a step along the pipette starts a new line along it.
    const bool moves = line_.command == Subcommand::Move || line_.command == Subcommand::Goto ||
                       line_.command == Subcommand::Run || line_.command == Subcommand::Execute ||
                       (line_.command == Subcommand::Step && !stepsAlongPipette(line_));
    // Forgetting the line makes a later step along the pipette start fresh rather than continue a
    // line drawn before this move.
    if (moves)
        forgetPipetteLine(pipetteLineFilePath());
    switch (line_.command) {
        case Subcommand::Position:
            return position();
        case Subcommand::Move:
            return move();
        case Subcommand::Step:
            return step();
        case Subcommand::Goto:
            return gotoPreset();
        case Subcommand::Mark:
            return mark();
        case Subcommand::Halt:
            return halt();
        case Subcommand::Status:
            return status();
        case Subcommand::Velocity:
            return velocity();
        case Subcommand::Run:
            return run();
        case Subcommand::Download:
            return download();
        case Subcommand::Upload:
            return upload();
        case Subcommand::Execute:
            return execute();
        default:
            return kExitUsage;
    }
}

int Runner::prepare()
{
    const QString travelPath = safeTravelFilePath();
    // Safe travel is loaded before the stage exists, so every move commands_ sends afterwards is
    // checked against it.
    commands_.safeTravel().take(loadSafeTravelFile(travelPath), travelPath);
    const SettingsLoadResult loaded = loadSettingsFile(settingsFilePath());
    if (loaded.status == SettingsLoad::InvalidPort)
        warn(QStringLiteral("%1 names no port COM1..COM4; using COM1 at 9600,N,8,1")
                 .arg(QLatin1String(kSettingsFileName)));
    // Without a loaded file, settings_ keeps its defaults, while stored_ still takes the values
    // the load returned, whatever its status.
    settingsFound_ = loaded.status == SettingsLoad::Loaded;
    if (settingsFound_) {
        settings_.m_strPort = loaded.values.port;
        settings_.m_nPortRadio = radioForPortName(loaded.values.port);
        settings_.m_strSettings = loaded.values.lineSettings;
    }
    stored_ = loaded.values;
    // --baud replaces only the rate, after the file's line settings are in place.
    if (!line_.baud.isEmpty())
        settings_.m_strSettings = withBaud(settings_.m_strSettings, line_.baud);

    PortMap& ports = link_.ports();
    for (const QString& assignment : line_.portMappings) {
        // The first --port assignment that does not parse ends the command with kExitUsage; the
        // mappings before it stay added.
        if (!ports.addMapping(assignment)) {
            error(QStringLiteral("--port takes COMn=DEVICE, not \"%1\"").arg(assignment));
            return kExitUsage;
        }
    }
    // --device is applied after the --port mappings, to the port named in the settings.
    if (!line_.device.isEmpty())
        ports.map(settings_.m_strPort, line_.device);
    if (line_.simulate) {
        // The simulator is started after all mappings, since it is given the port map.
        simulator_ = startSimulatedController(line_.speedFactor, ports);
        if (!simulator_) {
            error(QStringLiteral("cannot start the simulated controller"));
            return kExitFailure;
        }
    }
    // A trace already open on a shared link is kept as it is.
    if (!line_.traceFile.isEmpty() && !link_.trace().isOpen() && !link_.trace().open(line_.traceFile)) {
        error(QStringLiteral("cannot write the trace file %1").arg(line_.traceFile));
        return kExitFile;
    }

    // The stage is built only once settings, mappings and simulator are in place; both bounds take
    // --timeout, and the move bound also takes the stored velocity.
    stage_ = std::make_unique<ConsoleStage>(commands_, prompter_, stored_.velocity, stored_.resolution,
                                            interrupts_);
    stage_->setMoveBound(line_.timeoutSeconds, stored_.velocity);
    stage_->setProgramBound(line_.timeoutSeconds);
    // The port is reopened only when the link is not already open with the same port and line
    // settings.
    if (!link_.isOpenAs(settings_.m_strPort, settings_.m_strSettings))
        commands_.OpenPort();
    return kExitOk;
}

void Runner::checkController()
{
    // The position read is the check that the controller answers; the position it returns is not
    // used here.
    stage_->ReadPosition();
}

int Runner::position()
{
    reportPosition(positionToUm(stage_->ReadPosition()));
    // interrupts_ may be null; when present, a signal seen during the read turns the result into
    // kExitInterrupted.
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
}

int Runner::move()
{
    checkController();
    return moveTo(positionToMicrosteps(line_.targetUm));
}

int Runner::step()
{
    if (stepsAlongPipette(line_)) {
        // true makes a missing or damaged pipette file an error rather than a warning.
        const std::optional<PipetteSettings> pipette = loadPipette(true);
        if (!pipette)
            return kExitFile;
        checkController();
        // The line the last step drew continues when the stage still stands at its end.
        const QString linePath = pipetteLineFilePath();
        const QString port = lineKey();
        // The stored line is looked up under lineKey, so planStep is given it only for the same
        // link it was drawn on.
        const PipettePlan plan =
            planStep(stage_->position(), *pipette, pipetteStepUm(line_), loadPipetteLine(linePath, port));
        const int status = runLegs(plan);
        // A successful step that drew a line saves it; any other result, except kExitSafeTravel,
        // forgets the stored line.
        if (status == kExitOk && plan.line)
            savePipetteLine(linePath, port, *plan.line);
        else if (status != kExitSafeTravel)
            forgetPipetteLine(linePath);
        return status;
    }
    checkController();
    return moveTo(stepTarget(stage_->position(), line_.stepWay, line_.stepUm));
}

int Runner::gotoPreset()
{
    UmPosition targetUm;
    if (!line_.positionName.isEmpty()) {
        KeptPositionBook& kept = stage_->stage().book();
        loadBook(kept);
        const std::optional<BookEntry> entry = kept.book().find(line_.positionName);
        if (!entry) {
            error(noBookPositionText(line_.positionName));
            return kExitUsage;
        }
        targetUm = entry->um;
    } else {
        if (!settingsFound_)
            warn(QStringLiteral("there is no %1 here, so the stored positions are all 0 0 0")
                     .arg(QLatin1String(kSettingsFileName)));
        // line_.preset indexes stored_.presets directly; without a settings file these are all
        // zero, as the warning says.
        targetUm = stored_.presets[static_cast<size_t>(line_.preset)];
    }
    const StagePosition target = positionToMicrosteps(targetUm);
    const QString path = pipetteFilePath();
    std::optional<PipetteSettings> pipette;
    QString problem;
    // A SingleMove route skips the pipette file, so decideGotoWay gets neither a pipette nor a
    // problem.
    if (line_.route != RouteChoice::SingleMove) {
        const PipetteLoadResult loaded = loadPipetteFile(path);
        if (loaded.status == PipetteLoad::Loaded)
            pipette = loaded.values;
        else if (loaded.status == PipetteLoad::Damaged)
            problem = loaded.problem;
    }
    const GotoWay way = decideGotoWay(line_.route, pipette, problem);
    switch (way.way) {
        case GotoWay::Way::Unknown:
            error(pipetteUnknownRouteText(path, way.problem));
            return kExitFile;
        case GotoWay::Way::NoPipette:
            // The pipette is loaded again only for the message it prints; its result is not used.
            loadPipette(true);  // says why: a damaged file, or none
            return kExitFile;
        case GotoWay::Way::Route:
            checkController();
            // The legs are planned from the position checkController just read.
            return runLegs(planRoute(stage_->position(), target, *way.pipette));
        case GotoWay::Way::SingleMove:
            break;
    }
    checkController();
    return moveTo(target);
}

void Runner::loadBook(KeptPositionBook& book)
{
    const BookLoadResult loaded = book.load();
    // A damaged book only warns; the command goes on with whatever the load left in the book.
    if (loaded.status == BookLoad::Damaged)
        warn(damagedBookText(book.path(), loaded));
}

int Runner::mark()
{
    // The mark reads the position itself, once the name is known to be free.
    loadBook(stage_->stage().book());
    const MarkOutcome outcome = stage_->stage().markHere(line_.positionName, line_.note);
    if (!outcome.entry) {
        error(outcome.refusal);
        // A refused name is a usage error; any other refusal is counted as a file problem.
        return outcome.nameRefused ? kExitUsage : kExitFile;
    }
    putMarked(result_, *outcome.entry);
    if (!line_.json)
        print(QStringLiteral("%1\t%2 %3 %4")
                  .arg(outcome.entry->name)
                  .arg(outcome.entry->um.X)
                  .arg(outcome.entry->um.Y)
                  .arg(outcome.entry->um.Z));
    return kExitOk;
}

int Runner::positions()
{
    // A fresh book is used, since no stage is built for this command.
    KeptPositionBook kept;
    loadBook(kept);
    QJsonArray list;
    for (const BookEntry& entry : kept.book().entries()) {
        list.append(bookEntryObject(entry));
        if (!line_.json)
            print(QStringLiteral("%1\t%2 %3 %4\t%5")
                      .arg(entry.name)
                      .arg(entry.um.X)
                      .arg(entry.um.Y)
                      .arg(entry.um.Z)
                      .arg(entry.note.simplified()));
    }
    result_[QStringLiteral("positions")] = list;
    return kExitOk;
}

std::optional<PipetteSettings> Runner::loadPipette(bool required)
{
    const QString path = pipetteFilePath();
    const PipetteLoadResult loaded = loadPipetteFile(path);
    if (loaded.status == PipetteLoad::Loaded)
        return loaded.values;
    if (loaded.status == PipetteLoad::Damaged) {
        // Only a required pipette turns a damaged file into an error; otherwise it is a warning,
        // and a missing file says nothing.
        if (required)
            error(pipetteDamagedText(path, loaded.problem));
        else
            warn(pipetteDamagedText(path, loaded.problem));
    } else if (required) {
        error(QStringLiteral("no pipette is set: there is no %1 here (set it in the window with Setup > "
                             "Pipette)")
                  .arg(QLatin1String(kPipetteFileName)));
    }
    return std::nullopt;
}

QString Runner::lineKey()
{
    // A line drawn on the simulated controller never continues on a real one, nor one drawn through
    // one device on another.
    if (line_.simulate)
        return QStringLiteral("simulated");
    // E.g. port COM2 mapped to /dev/ttyS1 gives the key "COM2=/dev/ttyS1".
    return settings_.m_strPort + QLatin1Char('=') + link_.ports().deviceFor(settings_.m_strPort);
}

int Runner::runLegs(const PipettePlan& plan)
{
    // The whole plan is checked before any leg is sent; a refusal still reports where the stage
    // stands.
    if (const std::optional<QString> refusal = planRefusal(commands_.safeTravel(), plan)) {
        error(*refusal);
        reportPosition(positionToUm(stage_->position()));
        return kExitSafeTravel;
    }
    TerminationSignals::setFirstNote(line_.json ? "{\"event\":\"halting\",\"version\":1}\n"
                                                : "vorix-run: halting the stage; Ctrl+C again stops it "
                                                  "at once and ends\n");
    const QString announced = planDurationNote(plan, stored_.velocity);
    if (!announced.isEmpty() && !line_.json)
        warn(announced);
    // The HostProgramRunner is used only for its Halt sequence; the halt action is cleared right
    // after runPlan, before this local goes out of scope.
    HostProgramRunner halting(*stage_, prompter_);
    stage_->setHaltAction([&halting] { halting.Halt(); });
    const std::function<void(int, int)> progress = progressReporter(
        QStringLiteral("legs"), QStringLiteral("line along the pipette"), QStringLiteral("legs"));
    // Passing leg - 1 counts the legs done; e.g. three legs report 0, 1 and 2 of 3 during the run
    // and 3 of 3 after, while a one-leg plan reports nothing.
    const PlanRunResult result = vorix::runPlan(*stage_, plan, {}, [&](int leg, int legs) {
        if (legs > 1)
            progress(leg - 1, legs);
    });
    stage_->setHaltAction({});
    if (result.refused)
        return kExitSafeTravel;  // the box changed during the line; the reason is told already
    // A signal or a timeout ends the plan in finishStopped, which reports the position and picks
    // the status.
    if (stage_->closePending() || stage_->timedOut())
        return finishStopped();
    if (plan.legs.size() > 1)
        progress(int(plan.legs.size()), int(plan.legs.size()));
    reportPosition(positionToUm(stage_->position()));
    return kExitOk;
}

int Runner::moveTo(const StagePosition& microsteps)
{
    const UmPosition um = positionToUm(microsteps);
    // Widening to int64_t before abs keeps the most negative int from overflowing; a target beyond
    // kTravelLimitUm only warns, and the move is still sent.
    if (std::max({std::abs(int64_t{um.X}), std::abs(int64_t{um.Y}), std::abs(int64_t{um.Z})}) >
        kTravelLimitUm)
        warn(QStringLiteral("the target %1 %2 %3 is outside the travel of -%4 to %4 um on some axis")
                 .arg(um.X)
                 .arg(um.Y)
                 .arg(um.Z)
                 .arg(kTravelLimitUm));
    TerminationSignals::setFirstNote(line_.json ? "{\"event\":\"halting\",\"version\":1}\n"
                                                : "vorix-run: halting the stage; Ctrl+C again stops it "
                                                  "at once and ends\n");
    // Ctrl+C halts the move as the host executor's Halt does.
    HostProgramRunner halting(*stage_, prompter_);
    stage_->setHaltAction([&halting] { halting.Halt(); });
    stage_->MoveAndWait(microsteps.X, microsteps.Y, microsteps.Z);
    stage_->setHaltAction({});
    // A refusal is checked first because nothing was sent, so there is no halt or timeout to look
    // at.
    if (commands_.moveRefused())
        return kExitSafeTravel;  // the reason is told already; nothing was sent
    if (stage_->closePending() || stage_->timedOut())
        return finishStopped();
    reportPosition(positionToUm(stage_->position()));
    return kExitOk;
}

int Runner::finishStopped()
{
    // The halt put the stored velocity back itself unless the program is ending on a signal, when it
    // is left to this last step.
    if (stage_->closePending())
        stage_->SendStoredVelocity();
    reportPosition(positionToUm(stage_->position()));
    // finishStopped is reached only on a signal or a timeout, so anything that is not a signal is
    // told as a timeout, with the bound rounded to whole seconds.
    if (stage_->closePending())
        return kExitInterrupted;
    error(QStringLiteral("the controller did not report the end of the move within %1 s, so the stage was "
                         "halted; if it runs slower than the stored velocity, give --timeout")
              .arg(qRound(stage_->lastBoundSeconds())));
    return kExitSilent;
}

int Runner::halt()
{
    TerminationSignals::setFirstNote(
        line_.json ? "{\"event\":\"halting\",\"version\":1}\n"
                   : "vorix-run: halting the stage; Ctrl+C again stops it at once and ends\n");
    stage_->armStop();
    // The sequence of the executors' Halt, which acts only on a stage it knows to be moving.
    HostProgramRunner halting(*stage_, prompter_);
    // Marking the stage busy lets Halt run even though this process started no move.
    stage_->setBusy(true);
    // It ends with the stored velocity, whose settling pause and purge drop the controller's answer to
    // the interrupt before the position request. On a signal it stops short of it: sent here then.
    halting.Halt();
    if (stage_->closePending())
        stage_->SendStoredVelocity();
    // The position is read again after the halt; the command succeeds even when it was ended by a
    // signal.
    stage_->ReadPosition();
    reportPosition(positionToUm(stage_->position()));
    return kExitOk;
}

int Runner::status()
{
    // The exchange and the line are the capture window's Parameters, so the two never differ.
    CaptureList capture(*stage_, prompter_);
    capture.captureStatus();
    if (capture.count() == 0) {
        error(QStringLiteral("the controller did not send its whole status"));
        return kExitSilent;
    }
    // The last captured item is taken as the status line.
    const QString line = capture.items().constLast();
    putStatus(result_, line);
    if (!line_.json)
        print(line);
    return stage_->closePending() ? kExitInterrupted : kExitOk;
}

int Runner::velocity()
{
    checkController();
    // The word is built from the requested velocity and the --high choice, after the controller
    // has answered.
    commands_.SendVelocity(velocityWord(line_.velocity, line_.high));
    putVelocity(result_, line_.velocity, line_.high);
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
}

int Runner::run()
{
    // For standard input or a stream, path names a temporary copy rather than the file given.
    const QString path = readableFile(line_.file);
    if (path.isEmpty())
        return kExitFile;
    TerminationSignals::setFirstNote(line_.json ? "{\"event\":\"halting\",\"version\":1}\n"
                                                : "vorix-run: halting the run; Ctrl+C again stops the "
                                                  "stage at once and ends\n");
    // Without --timeout, the move bound is taken from the slowest velocity in the list, so a slow
    // speed line is not cut off by a bound sized for the stored velocity.
    if (line_.timeoutSeconds <= 0)
        stage_->setMoveBound(0, slowestVelocityOf(path, stored_.velocity));
    checkController();
    HostProgramRunner runner(*stage_, prompter_);
    runner.m_strFile = path;
    runner.SelectFile();
    if (!runner.m_bFileSelected) {
        error(QStringLiteral("cannot read %1").arg(line_.file));
        return kExitFile;
    }
    stage_->armStop();
    int lines = 0;
    int linesThisPass = 0;
    int passes = 0;
    const auto stopped = [&] { return runner.m_bHalted || stage_->closePending() || stage_->timedOut(); };
    stage_->setRunObservers(
        [&] {
            if (stopped())
                return;
            ++lines;
            ++linesThisPass;
            if (line_.json)
                event({{QStringLiteral("event"), QStringLiteral("line")},
                       {QStringLiteral("pass"), passes + 1},
                       {QStringLiteral("line"), linesThisPass}});
        },
        [&] {
            if (stopped())
                return;
            ++passes;
            linesThisPass = 0;
            if (line_.json)
                event(
                    {{QStringLiteral("event"), QStringLiteral("pass")}, {QStringLiteral("passes"), passes}});
        });
    stage_->setHaltAction([&runner] { runner.Halt(); });
    // A loop count of 0 runs until stopped; N runs at most N passes, ending early when a pass does
    // not fully run or the run has stopped.
    if (line_.loop == 0) {
        runner.Loop();
    } else {
        for (int pass = 0; pass < line_.loop; ++pass) {
            if (runner.ExecuteOnce() != HostProgramRunner::PassResult::Ran || stopped())
                break;
        }
    }
    // The halt action and observers capture locals by reference, so they are cleared before those
    // locals go out of scope.
    stage_->setHaltAction({});
    stage_->setRunObservers({}, {});
    result_[QStringLiteral("lines")] = lines;
    result_[QStringLiteral("passes")] = passes;
    reportPosition(positionToUm(stage_->position()));
    // The order decides the status when several apply: signal, then timeout, then safe-travel
    // refusal, then halt.
    if (stage_->closePending())
        return kExitInterrupted;
    if (stage_->timedOut()) {
        error(QStringLiteral("the controller did not report the end of a move within %1 s, so the run was "
                             "halted; if the stage runs slower than the list says, give --timeout")
                  .arg(qRound(stage_->lastBoundSeconds())));
        return kExitSilent;
    }
    // A move line outside the safe travel ended the run before it (the reason is told already).
    if (commands_.moveRefused())
        return kExitSafeTravel;
    return runner.m_bHalted ? kExitHalted : kExitOk;
}

int Runner::check()
{
    const QString path = readableFile(line_.file);
    if (path.isEmpty())
        return kExitFile;
    // The file is opened again here, since readableFile returns only a path.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error(QStringLiteral("cannot read %1: %2").arg(line_.file, file.errorString()));
        return kExitFile;
    }
    const QByteArray contents = file.readAll();
    // The lines are checked against the safe travel that a run from here would keep to.
    const QString travelPath = safeTravelFilePath();
    SafeTravelGuard safeTravel;
    safeTravel.take(loadSafeTravelFile(travelPath), travelPath);
    const std::vector<ListFinding> findings = checkCommandList(contents, &safeTravel);
    QJsonArray problems;
    for (const ListFinding& finding : findings) {
        problems.append(QJsonObject{{QStringLiteral("line"), finding.line},
                                    {QStringLiteral("problem"), finding.problem}});
        if (!line_.json)
            print(QStringLiteral("%1:%2: %3").arg(line_.file).arg(finding.line).arg(finding.problem));
    }
    result_[QStringLiteral("file")] = line_.file;
    // Counts newlines plus one for a last line without one: "a\nb" gives 2, "a\n" gives 1 and
    // empty gives 0.
    result_[QStringLiteral("lines")] =
        static_cast<int>(contents.count('\n') + (contents.endsWith('\n') || contents.isEmpty() ? 0 : 1));
    result_[QStringLiteral("problems")] = problems;
    return findings.empty() ? kExitOk : kExitCheckFound;
}

int Runner::download()
{
    const QString path = readableFile(line_.file);
    if (path.isEmpty())
        return kExitFile;
    // A download cut short leaves the controller waiting for the rest of its records.
    TerminationSignals::setFirstNote(
        line_.json ? "{\"event\":\"finishing the download\",\"version\":1}\n"
                   : "vorix-run: the download goes on to its end, or the controller would wait for the "
                     "rest; Ctrl+C again ends at once\n");
    // The stored velocity word goes along with the slot, the readable path and the name as typed.
    const ProgramFileOutcome outcome =
        downloadProgramFile(commands_, stage_->storedVelocityWord(), line_.slot, path, line_.file,
                            progressReporter(QStringLiteral("download")));
    return takeOutcome(outcome);
}

int Runner::upload()
{
    // line_.file is passed as given, without going through readableFile as download does.
    return takeOutcome(
        uploadProgramFile(commands_, line_.slot, line_.file, progressReporter(QStringLiteral("upload"))));
}

int Runner::takeOutcome(const ProgramFileOutcome& outcome)
{
    if (!outcome.error.isEmpty())
        error(outcome.error);
    // Each field overwrites any value result_ already has under the same key.
    for (auto it = outcome.fields.begin(); it != outcome.fields.end(); ++it)
        result_[it.key()] = it.value();
    return outcome.exit;
}

int Runner::execute()
{
    TerminationSignals::setFirstNote(line_.json ? "{\"event\":\"halting\",\"version\":1}\n"
                                                : "vorix-run: halting the program; Ctrl+C again stops the "
                                                  "stage at once and ends\n");
    StoredProgramRun run(*stage_, prompter_);
    // The probe leaves selectedProgram at -1 when the chosen slot cannot be run.
    stage_->setSelectedProgram(line_.slot);
    run.ProbeSelection();
    if (stage_->selectedProgram() == -1) {
        error(UnfinishedSlots::notRunnable(line_.slot));
        return kExitEmptySlot;
    }
    // A signal during the probe skips execution, but MayExit below still runs.
    if (!stage_->closePending()) {
        // A program held at a pause step waits for Continue, which a command line cannot give: Ctrl+C
        // halts it.
        stage_->setHaltAction([&run] { run.Halt(); });
        run.Execute(line_.relative ? ExecutionMode::Relative : ExecutionMode::Absolute);
        stage_->setHaltAction({});
    }
    run.MayExit();  // back to absolute mode, as leaving the window's dialog does
    result_[QStringLiteral("slot")] = line_.slot;
    result_[QStringLiteral("relative")] = line_.relative;
    reportPosition(positionToUm(stage_->position()));
    if (stage_->closePending())
        return kExitInterrupted;
    // The program would leave the safe travel, or could not be checked: it was not started (the
    // reason is told already).
    if (run.refusedBySafeTravel())
        return kExitSafeTravel;
    if (stage_->timedOut()) {
        error(QStringLiteral("the program did not end within %1 s, so it was halted")
                  .arg(line_.timeoutSeconds));
        return kExitSilent;
    }
    return kExitOk;
}

QString Runner::readableFile(const QString& name)
{
    const bool standardInput = name == QLatin1String(kStandardInputName);
    // A regular file is used in place after a test open; standard input and anything that is not a
    // regular file go through a copy.
    if (!standardInput && QFileInfo(name).isFile()) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            error(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
            return {};
        }
        return name;
    }
    // A pipe or a terminal can be read only once: a loop and a run's own reading go to a copy.
    QFile source;
    const bool opened = standardInput ? source.open(STDIN_FILENO, QIODevice::ReadOnly)
                                      : (source.setFileName(name), source.open(QIODevice::ReadOnly));
    const QString shown = standardInput ? QStringLiteral("standard input") : name;
    if (!opened) {
        error(QStringLiteral("cannot read %1: %2").arg(shown, source.errorString()));
        return {};
    }
    // inputCopy_ keeps the temporary file for the Runner's life; a second call replaces, and so
    // removes, the earlier copy.
    inputCopy_ = std::make_unique<QTemporaryFile>();
    if (!inputCopy_->open()) {
        error(QStringLiteral("cannot make a temporary file: %1").arg(inputCopy_->errorString()));
        return {};
    }
    switch (copyStream(source, *inputCopy_)) {
        case StreamCopy::Copied:
            break;
        case StreamCopy::TooLong:
            error(QStringLiteral(
                      "%1 holds more than %2 MiB, more than any command list or program: nothing was "
                      "sent")
                      .arg(shown)
                      .arg(kLargestCopiedStream >> 20));
            return {};
        case StreamCopy::ReadFailed:
            error(QStringLiteral("cannot read %1: %2").arg(shown, source.errorString()));
            return {};
        case StreamCopy::WriteFailed:
            error(QStringLiteral("cannot copy %1: %2").arg(shown, inputCopy_->errorString()));
            return {};
    }
    // The copy is flushed so that a reader opening it by name sees every byte.
    inputCopy_->flush();
    return inputCopy_->fileName();
}

std::function<void(int, int)> Runner::progressReporter(const QString& what)
{
    return progressReporter(what, what, QStringLiteral("steps"));
}

std::function<void(int, int)> Runner::progressReporter(const QString& what, const QString& shown,
                                                       const QString& unit)
{
    // Redrawing in place is used only when standard error is a terminal and the output is not
    // JSON.
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !line_.json;
    const int steps = line_.json ? 100 : 10;
    return [this, what, shown, unit, terminal, steps, lastPart = -1](int done, int total) mutable {
        // With no known total there is nothing to report.
        if (total <= 0)
            return;
        // E.g. 37 of 120 with 10 steps gives part 3; off a terminal, a report is written only when
        // part changes, so a long transfer gives about eleven lines.
        const int part = static_cast<int>(int64_t{done} * steps / total);
        if (!terminal && part == lastPart)
            return;
        lastPart = part;
        if (line_.json) {
            event({{QStringLiteral("event"), QStringLiteral("progress")},
                   {QStringLiteral("what"), what},
                   {QStringLiteral("done"), done},
                   {QStringLiteral("total"), total}});
            return;
        }
        // On a terminal each report starts with \r and gets its newline only when done reaches
        // total, so it overwrites itself; elsewhere every report ends its line.
        const QString text = QStringLiteral("%1vorix-run: %2: %3 of %4 %5%6")
                                 .arg(terminal ? QStringLiteral("\r") : QString(), shown)
                                 .arg(done)
                                 .arg(total)
                                 .arg(unit, terminal && done < total ? QString() : QStringLiteral("\n"));
        std::fputs(qUtf8Printable(text), stderr);
        std::fflush(stderr);
    };
}

void Runner::event(QJsonObject fields)
{
    // Every event line carries the JSON version, as the end object does.
    fields[QStringLiteral("version")] = kJsonVersion;
    std::fputs(QJsonDocument(fields).toJson(QJsonDocument::Compact).append('\n').constData(), stderr);
    std::fflush(stderr);
}

void Runner::reportPosition(const UmPosition& um)
{
    putPosition(result_, um);
    if (!line_.json)
        print(QStringLiteral("%1 %2 %3").arg(um.X).arg(um.Y).arg(um.Z));
}

void Runner::print(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // errno is cleared so that a failure which sets no errno is recorded as EIO; only the first
    // output error is kept.
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), output_) == size_t(bytes.size());
    const bool flushed = std::fflush(output_) == 0;
    if ((!written || !flushed) && outputError_ == 0)
        outputError_ = errno != 0 ? errno : EIO;
}

void Runner::error(const QString& line)
{
    if (line_.json) {
        // With JSON only the first error is kept, for the end object; later ones are dropped.
        if (errorText_.isEmpty())
            errorText_ = line;
        return;
    }
    std::fputs(qUtf8Printable(QStringLiteral("vorix-run: ") + line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

void Runner::warn(const QString& line)
{
    // Warnings go through the prompter, which also knows whether the output is JSON.
    prompter_.note(line);
}

int Runner::finish(int status)
{
    // Help prints plain text even with --json, so it gets no end object.
    if (line_.json && line_.command != Subcommand::Help) {
        const QJsonObject object = endObject(line_.command, result_, status, errorText_);
        print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    if (outputError_ != 0) {
        // Said on standard error whatever the format: standard output is what failed.
        std::fprintf(stderr, "vorix-run: cannot write the output: %s\n", std::strerror(outputError_));
        std::fflush(stderr);
        // A failed output turns success into kExitFailure but keeps any failing status as it is.
        return status == kExitOk ? kExitFailure : status;
    }
    return status;
}

void Runner::endOnLinkFailure()
{
    const QString failure = prompter_.linkFailure();
    const QString port = settings_.m_strPort;
    const QString device = link_.ports().deviceFor(port);
    int status = kExitFailure;
    if (failure == QLatin1String(kCannotOpenPort)) {
        const QString reason = diagnosePortFailure(device);
        error(QStringLiteral("cannot open the serial port %1 (%2)%3")
                  .arg(port, device, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        status = kExitPort;
    } else if (failure == QLatin1String(kCannotSetPort)) {
        error(QStringLiteral("the serial port %1 (%2) does not take the line settings %3")
                  .arg(port, device, settings_.m_strSettings));
        status = kExitPort;
    } else if (failure == QLatin1String(kCannotCommunicate) && link_.lineGone()) {
        error(QStringLiteral("the serial line to the controller is gone (%1, %2)").arg(port, device));
        status = kExitLineGone;
    } else if (failure == QLatin1String(kCannotCommunicate)) {
        error(QStringLiteral("the controller does not answer on %1 (%2); make sure it is turned on and the "
                             "port and baud rate are right")
                  .arg(port, device));
        status = kExitSilent;
    } else {
        error(QStringLiteral("the link to the controller failed"));
    }
    // finish still writes the JSON end object and checks the output before the process ends.
    status = finish(status);
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and flushes nothing, so every stdio stream is
    // flushed just before it.
    std::_Exit(status);
}

}  // namespace vorix::cli
