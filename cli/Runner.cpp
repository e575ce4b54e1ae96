#include "Runner.h"

#include "ConsoleStage.h"
#include "ExitStatus.h"
#include "Interrupts.h"
#include "link/Protocol.h"
#include "sim/SimulatedController.h"
#include "stage/SettingsFile.h"

#include <QCoreApplication>
#include <QStringList>

namespace vorix::cli {

namespace {

QString jsonPosition(const StagePosition& um)
{
    return QStringLiteral("{\"x\": %1, \"y\": %2, \"z\": %3}").arg(um.X).arg(um.Y).arg(um.Z);
}

QStringList numbers(const std::array<int, 19>& values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts;
}

// The line settings with another baud rate: "19200" and "9600,N,8,1" give "19200,N,8,1".
QString withBaud(const QString& lineSettings, const QString& baud)
{
    const qsizetype comma = lineSettings.indexOf(QLatin1Char(','));
    return comma < 0 ? modeStringForBaud(baud) : baud + lineSettings.mid(comma);
}

}  // namespace

QString statusLineText(const std::array<int, 19>& values)
{
    return QStringLiteral("Status, ") + numbers(values).join(QLatin1Char(','));
}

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
            print(QStringLiteral("vorix-run 1.03"));
            return kExitOk;
        case Subcommand::Run:
        case Subcommand::Download:
        case Subcommand::Upload:
        case Subcommand::Execute:
            error(QStringLiteral("this subcommand is not available yet"));
            return kExitUsage;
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
    if (!line_.baud.isEmpty())
        settings_.m_strSettings = withBaud(settings_.m_strSettings, line_.baud);

    PortMap& ports = link_.ports();
    QStringList mapped;
    for (const QString& assignment : line_.portMappings) {
        if (!ports.addMapping(assignment)) {
            error(QStringLiteral("--port takes COMn=DEVICE, not \"%1\"").arg(assignment));
            return kExitUsage;
        }
        mapped << assignment.section(QLatin1Char('='), 0, 0);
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
        // Every port name not sent elsewhere leads to the simulated controller.
        for (int n = 1; n <= 4; ++n) {
            const QString name = QStringLiteral("COM%1").arg(n);
            if (!mapped.contains(name))
                ports.map(name, QString::fromStdString(simulator_->devicePath()));
        }
    }
    if (!line_.traceFile.isEmpty() && !link_.trace().open(line_.traceFile)) {
        error(QStringLiteral("cannot write the trace file %1").arg(line_.traceFile));
        return kExitFile;
    }

    stage_ = std::make_unique<ConsoleStage>(commands_, storedVelocity_, interrupts_);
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
    stage_->MoveAndWait(umToMicrosteps(line_.targetUm.X), umToMicrosteps(line_.targetUm.Y),
                        umToMicrosteps(line_.targetUm.Z));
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
    link_.purgeReceive();
    QByteArray reply;
    if (commands_.Check(link_.WriteBytes(protocol::statusRequest())))
        commands_.Check(link_.ReadBytes(protocol::kStatusReplySize, &reply));
    const std::array<int, 19> values = protocol::decodeStatusRecord(reply.left(protocol::kStatusRecordSize));
    if (line_.json)
        print(QStringLiteral("{\"status\": [%1]}").arg(numbers(values).join(QStringLiteral(", "))));
    else
        print(statusLineText(values));
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
}

int Runner::velocity()
{
    commands_.SendVelocity(velocityWord(line_.velocity, line_.high));
    return interrupts_ && interrupts_->requested() ? kExitInterrupted : kExitOk;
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
