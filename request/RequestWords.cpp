/*
 * Defines the command line's words (subcommands) and options as two tables, together with the
 * lookups that the parser, the usage text and the control socket read them through. Each
 * RequestWord lists its positional arguments (each with a store and a value function), its own
 * options, whether it goes through the window, and its usage lines. Each RequestOption has an
 * apply that checks a value and writes it into CommandLine, returning an error text, or an empty
 * one on success. readArgument checks an argument's text according to its WordKind and then calls
 * its store with the text and a number worked out from it. Both tables are function-local statics,
 * built on first use and returned by reference, so the pointers the find functions return stay
 * valid.
 */
#include "RequestWords.h"

#include "runtime/SimulatorStart.h"
#include "settings/VelocityEntry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vorix::cli {

namespace {

// The order matters. kindChoices(StepWay) is built from this array, and the step store lambda
// indexes it with the position choiceIndex found, so the words and the ways stay lined up.
constexpr StepWay kStepWays[] = {StepWay::X, StepWay::Y, StepWay::Z, StepWay::Advance, StepWay::Withdraw};

// Longer than any move could take (a day), and short enough to be a timer's interval.
constexpr double kLongestTimeoutSeconds = 24 * 3600;

std::optional<int> slotNumber(const QString& text)
{
    const std::optional<int64_t> value = wholeInteger(text);
    // The text goes through wholeInteger, so "0", "11" and anything that is not a whole number all
    // give nullopt.
    if (!value || *value < 1 || *value > 10)
        return std::nullopt;
    return static_cast<int>(*value);
}

// The index of a choice, matched as the command line matches them: without regard to case.
std::optional<int> choiceIndex(const QStringList& choices, const QString& text)
{
    // Linear scan; the first case-insensitive match wins. Its position is the index that callers
    // map back to the array the choices came from.
    for (int i = 0; i < choices.size(); ++i)
        if (text.compare(choices[i], Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// A target in micrometres whose microsteps fit the controller's 32-bit counters.
std::optional<int32_t> targetUm(const QString& text)
{
    // The division rounds down, so limit × kMicrostepsPerUm never exceeds INT32_MAX. The bound is
    // applied the same way on both sides of zero, so a negative target converts just as safely.
    constexpr int64_t limit = std::numeric_limits<int32_t>::max() / kMicrostepsPerUm;
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value || *value < -limit || *value > limit)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

// What the usage shows for the arguments of `word` of one kind: "move takes X Y Z as whole micrometres".
QString shownOfKind(const RequestWord& word, WordKind kind)
{
    // Only arguments of the given kind are kept, in their table order, joined by single spaces.
    QStringList shown;
    for (const RequestArgument& argument : word.arguments)
        if (argument.kind == kind)
            shown << QLatin1String(argument.shown);
    return shown.join(QLatin1Char(' '));
}

QJsonValue fileValue(const CommandLine& line)
{
    // Shared by run, check, download and upload: the file argument is kept and reported as the
    // text given.
    return line.file;
}

void storeFile(CommandLine& line, const QString& text, int64_t)
{
    line.file = text;
}

// The text is ignored, because readArgument has already turned it into a slot from 1 to 10.
void storeSlot(CommandLine& line, const QString&, int64_t number)
{
    line.slot = static_cast<int>(number);
}

QJsonValue slotValue(const CommandLine& line)
{
    return line.slot;
}

// The options. The common ones come first, in the order the usage lists them.
const QList<RequestOption>& optionTable()
{
    // Options marked .common are taken by every word (see takesOption); the rest only by words
    // that name them in ownOptions. Options with socketField are passed by the control socket, and
    // their .value gives the field, where QJsonValue::Undefined means "leave it out".
    static const QList<RequestOption> table = {
        {.name = "direct",
         .kind = WordKind::Flag,
         .help = "open the port even when a Vorix window holds it (the\n"
                 "window's own requests otherwise go through it)",
         .common = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 line.direct = true;
                 return QString();
             }},
        {.name = "device",
         .kind = WordKind::Device,
         .valueName = "PATH",
         .help = "the serial device for the configured port",
         .common = true,
         .excludes = "simulate",
         .apply =
             [](CommandLine& line, const QString& value) {
                 // An empty value, as in --device=, is refused rather than stored as an empty
                 // path.
                 if (value.isEmpty())
                     return QStringLiteral("--device needs a device path");
                 line.device = value;
                 return QString();
             }},
        {.name = "port",
         .kind = WordKind::PortMapping,
         .valueName = "COMn=DEVICE",
         .help = "the device for a port name (repeatable)",
         .common = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 line.portMappings << value;
                 return QString();
             }},
        {.name = "baud",
         .kind = WordKind::BaudRate,
         .valueName = "RATE",
         .help = "2400, 4800, 9600 or 19200 instead of Vorix.ini's rate",
         .common = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 // The rate goes through wholeInteger and back to text before it is compared with
                 // the choices, so the stored text is always the number as QString::number writes
                 // it.
                 const std::optional<int64_t> rate = wholeInteger(value);
                 const QString rateText = rate ? QString::number(*rate) : QString();
                 if (!kindChoices(WordKind::BaudRate).contains(rateText))
                     return QStringLiteral("--baud takes %1, not \"%2\"")
                         .arg(wordList(kindChoices(WordKind::BaudRate)), value);
                 line.baud = rateText;
                 return QString();
             }},
        {.name = "timeout",
         .kind = WordKind::Seconds,
         .valueName = "SECONDS",
         .help = "the longest a move may take (execute: the program);\n"
                 "for move, step, goto, run and execute",
         .apply =
             [](CommandLine& line, const QString& value) {
                 bool ok = false;
                 line.timeoutSeconds = value.toDouble(&ok);
                 // Refuses text that is not a number, infinity and NaN, zero and negative values,
                 // and anything above a day. For example, "0.5" is accepted and "86401" is
                 // refused.
                 if (!ok || !std::isfinite(line.timeoutSeconds) || line.timeoutSeconds <= 0 ||
                     line.timeoutSeconds > kLongestTimeoutSeconds)
                     return QStringLiteral("--timeout takes a number of seconds above 0, not \"%1\"")
                         .arg(value);
                 return QString();
             }},
        {.name = "json",
         .kind = WordKind::Flag,
         .help = "one JSON object on stdout at the end, progress as JSON\n"
                 "lines on stderr",
         .common = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 line.json = true;
                 return QString();
             }},
        {.name = "trace",
         .kind = WordKind::WrittenFile,
         .valueName = "FILE",
         .help = "record every byte to and from the controller in FILE",
         .common = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 if (value.isEmpty())
                     return QStringLiteral("--trace needs a file name");
                 line.traceFile = value;
                 return QString();
             }},
        {.name = "simulate",
         .kind = WordKind::Flag,
         .help = "the simulated window on the configured port, when one\n"
                 "runs; otherwise a simulated controller new for each\n"
                 "call, keeping nothing from one call to the next",
         .common = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 line.simulate = true;
                 return QString();
             }},
        {.name = "speed-factor",
         .kind = WordKind::Factor,
         .valueName = "F",
         .help = "with --simulate: moves run F times faster",
         .common = true,
         .needs = "simulate",
         .apply =
             [](CommandLine& line, const QString& value) {
                 const std::optional<double> factor = parseSpeedFactor(value);
                 // parseSpeedFactor decides what counts as a factor; a rejection gives this
                 // message together with the text given.
                 if (!factor)
                     return QStringLiteral("--speed-factor takes a number above 0, not \"%1\"").arg(value);
                 line.speedFactor = *factor;
                 return QString();
             }},
        {.name = "help",
         .kind = WordKind::Flag,
         .shortName = 'h',
         .help = "this text;  -v, --version  the version",
         .common = true,
         .asksForHelp = true},
        {.name = "version", .kind = WordKind::Flag, .shortName = 'v', .common = true, .asksForVersion = true},

        // The options of some words, told of in those words' lines.
        {.name = "on-pause",
         .kind = WordKind::OnPause,
         .valueName = "continue|halt",
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 // These words match exactly, case included, unlike the arguments that go through
                 // choiceIndex.
                 if (value == QLatin1String("continue"))
                     line.onPause = OnPause::Continue;
                 else if (value == QLatin1String("halt"))
                     line.onPause = OnPause::Halt;
                 else
                     return QStringLiteral("--on-pause takes continue or halt, not \"%1\"").arg(value);
                 return QString();
             },
         .value = [](const CommandLine& line) -> QJsonValue {
             // OnPause::Ask gives Undefined, so the socket sends no on-pause field for it.
             if (line.onPause == OnPause::Ask)
                 return QJsonValue::Undefined;
             return line.onPause == OnPause::Continue ? QStringLiteral("continue") : QStringLiteral("halt");
         }},
        {.name = "note",
         .kind = WordKind::Text,
         .valueName = "TEXT",
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 line.note = value;
                 return QString();
             },
         .value = [](const CommandLine& line) -> QJsonValue {
             // An empty note gives no field.
             if (line.note.isEmpty())
                 return QJsonValue::Undefined;
             return line.note;
         }},
        {.name = "loop",
         .kind = WordKind::Passes,
         .valueName = "N",
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString& value) {
                 const std::optional<int64_t> passes = wholeInteger(value);
                 // The value must be from 0 to INT_MAX; 0 means "until halted", as the message
                 // says.
                 if (!passes || *passes < 0 || *passes > std::numeric_limits<int>::max())
                     return QStringLiteral("--loop takes a number of passes (0: until halted), not \"%1\"")
                         .arg(value);
                 line.loop = static_cast<int>(*passes);
                 return QString();
             },
         .value = [](const CommandLine& line) { return QJsonValue(line.loop); }},
        {.name = "relative",
         .kind = WordKind::Flag,
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 line.relative = true;
                 return QString();
             },
         .value = [](const CommandLine& line) { return QJsonValue(line.relative); }},
        {.name = "high",
         .kind = WordKind::Flag,
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 line.high = true;
                 return QString();
             },
         .value = [](const CommandLine& line) { return QJsonValue(line.high); }},
        {.name = "route",
         .kind = WordKind::Flag,
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 // Each of --route and --no-route refuses once the other has been applied, so the
                 // pair is refused in either order with the same message.
                 if (line.route == RouteChoice::SingleMove)
                     return QStringLiteral("--route and --no-route exclude each other");
                 line.route = RouteChoice::Route;
                 return QString();
             },
         .value = [](const CommandLine& line) -> QJsonValue {
             // Only the option that was chosen reports true. With neither given, both fields are
             // left out.
             return line.route == RouteChoice::Route ? QJsonValue(true) : QJsonValue(QJsonValue::Undefined);
         }},
        {.name = "no-route",
         .kind = WordKind::Flag,
         .socketField = true,
         .apply =
             [](CommandLine& line, const QString&) {
                 if (line.route == RouteChoice::Route)
                     return QStringLiteral("--route and --no-route exclude each other");
                 line.route = RouteChoice::SingleMove;
                 return QString();
             },
         .value = [](const CommandLine& line) -> QJsonValue {
             return line.route == RouteChoice::SingleMove ? QJsonValue(true)
                                                          : QJsonValue(QJsonValue::Undefined);
         }},
    };
    return table;
}

