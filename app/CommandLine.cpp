/*
 * Turns the program's arguments into `StartOptions` in two passes. The first pass takes the
 * launcher switches and the Qt toolkit options out by hand, because `QCommandLineParser` would
 * misread them. Everything else goes to the parser, which knows help, version, the program's own
 * options and one optional file. Any problem ends the parse with a Refused outcome whose message
 * comes from `refused`. Help and version return early with their text, and the options are checked
 * only after that.
 */
#include "CommandLine.h"

#include "link/PortMap.h"
#include "runtime/SimulatorStart.h"
#include "vorix/Version.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace vorix {

namespace {

// The launcher switches come as "/Embedding", "-Embedding" or "--embedding", in any case.
bool isLauncherSwitch(const QString& argument, QLatin1StringView name)
{
    // Strips one prefix: two characters for "--", one for "-" or "/". "/EMBEDDING" becomes
    // "EMBEDDING", which matches "Embedding" because the comparison ignores case; an argument
    // without a prefix is never a switch.
    QStringView word(argument);
    if (word.startsWith(QLatin1String("--")))
        word = word.mid(2);
    else if (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('/')))
        word = word.mid(1);
    else
        return false;
    return word.compare(name, Qt::CaseInsensitive) == 0;
}

// Every refusal carries the same "vorix: " prefix and ends with a hint to run the help.
StartOptions refused(const QString& why)
{
    StartOptions options;
    options.outcome = StartOptions::Outcome::Refused;
    options.message = QStringLiteral("vorix: ") + why + QStringLiteral("\nTry 'vorix --help'\n");
    return options;
}

// The options that the Qt toolkit reads for itself from any program's command line, as Qt documents
// them: written with one dash or two, a value as the next argument or, for a few, after "=".
struct ToolkitOption {
    // None takes no value, Next takes the following argument, NextOrAttached takes either the
    // following argument or text after "=", and Attached takes only text after "=".
    enum Value { None, Next, NextOrAttached, Attached };
    const char* name;
    Value value;
    const char* valueName;
    const char* help;
};

constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", ToolkitOption::Next, "name[:options]",
     "Use the named window-system plugin (xcb, offscreen...)."},
    {"platformpluginpath", ToolkitOption::Next, "path", "Look for window-system plugins in path."},
    {"platformtheme", ToolkitOption::Next, "theme", "Use the named platform theme."},
    {"plugin", ToolkitOption::Next, "plugin", "Load an additional input plugin."},
    {"qwindowgeometry", ToolkitOption::Next, "geometry", "Place and size the main window (WxH+X+Y)."},
    {"qwindowicon", ToolkitOption::Next, "icon", "Give the main window this icon."},
    {"qwindowtitle", ToolkitOption::Next, "title", "Give the main window this title."},
    {"reverse", ToolkitOption::None, "", "Lay the window out from right to left."},
    {"session", ToolkitOption::Next, "session", "Restore the application from an earlier session."},
    {"display", ToolkitOption::Next, "hostname:screen", "Use this X11 display."},
    {"geometry", ToolkitOption::Next, "geometry", "Place and size the main window on X11 (WxH+X+Y)."},
    {"style", ToolkitOption::NextOrAttached, "style", "Use this widget style (Fusion, Windows...)."},
    {"stylesheet", ToolkitOption::NextOrAttached, "file", "Apply the style sheet in file."},
    {"widgetcount", ToolkitOption::None, "", "Report the widgets left undestroyed at the end."},
    {"qmljsdebugger", ToolkitOption::Attached, "port:N[,block]", "Let a QML debugger connect on port N."},
};

// The option a toolkit argument names, with its value written into it ("-style=fusion"), if any.
const ToolkitOption* toolkitOption(const QString& argument, bool* valueAttached)
{
    // Unlike the launcher switches, a leading "/" is not accepted here, so "/style" falls through
    // to the parser.
    QStringView word(argument);
    if (word.startsWith(QLatin1String("--")))
        word = word.mid(2);
    else if (word.startsWith(QLatin1Char('-')))
        word = word.mid(1);
    else
        return nullptr;
    // "-style=fusion" splits into the name "style" with an attached value; without "=" the whole
    // word is the name.
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    *valueAttached = equals >= 0;
    const QStringView name = *valueAttached ? word.left(equals) : word;
    for (const ToolkitOption& option : kToolkitOptions) {
        if (name != QLatin1String(option.name))
            continue;
        // An attached value is allowed only for NextOrAttached and Attached options, and a bare
        // name for every option except Attached ones. So "-reverse=x" and a bare "-qmljsdebugger"
        // both return null and go on to the parser.
        const bool wellFormed = *valueAttached ? option.value == ToolkitOption::NextOrAttached ||
                                                     option.value == ToolkitOption::Attached
                                               : option.value != ToolkitOption::Attached;
        // Names are matched exactly and are unique in the table, so "stylesheet" never matches
        // "style" and the first match decides.
        return wellFormed ? &option : nullptr;
    }
    return nullptr;
}

