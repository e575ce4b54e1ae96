/*
 * Parses vorix-run's words against the subcommand and option table of RequestWords and builds the
 * usage text from the same table. parseCommandLine walks the words once. Each option is applied to
 * a CommandLine as it comes and remembered. The first other word picks the subcommand, and the
 * words after it are kept as positionals. Help and version then cut the checks short. Otherwise
 * the remembered options are checked against the subcommand and against each other, and the
 * positionals are read in order. The first failure returns no command line and a one-line error.
 * stepTarget, stepWayName and wantsJson are small helpers used beside the parser.
 */
#include "CommandLine.h"

#include "RequestWords.h"

#include <algorithm>
#include <limits>

namespace vorix::cli {

namespace {

ParsedCommandLine failure(const QString& error)
{
    return {std::nullopt, error};
}

// The option a word stands for before any "--": "-h", "--name" or "--name=value"; null for an argument.
// *name is the name as given, for the errors.
const RequestOption* optionWord(const QString& word, QString* name, bool* unknown)
{
    *unknown = false;
    if (word.size() == 2 && word[0] == QLatin1Char('-') && word[1] != QLatin1Char('-')) {
        const RequestOption* option = findShortOption(word[1]);
        *name = QLatin1String(option ? option->name : "");
        return option;
    }
    if (!word.startsWith(QLatin1String("--")))
        return nullptr;
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    *name = word.mid(2, equals < 0 ? -1 : equals - 2);
    const RequestOption* option = findRequestOption(*name);
    *unknown = !option;
    return option;
}

// The line's lines of the usage: the synopsis with the first line of its description beside it when
// there is room, the rest of the description under that.
void putUsage(QString& text, const QString& synopsis, const QString& description)
{
    // With the synopsis indented by two, one shorter than 22 characters is padded to column 23 and
    // followed by the first description line; a longer one puts the whole description on the
    // following lines, indented 23.
    constexpr int kDescriptionColumn = 23;
    const QStringList lines = description.isEmpty() ? QStringList() : description.split(QLatin1Char('\n'));
    QString first = QStringLiteral("  ") + synopsis;
    qsizetype next = 0;
    if (!lines.isEmpty() && first.size() < kDescriptionColumn - 1)
        first = first.leftJustified(kDescriptionColumn) + lines[next++];
    text += first + QLatin1Char('\n');
    for (; next < lines.size(); ++next)
        text += QString(kDescriptionColumn, QLatin1Char(' ')) + lines[next] + QLatin1Char('\n');
}

}  // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    const RequestWord* subcommand = nullptr;
    QStringList positional;
    QList<const RequestOption*> seenOptions;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Only the first "--" ends the options; a later one is taken as a subcommand or an
        // argument.
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        bool unknown = false;
        const RequestOption* option = optionsEnded ? nullptr : optionWord(word, &name, &unknown);
        // Only long forms set unknown, so the message always shows "--".
        if (unknown)
            return failure(QStringLiteral("unknown option --%1").arg(name));
        if (!option) {
            // The first non-option word is the subcommand wherever it stands, so options may come
            // before or after it.
            if (!subcommand) {
                subcommand = findRequestWord(word);
                if (!subcommand)
                    return failure(QStringLiteral("unknown subcommand \"%1\"").arg(word));
            } else {
                positional << word;
            }
            continue;
        }
        // Only long forms can carry "=value"; a short option takes its value from the next word.
        const qsizetype equals = word.startsWith(QLatin1String("--")) ? word.indexOf(QLatin1Char('=')) : -1;
        QString value;
        if (option->kind != WordKind::Flag) {
            if (equals >= 0)
                value = word.mid(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return failure(QStringLiteral("--%1 needs a value").arg(name));
        } else if (equals >= 0) {
            return failure(QStringLiteral("--%1 takes no value").arg(name));
        }
        seenOptions << option;
        // Help and version are only noted here, so a later unknown option or an apply error still
        // fails the parse.
        help = help || option->asksForHelp;
        version = version || option->asksForVersion;
        if (option->apply) {
            const QString error = option->apply(line, value);
            if (!error.isEmpty())
                return failure(error);
        }
    }

    // Help wins over version and over a missing subcommand; it returns a fresh CommandLine, whose
    // command is Help, and drops the options already applied.
    if (help)
        return {CommandLine{}, {}};
    if (version) {
        line.command = Subcommand::Version;
        return {line, {}};
    }
    if (!subcommand)
        return failure(QStringLiteral("no subcommand given"));
    line.command = subcommand->command;
    // The help and version subcommands skip the option and argument checks.
    if (line.command == Subcommand::Help || line.command == Subcommand::Version)
        return {line, {}};