// The words, in the order the usage lists them (which is also the order "--timeout belongs to move,
// step, goto, run or execute" names them).
const QList<RequestWord>& wordTable()
{
    // Only words with throughWindow yield socket fields; for check, positions, help and version,
    // socketArguments and socketOptions are empty.
    static const QList<RequestWord> table = {
        {.name = "position",
         .command = Subcommand::Position,
         .throughWindow = true,
         .usage = {{"position", "print the stage position: X Y Z"}}},
        {.name = "move",
         .command = Subcommand::Move,
         .arguments = {{"x", "X", WordKind::Micrometres,
                        [](CommandLine& line, const QString&, int64_t um) { line.targetUm.X = int32_t(um); },
                        [](const CommandLine& line) { return QJsonValue(line.targetUm.X); }},
                       {"y", "Y", WordKind::Micrometres,
                        [](CommandLine& line, const QString&, int64_t um) { line.targetUm.Y = int32_t(um); },
                        [](const CommandLine& line) { return QJsonValue(line.targetUm.Y); }},
                       {"z", "Z", WordKind::Micrometres,
                        [](CommandLine& line, const QString&, int64_t um) { line.targetUm.Z = int32_t(um); },
                        [](const CommandLine& line) { return QJsonValue(line.targetUm.Z); }}},
         .ownOptions = {"timeout"},
         .throughWindow = true,
         .usage = {{"move X Y Z", "move to X Y Z, wait, print the position reached"}}},
        {.name = "step",
         .command = Subcommand::Step,
         .arguments =
             {{"axis", "X|Y|Z|advance|withdraw", WordKind::StepWay,
               [](CommandLine& line, const QString&, int64_t index) { line.stepWay = kStepWays[index]; },
               [](const CommandLine& line) { return QJsonValue(QLatin1String(stepWayName(line.stepWay))); }},
              {"delta", "DELTA", WordKind::Micrometres,
               [](CommandLine& line, const QString&, int64_t um) { line.stepUm = int32_t(um); },
               [](const CommandLine& line) { return QJsonValue(line.stepUm); }}},
         .ownOptions = {"timeout"},
         .throughWindow = true,
         .usage = {{"step X|Y|Z DELTA", "move one axis by DELTA from where the stage is"},
                   {"step advance|withdraw DELTA",
                    "move the tip DELTA um along the pipette set in\n"
                    "VorixPipette.ini (advance: towards the sample), in\n"
                    "straight legs that keep to its tolerance"}}},
        {.name = "goto",
         .command = Subcommand::Goto,
         .arguments = {{"preset", "home|1|2|3|previous|NAME", WordKind::Preset,
                        [](CommandLine& line, const QString& text, int64_t index) {
                            // A word that names no stored position names one of the book.
                            if (index < 0)
                                line.positionName = text.trimmed();
                            else
                                line.preset = int(index);
                        },
                        [](const CommandLine& line) {
                            // A book name takes precedence. Otherwise, preset indexes
                            // kPresetNames, the array kindChoices(Preset) is built from, so the
                            // stored index maps back to the word that was matched.
                            if (!line.positionName.isEmpty())
                                return QJsonValue(line.positionName);
                            return QJsonValue(QLatin1String(kPresetNames[line.preset]));
                        }}},
         .ownOptions = {"route", "no-route", "timeout"},
         .throughWindow = true,
         .usage = {{"goto home|1|2|3|previous|NAME [--route|--no-route]",
                    "move to a position stored in Vorix.ini, or to the\n"
                    "position NAME of the book of positions; with the\n"
                    "pipette's safe routes on (or --route), back out along\n"
                    "the pipette, travel, and go in along it; --no-route:\n"
                    "one move"}}},
        {.name = "mark",
         .command = Subcommand::Mark,
         .arguments = {{"name", "NAME", WordKind::PositionName,
                        [](CommandLine& line, const QString& text, int64_t) {
                            // The name is stored trimmed; readArgument has already refused a name
                            // that is blank once trimmed.
                            line.positionName = text.trimmed();
                        },
                        [](const CommandLine& line) { return QJsonValue(line.positionName); }}},
         .ownOptions = {"note"},
         .throughWindow = true,
         .usage = {{"mark NAME [--note TEXT]",
                    "read where the stage stands and keep it in the book of\n"
                    "positions (VorixPositions.json) under NAME, with a note"}}},
        {.name = "positions",
         .command = Subcommand::Positions,
         .usage = {{"positions",
                    "list the book of positions: name, X Y Z in um, note\n"
                    "(read from VorixPositions.json; no controller needed)"}}},
        {.name = "halt",
         .command = Subcommand::Halt,
         .throughWindow = true,
         .usage = {{"halt",
                    "stop a stage that another program left moving, send\n"
                    "the stored velocity, print the position"}}},
        {.name = "velocity",
         .command = Subcommand::Velocity,
         .arguments = {{"velocity", "V", WordKind::Velocity,
                        [](CommandLine& line, const QString&, int64_t velocity) {
                            // checkVelocityEntry has already accepted the value, and the usage
                            // text gives 6550 as its upper bound, which fits in 16 bits.
                            line.velocity = uint16_t(velocity);
                        },
                        [](const CommandLine& line) { return QJsonValue(line.velocity); }}},
         .ownOptions = {"high"},
         .throughWindow = true,
         .usage = {{"velocity V [--high]",
                    "set the velocity to V um/s (0..6550; with --high, the\n"
                    "high resolution, at most 1310)"}}},
        {.name = "status",
         .command = Subcommand::Status,
         .throughWindow = true,
         .usage = {{"status",
                    "print the controller's 19 status values as a Status\n"
                    "line"}}},
        {.name = "run",
         .command = Subcommand::Run,
         .arguments = {{"file", "FILE", WordKind::ReadFile, storeFile, fileValue}},
         .ownOptions = {"loop", "on-pause", "timeout"},
         .throughWindow = true,
         .usage = {{"run FILE [--loop N] [--on-pause continue|halt]",
                    "run a command list as Execute Host Programs does;\n"
                    "--loop N runs it N times (0: until halted). A Pause\n"
                    "line asks on the terminal; without one, --on-pause\n"
                    "decides, and without that the run halts there"}}},
        // A check needs no controller: it is done where it is asked, never in the window.
        {.name = "check",
         .command = Subcommand::Check,
         .arguments = {{"file", "FILE", WordKind::ReadFile, storeFile, fileValue}},
         .usage = {{"check FILE",
                    "report the lines of a command list that would not do\n"
                    "what they seem to (status 9 when there are any)"}}},
        {.name = "download",
         .command = Subcommand::Download,
         .arguments = {{"slot", "SLOT", WordKind::Slot, storeSlot, slotValue},
                       {"file", "FILE", WordKind::ReadFile, storeFile, fileValue}},
         .throughWindow = true,
         .usage = {{"download SLOT FILE", "store a command list as the program in slot 1..10"}}},
        {.name = "upload",
         .command = Subcommand::Upload,
         .arguments = {{"slot", "SLOT", WordKind::Slot, storeSlot, slotValue},
                       {"file", "FILE", WordKind::WrittenFile, storeFile, fileValue}},
         .throughWindow = true,
         .usage = {{"upload SLOT FILE", "write the program in slot 1..10 to FILE"}}},
        {.name = "execute",
         .command = Subcommand::Execute,
         .arguments = {{"slot", "SLOT", WordKind::Slot, storeSlot, slotValue}},
         .ownOptions = {"relative", "timeout"},
         .throughWindow = true,
         .usage = {{"execute SLOT [--relative]", "run the program in slot 1..10 (absolute by default)"}}},
        {.name = "help", .command = Subcommand::Help, .usage = {{"help, version", ""}}},
        {.name = "version", .command = Subcommand::Version},
    };
    return table;
}

}  // namespace

