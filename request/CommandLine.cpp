#include "CommandLine.h"

#include "runtime/SimulatorStart.h"
#include "settings/VelocityEntry.h"

#include <algorithm>
#include <iterator>

#include <cmath>
#include <limits>

namespace vorix::cli {

namespace {

struct SubcommandEntry {
    const char* name;
    Subcommand command;
    int argumentCount;
    const char* arguments;  // as the usage shows them
};

constexpr SubcommandEntry kSubcommands[] = {
    {"run", Subcommand::Run, 1, "FILE"},
    {"download", Subcommand::Download, 2, "SLOT FILE"},
    {"upload", Subcommand::Upload, 2, "SLOT FILE"},
    {"execute", Subcommand::Execute, 1, "SLOT"},
    {"position", Subcommand::Position, 0, ""},
    {"move", Subcommand::Move, 3, "X Y Z"},
    {"step", Subcommand::Step, 2, "X|Y|Z|advance|withdraw DELTA"},
    {"goto", Subcommand::Goto, 1, "home|1|2|3|previous"},
    {"halt", Subcommand::Halt, 0, ""},
    {"status", Subcommand::Status, 0, ""},
    {"velocity", Subcommand::Velocity, 1, "V"},
    {"check", Subcommand::Check, 1, "FILE"},
    {"help", Subcommand::Help, 0, ""},
    {"version", Subcommand::Version, 0, ""},
};

struct OptionInfo {
    const char* name;
    bool takesValue;
    const char* onlyFor;  // the subcommands it belongs to, separated by spaces, or null for all
};

constexpr OptionInfo kOptions[] = {
    {"simulate", false, nullptr}, {"speed-factor", true, nullptr},
    {"port", true, nullptr},      {"device", true, nullptr},
    {"baud", true, nullptr},      {"trace", true, nullptr},
    {"json", false, nullptr},     {"on-pause", true, "run"},
    {"loop", true, "run"},        {"relative", false, "execute"},
    {"high", false, "velocity"},  {"timeout", true, "move step goto run execute"},
    {"help", false, nullptr},     {"version", false, nullptr},
    {"direct", false, nullptr},   {"route", false, "goto"},
    {"no-route", false, "goto"},
};

bool belongsTo(const OptionInfo& option, const char* subcommand)
{
    return !option.onlyFor ||
           QString::fromLatin1(option.onlyFor).split(QLatin1Char(' ')).contains(QLatin1String(subcommand));
}

// "a, b or c" for an option's subcommands.
QString subcommandList(const char* names)
{
    QStringList words = QString::fromLatin1(names).split(QLatin1Char(' '));
    if (words.size() == 1)
        return words.first();
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

const OptionInfo* findOption(const QString& name)
{
    for (const OptionInfo& option : kOptions)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

const SubcommandEntry* findSubcommand(const QString& name)
{
    for (const SubcommandEntry& entry : kSubcommands)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

// Longer than any move could take (a day), and short enough to be a timer's interval.
constexpr double kLongestTimeoutSeconds = 24 * 3600;

ParsedCommandLine failure(const QString& error)
{
    return {std::nullopt, error};
}

std::optional<int> slotNumber(const QString& text)
{
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value || *value < 1 || *value > 10)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> presetIndex(const QString& text)
{
    for (int i = 0; i < int(std::size(kPresetNames)); ++i)
        if (text.compare(QLatin1String(kPresetNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

constexpr StepWay kStepWays[] = {StepWay::X, StepWay::Y, StepWay::Z, StepWay::Advance, StepWay::Withdraw};

std::optional<StepWay> stepWayNamed(const QString& text)
{
    for (const StepWay way : kStepWays)
        if (text.compare(QLatin1String(stepWayName(way)), Qt::CaseInsensitive) == 0)
            return way;
    return std::nullopt;
}

// A target in micrometres whose microsteps fit the controller's 32-bit counters.
std::optional<int32_t> targetUm(const QString& text)
{
    constexpr int64_t limit = std::numeric_limits<int32_t>::max() / kMicrostepsPerUm;
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value || *value < -limit || *value > limit)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

}  // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    const SubcommandEntry* subcommand = nullptr;
    QStringList positional;
    QStringList seenOptions;
    QString velocityText;
    bool help = false;
    bool version = false;
    bool speedFactorGiven = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (!optionsEnded && word == QLatin1String("-v")) {
            version = true;
            continue;
        }
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            if (!subcommand) {
                subcommand = findSubcommand(word);
                if (!subcommand)
                    return failure(QStringLiteral("unknown subcommand \"%1\"").arg(word));
            } else {
                positional << word;
            }
            continue;
        }
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionInfo* option = findOption(name);
        if (!option)
            return failure(QStringLiteral("unknown option --%1").arg(name));
        QString value;
        if (option->takesValue) {
            if (equals >= 0)
                value = word.mid(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return failure(QStringLiteral("--%1 needs a value").arg(name));
        } else if (equals >= 0) {
            return failure(QStringLiteral("--%1 takes no value").arg(name));
        }
        seenOptions << name;

        if (name == QLatin1String("simulate")) {
            line.simulate = true;
        } else if (name == QLatin1String("direct")) {
            line.direct = true;
        } else if (name == QLatin1String("speed-factor")) {
            const std::optional<double> factor = parseSpeedFactor(value);
            if (!factor)
                return failure(
                    QStringLiteral("--speed-factor takes a number above 0, not \"%1\"").arg(value));
            line.speedFactor = *factor;
            speedFactorGiven = true;
        } else if (name == QLatin1String("port")) {
            line.portMappings << value;
        } else if (name == QLatin1String("device")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--device needs a device path"));
            line.device = value;
        } else if (name == QLatin1String("baud")) {
            const std::optional<int64_t> rate = wholeInteger(value);
            const QString rateText = rate ? QString::number(*rate) : QString();
            if (std::none_of(std::begin(kBaudRates), std::end(kBaudRates),
                             [&](const char* offered) { return rateText == QLatin1String(offered); }))
                return failure(
                    QStringLiteral("--baud takes 2400, 4800, 9600 or 19200, not \"%1\"").arg(value));
            line.baud = rateText;
        } else if (name == QLatin1String("trace")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--trace needs a file name"));
            line.traceFile = value;
        } else if (name == QLatin1String("json")) {
            line.json = true;
        } else if (name == QLatin1String("on-pause")) {
            if (value == QLatin1String("continue"))
                line.onPause = OnPause::Continue;
            else if (value == QLatin1String("halt"))
                line.onPause = OnPause::Halt;
            else
                return failure(QStringLiteral("--on-pause takes continue or halt, not \"%1\"").arg(value));
        } else if (name == QLatin1String("loop")) {
            const std::optional<int64_t> passes = wholeInteger(value);
            if (!passes || *passes < 0 || *passes > std::numeric_limits<int>::max())
                return failure(QStringLiteral("--loop takes a number of passes (0: until halted), not \"%1\"")
                                   .arg(value));
            line.loop = static_cast<int>(*passes);
        } else if (name == QLatin1String("timeout")) {
            bool ok = false;
            line.timeoutSeconds = value.toDouble(&ok);
            if (!ok || !std::isfinite(line.timeoutSeconds) || line.timeoutSeconds <= 0 ||
                line.timeoutSeconds > kLongestTimeoutSeconds)
                return failure(
                    QStringLiteral("--timeout takes a number of seconds above 0, not \"%1\"").arg(value));
        } else if (name == QLatin1String("relative")) {
            line.relative = true;
        } else if (name == QLatin1String("high")) {
            line.high = true;
        } else if (name == QLatin1String("route") || name == QLatin1String("no-route")) {
            const RouteChoice choice =
                name == QLatin1String("route") ? RouteChoice::Route : RouteChoice::SingleMove;
            if (line.route != RouteChoice::AsSet && line.route != choice)
                return failure(QStringLiteral("--route and --no-route exclude each other"));
            line.route = choice;
        } else if (name == QLatin1String("help")) {
            help = true;
        } else if (name == QLatin1String("version")) {
            version = true;
        }
    }

    if (help)
        return {CommandLine{}, {}};
    if (version) {
        line.command = Subcommand::Version;
        return {line, {}};
    }
    if (!subcommand)
        return failure(QStringLiteral("no subcommand given"));
    line.command = subcommand->command;
    if (line.command == Subcommand::Help || line.command == Subcommand::Version)
        return {line, {}};

    for (const QString& name : seenOptions) {
        const OptionInfo* option = findOption(name);
        if (!belongsTo(*option, subcommand->name))
            return failure(QStringLiteral("--%1 belongs to %2").arg(name, subcommandList(option->onlyFor)));
    }
    if (speedFactorGiven && !line.simulate)
        return failure(QStringLiteral("--speed-factor works only with --simulate"));
    if (!line.device.isEmpty() && line.simulate)
        return failure(QStringLiteral("--device and --simulate exclude each other"));
    if (positional.size() != subcommand->argumentCount) {
        if (subcommand->argumentCount == 0)
            return failure(QStringLiteral("%1 takes no arguments").arg(QLatin1String(subcommand->name)));
        return failure(QStringLiteral("%1 takes %2")
                           .arg(QLatin1String(subcommand->name), QLatin1String(subcommand->arguments)));
    }

    switch (line.command) {
        case Subcommand::Run:
        case Subcommand::Check:
            line.file = positional[0];
            break;
        case Subcommand::Step: {
            const std::optional<StepWay> way = stepWayNamed(positional[0]);
            if (!way)
                return failure(
                    QStringLiteral("step takes the axis X, Y or Z, or advance or withdraw, not \"%1\"")
                        .arg(positional[0]));
            const std::optional<int32_t> delta = targetUm(positional[1]);
            if (!delta)
                return failure(
                    QStringLiteral("step takes DELTA as whole micrometres, not \"%1\"").arg(positional[1]));
            line.stepWay = *way;
            line.stepUm = *delta;
            break;
        }
        case Subcommand::Goto: {
            const std::optional<int> preset = presetIndex(positional[0]);
            if (!preset)
                return failure(
                    QStringLiteral("goto takes home, 1, 2, 3 or previous, not \"%1\"").arg(positional[0]));
            line.preset = *preset;
            break;
        }
        case Subcommand::Download:
        case Subcommand::Upload:
        case Subcommand::Execute: {
            const std::optional<int> slot = slotNumber(positional[0]);
            if (!slot)
                return failure(
                    QStringLiteral("SLOT is a program slot from 1 to 10, not \"%1\"").arg(positional[0]));
            line.slot = *slot;
            if (line.command != Subcommand::Execute)
                line.file = positional[1];
            if (line.command == Subcommand::Upload && line.file == QLatin1String(kStandardInputName))
                return failure(QStringLiteral("upload writes a file: give its name, not \"-\""));
            break;
        }
        case Subcommand::Move: {
            int32_t* axes[] = {&line.targetUm.X, &line.targetUm.Y, &line.targetUm.Z};
            for (int axis = 0; axis < 3; ++axis) {
                const std::optional<int32_t> um = targetUm(positional[axis]);
                if (!um)
                    return failure(QStringLiteral("move takes X Y Z as whole micrometres, not \"%1\"")
                                       .arg(positional[axis]));
                *axes[axis] = *um;
            }
            break;
        }
        case Subcommand::Velocity: {
            velocityText = positional[0];
            const VelocityCheck check =
                checkVelocityEntry(velocityText, line.high ? kResolutionHigh : kResolutionLow);
            switch (check.result) {
                case VelocityEntry::Accepted:
                    line.velocity = check.velocity;
                    break;
                case VelocityEntry::NotInteger:
                    return failure(QStringLiteral("velocity takes a whole number of um/s, not \"%1\"")
                                       .arg(velocityText));
                case VelocityEntry::OutOfRange:
                    return failure(
                        QStringLiteral("the velocity must be between 0 and %1 um/s").arg(kVelocityMax));
                case VelocityEntry::TooFastForHighResolution:
                    return failure(
                        QStringLiteral("the velocity must be at most %1 um/s in high resolution (--high)")
                            .arg(kHighResolutionVelocityMax));
            }
            break;
        }
        default:
            break;
    }
    return {line, {}};
}

const char* stepWayName(StepWay way)
{
    switch (way) {
        case StepWay::X:
            return "X";
        case StepWay::Y:
            return "Y";
        case StepWay::Z:
            return "Z";
        case StepWay::Advance:
            return "advance";
        case StepWay::Withdraw:
            return "withdraw";
    }
    return "X";
}

StagePosition stepTarget(StagePosition microsteps, StepWay axis, int32_t um)
{
    Q_ASSERT(axis == StepWay::X || axis == StepWay::Y || axis == StepWay::Z);
    int32_t* axes[] = {&microsteps.X, &microsteps.Y, &microsteps.Z};
    int32_t* const value = axes[std::clamp(int(axis), 0, 2)];
    const int64_t target = int64_t{*value} + int64_t{um} * kMicrostepsPerUm;
    *value = static_cast<int32_t>(std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    return microsteps;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: vorix-run [OPTIONS] SUBCOMMAND [ARGUMENTS]\n"
        "Drives the stage controller from the command line, with the same bytes on the\n"
        "wire as the window. Positions are whole micrometres.\n"
        "\n"
        "Subcommands:\n"
        "  position             print the stage position: X Y Z\n"
        "  move X Y Z           move to X Y Z, wait, print the position reached\n"
        "  step X|Y|Z DELTA     move one axis by DELTA from where the stage is\n"
        "  step advance|withdraw DELTA\n"
        "                       move the tip DELTA um along the pipette set in\n"
        "                       VorixPipette.ini (advance: towards the sample), in\n"
        "                       straight legs that keep to its tolerance\n"
        "  goto home|1|2|3|previous [--route|--no-route]\n"
        "                       move to a position stored in Vorix.ini; with the\n"
        "                       pipette's safe routes on (or --route), back out along\n"
        "                       the pipette, travel, and go in along it; --no-route:\n"
        "                       one move\n"
        "  halt                 stop a stage that another program left moving, send\n"
        "                       the stored velocity, print the position\n"
        "  velocity V [--high]  set the velocity to V um/s (0..6550; with --high, the\n"
        "                       high resolution, at most 1310)\n"
        "  status               print the controller's 19 status values as a Status\n"
        "                       line\n"
        "  run FILE [--loop N] [--on-pause continue|halt]\n"
        "                       run a command list as Execute Host Programs does;\n"
        "                       --loop N runs it N times (0: until halted). A Pause\n"
        "                       line asks on the terminal; without one, --on-pause\n"
        "                       decides, and without that the run halts there\n"
        "  check FILE           report the lines of a command list that would not do\n"
        "                       what they seem to (status 9 when there are any)\n"
        "  download SLOT FILE   store a command list as the program in slot 1..10\n"
        "  upload SLOT FILE     write the program in slot 1..10 to FILE\n"
        "  execute SLOT [--relative]\n"
        "                       run the program in slot 1..10 (absolute by default)\n"
        "  help, version\n"
        "FILE - is standard input (run, download, check).\n"
        "\n"
        "Options:\n"
        "  --direct             open the port even when a Vorix window holds it (the\n"
        "                       window's own requests otherwise go through it)\n"
        "  --device PATH        the serial device for the configured port\n"
        "  --port COMn=DEVICE   the device for a port name (repeatable)\n"
        "  --baud RATE          2400, 4800, 9600 or 19200 instead of Vorix.ini's rate\n"
        "  --timeout SECONDS    the longest a move may take (execute: the program);\n"
        "                       for move, step, goto, run and execute\n"
        "  --json               one JSON object on stdout at the end, progress as JSON\n"
        "                       lines on stderr\n"
        "  --trace FILE         record every byte to and from the controller in FILE\n"
        "  --simulate           the simulated window on the configured port, when one\n"
        "                       runs; otherwise a simulated controller new for each\n"
        "                       call, keeping nothing from one call to the next\n"
        "  --speed-factor F     with --simulate: moves run F times faster\n"
        "  -h, --help           this text;  -v, --version  the version\n"
        "  --                   the words after it are not options\n"
        "\n"
        "The port, line settings, stored velocity and stored positions come from\n"
        "Vorix.ini in the current directory when it is there (otherwise COM1,\n"
        "9600,N,8,1 and 1000 um/s); vorix-run never writes that file. Before its first\n"
        "move it checks that the controller answers. A move that has not ended long\n"
        "after it should have (at the stored velocity, or --timeout) is halted.\n"
        "Ctrl+C, SIGTERM or SIGHUP during a move or a run halts the stage, sends the\n"
        "stored velocity and exits with status 130; a second one stops the stage at\n"
        "once and exits.\n"
        "When a Vorix window of this user holds the configured port, position, status,\n"
        "move, step, goto, velocity and halt go to it through its control socket and\n"
        "show on its plan; Stop there ends the move (status 130). Not with --direct,\n"
        "--device, --port, --baud, --trace or --speed-factor, which open the port here.\n"
        "A window on the simulated controller is reached with --simulate only.\n"
        "\n"
        "Exit status: 0 done, 1 other failure (output cannot be written), 2 usage,\n"
        "3 file, 4 serial port cannot be opened or set, 5 controller silent or a move\n"
        "that did not end, 6 serial line gone, 7 run halted at a Pause, 8 empty program\n"
        "slot, 9 check found lines to look at, 10 outside the safe travel, 11 the\n"
        "window is busy (nothing was done), 130 interrupted.\n");
}

bool wantsJson(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("--json"))
            return true;
    }
    return false;
}

}  // namespace vorix::cli