    const auto seen = [&](const char* name) {
        return std::any_of(seenOptions.begin(), seenOptions.end(),
                           [&](const RequestOption* option) { return qstrcmp(option->name, name) == 0; });
    };
    // Every option given must belong to the subcommand; the checks run in the order the words
    // came, and the first failure is reported.
    for (const RequestOption* option : seenOptions)
        if (!takesOption(*subcommand, *option))
            return failure(QStringLiteral("--%1 belongs to %2")
                               .arg(QLatin1String(option->name), wordList(wordsTaking(*option))));
    // needs and excludes are looked up among all the options seen, wherever they stood on the
    // line.
    for (const RequestOption* option : seenOptions) {
        if (option->needs && !seen(option->needs))
            return failure(QStringLiteral("--%1 works only with --%2")
                               .arg(QLatin1String(option->name), QLatin1String(option->needs)));
        if (option->excludes && seen(option->excludes))
            return failure(QStringLiteral("--%1 and --%2 exclude each other")
                               .arg(QLatin1String(option->name), QLatin1String(option->excludes)));
    }
    // The count must match exactly; the error lists the expected arguments by their shown names.
    if (positional.size() != subcommand->arguments.size()) {
        if (subcommand->arguments.isEmpty())
            return failure(QStringLiteral("%1 takes no arguments").arg(QLatin1String(subcommand->name)));
        QStringList shown;
        for (const RequestArgument& argument : subcommand->arguments)
            shown << QLatin1String(argument.shown);
        return failure(
            QStringLiteral("%1 takes %2").arg(QLatin1String(subcommand->name), shown.join(QLatin1Char(' '))));
    }
    for (qsizetype i = 0; i < positional.size(); ++i) {
        // Each word is read by the argument definition at the same index.
        const QString error = readArgument(*subcommand, subcommand->arguments[i], positional[i], line);
        if (!error.isEmpty())
            return failure(error);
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
    // Values outside the enum give "X".
    return "X";
}

StagePosition stepTarget(StagePosition microsteps, StepWay axis, int32_t um)
{
    Q_ASSERT(axis == StepWay::X || axis == StepWay::Y || axis == StepWay::Z);
    int32_t* axes[] = {&microsteps.X, &microsteps.Y, &microsteps.Z};
    // The clamp keeps the index within the three axes even when the assert is compiled out.
    int32_t* const value = axes[std::clamp(int(axis), 0, 2)];
    // The sum is taken in 64 bits and then saturated, so a target beyond 2147483647 microsteps
    // becomes 2147483647 instead of wrapping.
    const int64_t target = int64_t{*value} + int64_t{um} * kMicrostepsPerUm;
    *value = static_cast<int32_t>(std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    return microsteps;
}

QString usageText()
{
    QString text = QStringLiteral(
        "Usage: vorix-run [OPTIONS] SUBCOMMAND [ARGUMENTS]\n"
        "Drives the stage controller from the command line, with the same bytes on the\n"
        "wire as the window. Positions are whole micrometres.\n"
        "\n"
        "Subcommands:\n");
    // Subcommands appear in table order, and one word may give several usage lines.
    for (const RequestWord& word : requestWords())
        for (const UsageEntry& entry : word.usage)
            putUsage(text, QLatin1String(entry.synopsis), QLatin1String(entry.description));
    text += QStringLiteral(
        "FILE - is standard input (run, download, check).\n"
        "\n"
        "Options:\n");
    for (const RequestOption& option : requestOptions()) {
        // Options without help text are left out of the usage but are still parsed.
        if (!option.help)
            continue;
        QString synopsis = QStringLiteral("--") + QLatin1String(option.name);
        // With a short name the synopsis reads like "-h, --help".
        if (option.shortName)
            synopsis = QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName)) + synopsis;
        if (option.kind != WordKind::Flag)
            synopsis += QLatin1Char(' ') + QLatin1String(option.valueName);
        putUsage(text, synopsis, QLatin1String(option.help));
    }
    text += QStringLiteral(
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
    return text;
}

bool wantsJson(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        // Stops at "--" as the parser does, so "run -- --json" is not JSON; only the exact word
        // "--json" counts, not "--json=…".
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("--json"))
            return true;
    }
    return false;
}

}  // namespace vorix::cli