QStringList kindChoices(WordKind kind)
{
    QStringList choices;
    // Only kinds with a fixed set of words have choices. Every other kind gives an empty list.
    switch (kind) {
        case WordKind::Slot:
            // The slots are written as "1" to "10", in the range slotNumber accepts.
            for (int slot = 1; slot <= 10; ++slot)
                choices << QString::number(slot);
            break;
        case WordKind::StepWay:
            for (const StepWay way : kStepWays)
                choices << QLatin1String(stepWayName(way));
            break;
        case WordKind::Preset:
            for (const char* name : kPresetNames)
                choices << QLatin1String(name);
            break;
        case WordKind::OnPause:
            choices << QStringLiteral("continue") << QStringLiteral("halt");
            break;
        case WordKind::BaudRate:
            for (const char* rate : kBaudRates)
                choices << QLatin1String(rate);
            break;
        default:
            break;
    }
    return choices;
}

const QList<RequestWord>& requestWords()
{
    return wordTable();
}

const QList<RequestOption>& requestOptions()
{
    return optionTable();
}

const RequestWord& requestWord(Subcommand command)
{
    // Each Subcommand passed here must have an entry in the table; when none matches, the end is
    // marked Q_UNREACHABLE.
    for (const RequestWord& word : wordTable())
        if (word.command == command)
            return word;
    Q_UNREACHABLE();
}

