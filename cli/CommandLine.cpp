/*
 * Turns the words after the program name into a CommandLine, or into one line of error text. Two
 * tables drive it: kSubcommands gives each subcommand's name, argument count and usage words, and
 * kOptions says which options take a value and which belong to one subcommand only.
 * parseCommandLine reads the words in a single pass, recording options and positional words, and
 * fails at once on an unknown word or a bad option value. Only after the pass does it apply the
 * rules that join several words together: help and version first, then options tied to a
 * subcommand, option pairs, the argument count, and last the parsing of each subcommand's
 * arguments.
 */
#include "CommandLine.h"

#include "setup/VelocityEntry.h"

#include <cmath>
#include <limits>

namespace vorix::cli {

namespace {

// One row of kSubcommands; argumentCount must equal the number of positional words after the
// subcommand, and arguments is only shown in the error when it does not.
struct SubcommandEntry {
    const char* name;
    Subcommand command;
    int argumentCount;
    const char* arguments;  // as the usage shows them
};

// The order of rows does not matter, since lookup is by exact name; a new subcommand also needs a
// case in parseCommandLine's final switch if it has arguments to check.
constexpr SubcommandEntry kSubcommands[] = {
    {"run", Subcommand::Run, 1, "FILE"},
    {"download", Subcommand::Download, 2, "SLOT FILE"},
    {"upload", Subcommand::Upload, 2, "SLOT FILE"},
    {"execute", Subcommand::Execute, 1, "SLOT"},
    {"position", Subcommand::Position, 0, ""},
    {"move", Subcommand::Move, 3, "X Y Z"},
    {"status", Subcommand::Status, 0, ""},
    {"velocity", Subcommand::Velocity, 1, "V"},
    {"help", Subcommand::Help, 0, ""},
    {"version", Subcommand::Version, 0, ""},
};

// One row of kOptions; takesValue decides whether a value is taken from "=" or from the next word,
// or whether "=" is refused.
struct OptionInfo {
    const char* name;
    bool takesValue;
    const char* onlyFor;  // the one subcommand it belongs to, or null
};

// Names are stored without the leading "--"; onlyFor is compared against the subcommand's name
// after the whole line is read, so an option may come before or after its subcommand.
constexpr OptionInfo kOptions[] = {
    {"simulate", false, nullptr},   {"speed-factor", true, nullptr}, {"port", true, nullptr},
    {"device", true, nullptr},      {"baud", true, nullptr},         {"trace", true, nullptr},
    {"json", false, nullptr},       {"on-pause", true, "run"},       {"loop", true, "run"},
    {"relative", false, "execute"}, {"high", false, "velocity"},     {"help", false, nullptr},
    {"version", false, nullptr},
};

// Linear search by exact, case-sensitive name; null means an unknown option.
const OptionInfo* findOption(const QString& name)
{
    for (const OptionInfo& option : kOptions)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

// Null means the word is no subcommand; parseCommandLine treats that as an error only for the
// first non-option word.
const SubcommandEntry* findSubcommand(const QString& name)
{
    for (const SubcommandEntry& entry : kSubcommands)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

// A result with no CommandLine, which tells the caller to print error instead of running anything.
ParsedCommandLine failure(const QString& error)
{
    return {std::nullopt, error};
}

// Accepts only whole numbers from 1 to 10: "3" gives 3, while "0", "11" and anything wholeInteger
// refuses give nothing.
std::optional<int> slotNumber(const QString& text)
{
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value || *value < 1 || *value > 10)
        return std::nullopt;
    return static_cast<int>(*value);
}

// A target in micrometres whose microsteps fit the controller's 32-bit counters.
std::optional<int32_t> targetUm(const QString& text)
{
    // The division truncates, so limit times kMicrostepsPerUm can never exceed the largest
    // int32_t, and the negative bound is mirrored, so both signs fit.
    constexpr int64_t limit = std::numeric_limits<int32_t>::max() / kMicrostepsPerUm;
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value || *value < -limit || *value > limit)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

}  // namespace

// Reads every word before it checks any cross-word rule, so an error in the argument count or in a
// value is found only after the options are known.
ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    const SubcommandEntry* subcommand = nullptr;
    QStringList positional;
    QStringList seenOptions;
    QString velocityText;
    // help and version are only noted during the loop; the loop never acts on them, which lets
    // "-h" anywhere win over a missing subcommand or a bad argument count.
    bool help = false;
    bool version = false;
    // Kept apart from speedFactor because the default 1.0 cannot tell whether --speed-factor was
    // given.
    bool speedFactorGiven = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // "-h" is the only short form; any other word that starts with a single "-" is a
        // subcommand name or a positional word, so "-100" is an argument.
        if (word == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (!word.startsWith(QLatin1String("--"))) {
            // The first word that is not an option picks the subcommand; each later word is
            // positional, even one that matches a subcommand name.
            if (!subcommand) {
                subcommand = findSubcommand(word);
                if (!subcommand)
                    return failure(QStringLiteral("unknown subcommand \"%1\"").arg(word));
            } else {
                positional << word;
            }
            continue;
        }
        // For "--loop=3", equals is 6, so the name is mid(2, 4), "loop", and the value is "3";
        // without "=", mid(2, -1) takes the whole rest of the word.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionInfo* option = findOption(name);
        // A bare "--" yields an empty name, which matches no option and fails here.
        if (!option)
            return failure(QStringLiteral("unknown option --%1").arg(name));
        QString value;
        if (option->takesValue) {
            // An "=" value takes precedence; otherwise the next word is used up as the value even
            // when it begins with "--", and ++i skips it.
            if (equals >= 0)
                value = word.mid(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return failure(QStringLiteral("--%1 needs a value").arg(name));
        } else if (equals >= 0) {
            return failure(QStringLiteral("--%1 takes no value").arg(name));
        }
        // Recorded so the onlyFor check after the loop can run once the subcommand is known; a
        // repeated option appears more than once, which changes nothing.
        seenOptions << name;

        // A repeated option overwrites the earlier value, except --port, which appends each
        // mapping in order.
        if (name == QLatin1String("simulate")) {
            line.simulate = true;
        } else if (name == QLatin1String("speed-factor")) {
            bool ok = false;
            line.speedFactor = value.toDouble(&ok);
            if (!ok || !std::isfinite(line.speedFactor) || line.speedFactor <= 0)
                return failure(
                    QStringLiteral("--speed-factor takes a number above 0, not \"%1\"").arg(value));
            speedFactorGiven = true;
        } else if (name == QLatin1String("port")) {
            line.portMappings << value;
        } else if (name == QLatin1String("device")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--device needs a device path"));
            line.device = value;
        } else if (name == QLatin1String("baud")) {
            const std::optional<int64_t> rate = wholeInteger(value);
            // The bound keeps the rate inside a 32-bit signed int.
            if (!rate || *rate <= 0 || *rate > std::numeric_limits<int32_t>::max())
                return failure(
                    QStringLiteral("--baud takes a baud rate such as 9600, not \"%1\"").arg(value));
            // The baud rate is stored as the decimal text of the parsed number, not as the word
            // typed.
            line.baud = QString::number(*rate);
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
            // 0 is allowed and means passes until halted; the upper bound keeps the cast to int
            // below exact.
            if (!passes || *passes < 0 || *passes > std::numeric_limits<int>::max())
                return failure(QStringLiteral("--loop takes a number of passes (0: until halted), not \"%1\"")
                                   .arg(value));
            line.loop = static_cast<int>(*passes);
        } else if (name == QLatin1String("relative")) {
            line.relative = true;
        } else if (name == QLatin1String("high")) {
            line.high = true;
        } else if (name == QLatin1String("help")) {
            help = true;
        } else if (name == QLatin1String("version")) {
            version = true;
        }
    }

    // Help wins over everything found after the loop and returns a default CommandLine, whose
    // command is Help, dropping all other options.
    if (help)
        return {CommandLine{}, {}};
    // Version comes next and keeps the other options, but skips every later check, so "--version
    // move" is not refused for missing X Y Z.
    if (version) {
        line.command = Subcommand::Version;
        return {line, {}};
    }
    if (!subcommand)
        return failure(QStringLiteral("no subcommand given"));
    line.command = subcommand->command;
    // The help and version subcommands likewise skip the argument and option checks below.
    if (line.command == Subcommand::Help || line.command == Subcommand::Version)
        return {line, {}};

    for (const QString& name : seenOptions) {
        const OptionInfo* option = findOption(name);
        // option cannot be null here: each name in seenOptions was found by findOption during the
        // loop.
        if (option->onlyFor && QLatin1String(option->onlyFor) != QLatin1String(subcommand->name))
            return failure(QStringLiteral("--%1 belongs to %2").arg(name, QLatin1String(option->onlyFor)));
    }
    // Checked only now because --speed-factor and --simulate may come in either order.
    if (speedFactorGiven && !line.simulate)
        return failure(QStringLiteral("--speed-factor works only with --simulate"));
    if (!line.device.isEmpty() && line.simulate)
        return failure(QStringLiteral("--device and --simulate exclude each other"));
    // The argument count is checked before the switch below, so the cases there may index
    // positional without a bounds check.
    if (positional.size() != subcommand->argumentCount) {
        if (subcommand->argumentCount == 0)
            return failure(QStringLiteral("%1 takes no arguments").arg(QLatin1String(subcommand->name)));
        return failure(QStringLiteral("%1 takes %2")
                           .arg(QLatin1String(subcommand->name), QLatin1String(subcommand->arguments)));
    }

    // Only subcommands whose arguments need parsing have a case; Position and Status have nothing
    // to parse.
    switch (line.command) {
        case Subcommand::Run:
            line.file = positional[0];
            break;
        case Subcommand::Download:
        case Subcommand::Upload:
        // Upload and Download take SLOT then FILE; Execute takes only SLOT, so positional[1] is
        // read only for the first two.
        case Subcommand::Execute: {
            const std::optional<int> slot = slotNumber(positional[0]);
            if (!slot)
                return failure(
                    QStringLiteral("SLOT is a program slot from 1 to 10, not \"%1\"").arg(positional[0]));
            line.slot = *slot;
            if (line.command != Subcommand::Execute)
                line.file = positional[1];
            break;
        }
        case Subcommand::Move: {
            // Pointers into targetUm so one loop fills X, Y and Z in the order the words were
            // given; the first bad word fails the whole move.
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
            // The resolution depends on --high, so the same V can be accepted at low resolution
            // and refused at high; every outcome of checkVelocityEntry has its own message.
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
        // Position, Status, Help and Version need nothing more here.
        default:
            break;
    }
    return {line, {}};
}

// The parser never reads this text, so a change to kSubcommands or kOptions has to be copied into
// it by hand.
QString usageText()
{
    return QStringLiteral(
        "Usage: vorix-run [options] SUBCOMMAND [arguments]\n"
        "Drives the stage controller from the command line, with the same bytes on the wire as the window.\n"
        "\n"
        "Subcommands:\n"
        "  run FILE [--loop N] [--on-pause continue|halt]\n"
        "                         run a command list as Execute Host Programs does; --loop N runs it\n"
        "                         N times (0: until halted). A Pause line asks on the terminal; without\n"
        "                         one, --on-pause decides, and the run halts there without it\n"
        "  download SLOT FILE     store the command list FILE as the program in slot 1..10\n"
        "  upload SLOT FILE       write the program in slot 1..10 to FILE as a command list\n"
        "  execute SLOT [--relative]\n"
        "                         run the program stored in slot 1..10 (absolute unless --relative)\n"
        "  position               print the stage position in micrometres: X Y Z\n"
        "  move X Y Z             move to X Y Z (micrometres), wait, and print the position reached\n"
        "  status                 print the controller's 19 status values as a Status line\n"
        "  velocity V [--high]    set the velocity to V um/s (0..6550) at low resolution, or with\n"
        "                         --high at high resolution (at most 1310)\n"
        "\n"
        "Options:\n"
        "  --simulate             use a simulated controller instead of the serial port\n"
        "  --speed-factor F       with --simulate: moves run F times faster than real time\n"
        "  --port COMn=DEVICE     send a port name to a device (repeatable), e.g. COM1=/dev/ttyUSB0\n"
        "  --device PATH          use the device PATH for the configured port\n"
        "  --baud RATE            use this baud rate instead of the one in Vorix.ini\n"
        "  --trace FILE           record every byte to and from the controller in FILE\n"
        "  --json                 print position, status and progress as one JSON object per line\n"
        "  --help, --version\n"
        "\n"
        "The port, line settings and stored velocity come from Vorix.ini in the current directory when it\n"
        "is there (otherwise COM1, 9600,N,8,1 and 1000 um/s); vorix-run never writes that file.\n"
        "Ctrl+C or SIGTERM during a move or a run halts the stage, sends the stored velocity and exits\n"
        "with status 130; a second Ctrl+C exits at once.\n"
        "\n"
        "Exit status: 0 done, 1 other failure, 2 usage, 3 file, 4 serial port cannot be opened or set,\n"
        "5 controller silent, 6 serial line gone, 7 run halted at a Pause, 8 empty program slot,\n"
        "130 interrupted.\n");
}

}  // namespace vorix::cli