QString toolkitHelpText()
{
    QString text = QStringLiteral("\nOptions of the Qt toolkit (also written with two dashes):\n");
    for (const ToolkitOption& option : kToolkitOptions) {
        // Attached options show their value after "=", others after a space, and each usage is
        // padded to 32 characters so the help texts line up.
        QString usage = QStringLiteral("  -") + QLatin1String(option.name);
        if (option.value != ToolkitOption::None)
            usage += QLatin1Char(option.value == ToolkitOption::Attached ? '=' : ' ') +
                     QLatin1String(option.valueName);
        text += usage.leftJustified(32) + QLatin1Char(' ') + QLatin1String(option.help) + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

StartOptions parseStartOptions(const QStringList& arguments)
{
    StartOptions options;
    // The launcher switches are taken out first: the parser would read "-Embedding" as a row of
    // one-letter options and "/Embedding" as a file.
    QStringList rest;
    bool optionsEnded = false;
    // Element 0 is the program's name and always goes into `rest`, where the parser reads it as
    // the program.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i > 0 && !optionsEnded) {
            // The "--" itself still reaches `rest`, where the parser reads every later argument as
            // a file name; after it this loop takes nothing out.
            if (argument == QLatin1String("--"))
                optionsEnded = true;
            if (isLauncherSwitch(argument, QLatin1String("Embedding"))) {
                options.embeddingSwitch = true;
                continue;
            }
            if (isLauncherSwitch(argument, QLatin1String("Automation"))) {
                options.automationSwitch = true;
                continue;
            }
            // The toolkit's options go to the application object; the parser would read "-reverse"
            // as a row of one-letter options, one of them -v.
            bool valueAttached = false;
            if (const ToolkitOption* option = toolkitOption(argument, &valueAttached)) {
                options.toolkitArguments << argument;
                // For an option needing the next argument, that argument is kept even when it
                // starts with a dash ("-platform -x" keeps "-x"). A missing value refuses the
                // start instead of letting the toolkit fail later.
                if (option->value == ToolkitOption::Next ||
                    (option->value == ToolkitOption::NextOrAttached && !valueAttached)) {
                    if (i + 1 >= arguments.size())
                        return refused(QStringLiteral("%1 needs a value").arg(argument));
                    options.toolkitArguments << arguments[++i];
                }
                continue;
            }
        }
        rest << argument;
    }
    // The parser reads the first element as the program's name, and the help text takes
    // `rest.first()` for the name it prints.
    if (rest.isEmpty())
        rest << QStringLiteral("vorix");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drives a three-axis micromanipulator stage through its controller.\n"
        "The embedded and automated start switches (-Embedding, -Automation, also written with /) are\n"
        "accepted for launchers that pass them; the program then starts as usual, with its window.\n"
        "The Qt toolkit's own options (-platform, -style, -reverse...) are accepted too; --help-all\n"
        "lists them."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run on a simulated controller instead of real hardware."));
    const QCommandLineOption speed(
        QStringLiteral("speed-factor"),
        QStringLiteral("With --simulate: moves run F times faster than real time."), QStringLiteral("F"),
        QStringLiteral("1"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Send a port name to a device, e.g. COM1=/dev/ttyUSB0 (repeatable)."),
        QStringLiteral("COMn=DEVICE"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Record every byte to and from the controller in FILE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption noScripts(
        QStringLiteral("no-scripts"),
        QStringLiteral("Take no requests from scripts (vorix-run and others) through the control socket."));
    parser.addOptions({simulate, speed, port, trace, noScripts});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A Vorix document (*.dat) to open."),
                                 QStringLiteral("[file]"));

    // Unknown options and options missing their values fail here, and the parser's own error text
    // becomes the refusal.
    if (!parser.parse(rest))
        return refused(parser.errorText());
    // "help-all" is the option `addHelpOption` adds next to "help", so it is found by its name.
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (parser.isSet(help) || helpAll) {
        options.outcome = StartOptions::Outcome::ShowHelp;
        // Answered before there is an application object, so the parser cannot know the program's name
        // nor list the toolkit's options: both are filled in here.
        options.message =
            parser.helpText().replace(QLatin1String("<executable_name>"), QFileInfo(rest.first()).fileName());
        if (helpAll)
            options.message += toolkitHelpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.outcome = StartOptions::Outcome::ShowVersion;
        options.message = QStringLiteral("Vorix %1\n").arg(QLatin1String(kVersionText));
        return options;
    }
    const QStringList files = parser.positionalArguments();
    // No file gives an empty `documentFile`, because `value(0)` on an empty list returns an empty
    // string.
    if (files.size() > 1)
        return refused(QStringLiteral("give at most one file to open"));
    options.documentFile = files.value(0);

    options.simulate = parser.isSet(simulate);
    // Only the simulated controller can be hurried; the real stage moves at its own pace.
    if (parser.isSet(speed) && !options.simulate)
        return refused(QStringLiteral("--speed-factor works only with --simulate"));
    if (options.simulate) {
        // Without --speed-factor, the option's default "1" is parsed here.
        const std::optional<double> factor = parseSpeedFactor(parser.value(speed));
        if (!factor)
            return refused(QStringLiteral("--speed-factor takes a number above 0"));
        options.speedFactor = *factor;
    }
    options.portMappings = parser.values(port);
    // A throwaway map checks every assignment now, so a bad one is refused before any window
    // exists; the start adds the same strings again to the window's setup.
    PortMap check;
    for (const QString& assignment : options.portMappings)
        if (!check.addMapping(assignment))
            return refused(QStringLiteral("--port takes COMn=DEVICE, not \"%1\"").arg(assignment));
    options.traceFile = parser.value(trace);
    // Scripts are on unless --no-scripts was given.
    options.scripts = !parser.isSet(noScripts);
    return options;
}

}  // namespace vorix