const RequestWord* findRequestWord(const QString& name)
{
    // The name must match exactly, case included; an unknown name gives nullptr.
    for (const RequestWord& word : wordTable())
        if (name == QLatin1String(word.name))
            return &word;
    return nullptr;
}

const RequestOption* findRequestOption(const QString& name)
{
    for (const RequestOption& option : optionTable())
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

const RequestOption* findShortOption(QChar shortName)
{
    // A shortName of 0 means the option has no short form. In this table only help ('h') and
    // version ('v') have one.
    for (const RequestOption& option : optionTable())
        if (option.shortName != 0 && shortName == QLatin1Char(option.shortName))
            return &option;
    return nullptr;
}

bool takesOption(const RequestWord& word, const RequestOption& option)
{
    // A common option is taken by every word, whatever ownOptions says.
    return option.common || word.ownOptions.contains(QLatin1String(option.name));
}

QStringList wordsTaking(const RequestOption& option)
{
    QStringList names;
    // Only ownOptions are consulted, so a common option gives an empty list. "timeout" gives move,
    // step, goto, run and execute, in table order.
    for (const RequestWord& word : wordTable())
        if (word.ownOptions.contains(QLatin1String(option.name)))
            names << QLatin1String(word.name);
    return names;
}

QStringList socketArguments(const RequestWord& word)
{
    QStringList fields;
    // The field names follow the order of the arguments: move gives x, y, z and download gives
    // slot, file.
    if (word.throughWindow)
        for (const RequestArgument& argument : word.arguments)
            fields << QLatin1String(argument.field);
    return fields;
}

QStringList socketOptions(const RequestWord& word)
{
    QStringList fields;
    if (word.throughWindow)
        for (const QString& name : word.ownOptions)
            if (findRequestOption(name)->socketField)
                fields << name;
    return fields;
}

const RequestArgument* fileArgument(const RequestWord& word)
{
    // The first argument of a file kind: a ReadFile for run, check and download, a WrittenFile for
    // upload.
    for (const RequestArgument& argument : word.arguments)
        if (argument.kind == WordKind::ReadFile || argument.kind == WordKind::WrittenFile)
            return &argument;
    return nullptr;
}

QString readArgument(const RequestWord& word, const RequestArgument& argument, const QString& text,
                     CommandLine& line)
{
    const QString name = QLatin1String(word.name);
    // The number stays 0 for kinds that carry only text (files and position names); their stores
    // ignore it.
    int64_t number = 0;
    switch (argument.kind) {
        case WordKind::ReadFile:
            break;
        case WordKind::WrittenFile:
            // A written file cannot be the standard-input name, since there would be no file to
            // write.
            if (text == QLatin1String(kStandardInputName))
                return QStringLiteral("%1 writes a file: give its name, not \"-\"").arg(name);
            break;
        case WordKind::Slot: {
            const std::optional<int> slot = slotNumber(text);
            if (!slot)
                return QStringLiteral("%1 is a program slot from 1 to 10, not \"%2\"")
                    .arg(QLatin1String(argument.shown), text);
            number = *slot;
            break;
        }
        case WordKind::Micrometres: {
            const std::optional<int32_t> um = targetUm(text);
            if (!um)
                return QStringLiteral("%1 takes %2 as whole micrometres, not \"%3\"")
                    .arg(name, shownOfKind(word, WordKind::Micrometres), text);
            number = *um;
            break;
        }
        case WordKind::StepWay: {
            const std::optional<int> way = choiceIndex(kindChoices(WordKind::StepWay), text);
            if (!way)
                return QStringLiteral("%1 takes the axis X, Y or Z, or advance or withdraw, not \"%2\"")
                    .arg(name, text);
            number = *way;
            break;
        }
        case WordKind::Preset: {
            const QStringList presets = kindChoices(WordKind::Preset);
            const std::optional<int> preset = choiceIndex(presets, text);
            // A word that is no preset is taken as a book name unless it is blank. The number -1
            // tells the store to keep the text: "Home" finds home, while "lab 2" is stored as a
            // name.
            if (!preset && text.trimmed().isEmpty())
                return QStringLiteral("%1 takes %2 or the name of a position in the book, not \"%3\"")
                    .arg(name, presets.join(QStringLiteral(", ")), text);
            number = preset ? *preset : -1;
            break;
        }
        case WordKind::PositionName:
            if (text.trimmed().isEmpty())
                return QStringLiteral("%1 takes a name for the position, not \"%2\"").arg(name, text);
            break;
        case WordKind::Velocity: {
            // The bound depends on line.high as it stands when this runs, so --high tightens the
            // check only if it has been applied before the velocity is read.
            const VelocityCheck check =
                checkVelocityEntry(text, line.high ? kResolutionHigh : kResolutionLow);
            switch (check.result) {
                case VelocityEntry::Accepted:
                    number = check.velocity;
                    break;
                case VelocityEntry::NotInteger:
                    return QStringLiteral("%1 takes a whole number of um/s, not \"%2\"").arg(name, text);
                case VelocityEntry::OutOfRange:
                    return QStringLiteral("the velocity must be between 0 and %1 um/s").arg(kVelocityMax);
                case VelocityEntry::TooFastForHighResolution:
                    return QStringLiteral("the velocity must be at most %1 um/s in high resolution (--high)")
                        .arg(kHighResolutionVelocityMax);
            }
            break;
        }
        default:
            // Flag, Device and other option kinds are never argument kinds, so this branch only
            // fires if a table entry is wrong.
            Q_ASSERT_X(false, "readArgument", "a kind that no argument takes");
            break;
    }
    // The store runs only after the text has passed its kind's check, with the number that check
    // produced.
    argument.store(line, text, number);
    return {};
}

QString wordList(QStringList words)
{
    // Gives "", "a", "a or b", then "a, b or c"; takeLast removes the last word from the local
    // copy before the rest are joined.
    if (words.size() <= 1)
        return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

}  // namespace vorix::cli
