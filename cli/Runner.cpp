#include "Runner.h"

#include "app/CommandLine.h"  // the version, shared with the window (header only)

#include "ConsoleStage.h"
#include "ExitStatus.h"
#include "Interrupts.h"
#include "ctrlprog/CDownloadDlg.h"
#include "ctrlprog/CUploadDlg.h"
#include "ctrlprog/ProgramSteps.h"
#include "ctrlprog/ProgramTransfers.h"
#include "ctrlprog/StoredProgramRun.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostProgramRunner.h"
#include "link/Protocol.h"
#include "sim/SimulatedController.h"
#include "stage/SettingsFile.h"

#include <unistd.h>
#include <QStringList>

namespace vorix::cli {

namespace {

QString jsonPosition(const StagePosition& um)
{
    return QStringLiteral("{\"x\": %1, \"y\": %2, \"z\": %3}").arg(um.X).arg(um.Y).arg(um.Z);
}

// The line settings with another baud rate: "19200" and "9600,N,8,1" give "19200,N,8,1".
QString withBaud(const QString& lineSettings, const QString& baud)
{
    const qsizetype comma = lineSettings.indexOf(QLatin1Char(','));
    return comma < 0 ? modeStringForBaud(baud) : baud + lineSettings.mid(comma);
}

}  // namespace

Runner::Runner(CommandLine line, Interrupts* interrupts, ConsolePrompter::Console console, std::FILE* output)
    : line_(std::move(line)),
      interrupts_(interrupts),
      output_(output),
      prompter_(line_.onPause, console, interrupts),
      commands_(link_, settings_, prompter_)
{
    // The window offers the communications dialog here; a command line has nobody to ask, so the
    // recovery is always declined and the program ends with the failure's own status.
    previousExitHandler_ = setExitHandler([this](int) { endOnLinkFailure(); });
}

Runner::~Runner()
{
    setExitHandler(std::move(previousExitHandler_));
}

int Runner::exec()
{
    switch (line_.command) {
        case Subcommand::Help:
            print(usageText().trimmed());
            return kExitOk;
        case Subcommand::Version:
            print(QStringLiteral("vorix-run %1").arg(QLatin1String(kVersionText)));
            return kExitOk;
        default:
            break;
    }
    if (const int failed = prepare(); failed != kExitOk)
        return failed;
    switch (line_.command) {
        case Subcommand::Position:
            return position();
        case Subcommand::Move:
            return move();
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
    const SettingsLoadResult loaded = loadSettingsFile(settingsFilePath());
    if (loaded.status == SettingsLoad::InvalidPort)
        error(QStringLiteral("%1 names no port COM1..COM4; using COM1 at 9600,N,8,1")
                  .arg(QLatin1String(kSettingsFileName)));
    if (loaded.status == SettingsLoad::Loaded) {
        settings_.m_strPort = loaded.values.port;
        settings_.m_nPortRadio = radioForPortName(loaded.values.port);
        settings_.m_strSettings = loaded.values.lineSettings;
    }
    storedVelocity_ = loaded.values.velocity;
    storedResolution_ = loaded.values.resolution;
    if (!line_.baud.isEmpty())
        settings_.m_strSettings = withBaud(settings_.m_strSettings, line_.baud);

    PortMap& ports = link_.ports();
    for (const QString& assignment : line_.portMappings) {
        if (!ports.addMapping(assignment)) {
            error(QStringLiteral("--port takes COMn=DEVICE, not \"%1\"").arg(assignment));
            return kExitUsage;
        }
    }
    if (!line_.device.isEmpty())
        ports.map(settings_.m_strPort, line_.device);
    if (line_.simulate) {
        simulator_ = std::make_unique<sim::SimulatedController>(
            sim::SimulatedController::Options{line_.speedFactor, true, std::size_t{1} << 20});
        if (!simulator_->start()) {
            error(QStringLiteral("cannot start the simulated controller"));
            return kExitFailure;
        }
        ports.mapUnassignedTo(QString::fromStdString(simulator_->devicePath()));
    }
    if (!line_.traceFile.isEmpty() && !link_.trace().open(line_.traceFile)) {
        error(QStringLiteral("cannot write the trace file %1").arg(line_.traceFile));
        return kExitFile;
    }

    stage_ = std::make_unique<ConsoleStage>(commands_, storedVelocity_, storedResolution_, interrupts_);
    commands_.OpenPort();
    return kExitOk;
}

int Runner::position()
{
    const StagePosition um = positionToUm(stage_->ReadPosition());
    printPosition(um);
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
}

int Runner::move()
{
    Interrupts::setFirstNote("vorix-run: halting the stage; Ctrl+C again ends at once\n");
    // Ctrl+C halts the move as the host executor's Halt does.
    HostProgramRunner halting(*stage_, prompter_);
    stage_->setHaltAction([&halting] { halting.Halt(); });
    stage_->MoveAndWait(umToMicrosteps(line_.targetUm.X), umToMicrosteps(line_.targetUm.Y),
                        umToMicrosteps(line_.targetUm.Z));
    stage_->setHaltAction({});
    if (stage_->closePending())
        return finishInterrupted();
    printPosition(positionToUm(stage_->position()));
    return kExitOk;
}

int Runner::finishInterrupted()
{
    stage_->SendStoredVelocity();
    printPosition(positionToUm(stage_->position()));
    return kExitInterrupted;
}

int Runner::status()
{
    // The exchange and the line are the capture window's Parameters, so the two never differ.
    CaptureList capture(*stage_, prompter_);
    capture.captureStatus();
    if (capture.count() == 0)
        return kExitSilent;  // the capture has said why
    const QString line = capture.items().constLast();
    if (line_.json) {
        const QString values =
            line.section(QLatin1Char(','), 1).split(QLatin1Char(',')).join(QStringLiteral(", "));
        print(QStringLiteral("{\"status\": [%1]}").arg(values));
    } else {
        print(line);
    }
    return stage_->closePending() ? kExitInterrupted : kExitOk;
}

int Runner::velocity()
{
    commands_.SendVelocity(velocityWord(line_.velocity, line_.high));
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
}

int Runner::run()
{
    Interrupts::setFirstNote("vorix-run: halting the run; Ctrl+C again ends at once\n");
    HostProgramRunner runner(*stage_, prompter_);
    runner.m_strFile = line_.file;
    runner.SelectFile();  // counts the lines; a file that cannot be read has been reported
    if (!runner.m_bFileSelected)
        return kExitFile;
    stage_->setHaltAction([&runner] { runner.Halt(); });
    if (line_.loop == 0) {
        runner.Loop();
    } else {
        for (int pass = 0; pass < line_.loop; ++pass) {
            if (runner.ExecuteOnce() != HostProgramRunner::PassResult::Ran || runner.m_bHalted ||
                stage_->closePending())
                break;
        }
    }
    stage_->setHaltAction({});
    if (stage_->closePending())
        return kExitInterrupted;
    return runner.m_bHalted ? kExitHalted : kExitOk;
}

int Runner::download()
{
    // A download cut short leaves the controller waiting for the rest of its records.
    Interrupts::setFirstNote(
        "vorix-run: the download goes on to its end, or the controller would wait for the rest; Ctrl+C "
        "again ends at once\n");
    std::vector<ProgramStep> steps;
    switch (appendProgramStepsFromFile(line_.file, stage_->storedVelocityWord(), &steps)) {
        case StepFileRead::Read:
            break;
        case StepFileRead::CannotOpen:
            error(QStringLiteral("%1: %2").arg(line_.file, QLatin1String(kCannotLoadFile)));
            return kExitFile;
        case StepFileRead::TooManySteps:
            error(QStringLiteral("%1: %2").arg(line_.file, QLatin1String(kListTooLong)));
            return kExitFile;
    }
    if (steps.empty()) {
        error(QStringLiteral("%1 holds no Move or Pause line: there is nothing to download").arg(line_.file));
        return kExitFile;
    }
    ProgramTransfers(commands_).Download(line_.slot, steps, progressReporter(QStringLiteral("download")));
    return kExitOk;
}

int Runner::upload()
{
    const ProgramTransfers::UploadResult result = ProgramTransfers(commands_).Upload(
        line_.slot, line_.file, progressReporter(QStringLiteral("upload")));
    using Status = ProgramTransfers::UploadStatus;
    switch (result.status) {
        case Status::Written:
            if (result.skipped > 0)
                error(QString::fromLatin1(kUploadSkipped).arg(result.skipped));
            return kExitOk;
        case Status::CannotOpenFile:
        case Status::CannotWriteFile:
            error(QStringLiteral("%1: %2").arg(line_.file, QLatin1String(kCannotWriteProgramFile)));
            return kExitFile;
        case Status::ShortReply:
            error(QString::fromLatin1(kShortUpload).arg(result.received).arg(result.announced));
            return kExitSilent;
        case Status::GarbledReply:
            error(QString::fromLatin1(kGarbledUpload));
            return kExitSilent;
        case Status::NoReply:
            break;  // the link's failure has ended the program already
    }
    return kExitSilent;
}

int Runner::execute()
{
    Interrupts::setFirstNote("vorix-run: halting the program; Ctrl+C again ends at once\n");
    StoredProgramRun run(*stage_, prompter_);
    stage_->setSelectedProgram(line_.slot);
    run.ProbeSelection();
    if (stage_->selectedProgram() == -1)
        return kExitEmptySlot;  // the run has said so
    if (!stage_->closePending()) {
        // A program held at a pause step waits for Continue, which a command line cannot give: Ctrl+C
        // halts it.
        stage_->setHaltAction([&run] { run.Halt(); });
        run.Execute(line_.relative ? ExecutionMode::Relative : ExecutionMode::Absolute);
        stage_->setHaltAction({});
    }
    run.MayExit();  // back to absolute mode, as leaving the window's dialog does
    return stage_->closePending() ? kExitInterrupted : kExitOk;
}

std::function<void(int, int)> Runner::progressReporter(const QString& what)
{
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !line_.json;
    const int steps = line_.json ? 100 : 10;
    return [what, terminal, steps, json = line_.json, shown = -1](int done, int total) mutable {
        if (total <= 0)
            return;
        const int part = static_cast<int>(int64_t{done} * steps / total);
        if (!terminal && part == shown)
            return;
        shown = part;
        QString text;
        if (json)
            text = QStringLiteral("{\"progress\": \"%1\", \"done\": %2, \"total\": %3}\n")
                       .arg(what)
                       .arg(done)
                       .arg(total);
        else
            text = QStringLiteral("%1vorix-run: %2: %3 of %4 steps%5")
                       .arg(terminal ? QStringLiteral("\r") : QString(), what)
                       .arg(done)
                       .arg(total)
                       .arg(terminal && done < total ? QString() : QStringLiteral("\n"));
        std::fputs(qUtf8Printable(text), stderr);
        std::fflush(stderr);
    };
}

void Runner::printPosition(const StagePosition& um)
{
    print(line_.json ? jsonPosition(um) : QStringLiteral("%1 %2 %3").arg(um.X).arg(um.Y).arg(um.Z));
}

void Runner::print(const QString& line)
{
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), output_);
    std::fflush(output_);
}

void Runner::error(const QString& line)
{
    std::fputs(qUtf8Printable(QStringLiteral("vorix-run: ") + line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

void Runner::endOnLinkFailure()
{
    const QString failure = prompter_.linkFailure();
    const QString port = settings_.m_strPort;
    const QString device = link_.ports().deviceFor(port);
    int status = kExitFailure;
    if (failure == QLatin1String(kCannotOpenPort)) {
        error(QStringLiteral("cannot open the serial port %1 (%2)").arg(port, device));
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
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace vorix::cli
