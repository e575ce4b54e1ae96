#include "CommandLine.h"

#include "link/PortMap.h"
#include "runtime/SimulatorStart.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace vorix {

namespace {

// The launcher switches come as "/Embedding", "-Embedding" or "--embedding", in any case.
bool isLauncherSwitch(const QString& argument, QLatin1StringView name)
{
    QStringView word(argument);
    if (word.startsWith(QLatin1String("--")))
        word = word.mid(2);
    else if (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('/')))
        word = word.mid(1);
    else
        return false;
    return word.compare(name, Qt::CaseInsensitive) == 0;
}

StartOptions refused(const QString& why)
{
    StartOptions options;
    options.outcome = StartOptions::Outcome::Refused;
    options.message = QStringLiteral("vorix: ") + why + QLatin1Char('\n');
    return options;
}

}  // namespace

StartOptions parseStartOptions(const QStringList& arguments)
{
    StartOptions options;
    // The launcher switches are taken out first: the parser would read "-Embedding" as a row of
    // one-letter options and "/Embedding" as a file.
    QStringList rest;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i > 0 && !optionsEnded) {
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
        }
        rest << argument;
    }
    if (rest.isEmpty())
        rest << QStringLiteral("vorix");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drives a three-axis micromanipulator stage through its controller.\n"
        "The embedded and automated start switches (-Embedding, -Automation, also written with /) are\n"
        "accepted for launchers that pass them; the program then starts as usual, with its window."));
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
    parser.addOptions({simulate, speed, port, trace});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A Vorix document (*.dat) to open."),
                                 QStringLiteral("[file]"));

    if (!parser.parse(rest))
        return refused(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        options.outcome = StartOptions::Outcome::ShowHelp;
        // Answered before there is an application object, so the parser cannot know the program's name.
        options.message =
            parser.helpText().replace(QLatin1String("<executable_name>"), QFileInfo(rest.first()).fileName());
        return options;
    }
    if (parser.isSet(version)) {
        options.outcome = StartOptions::Outcome::ShowVersion;
        options.message = QStringLiteral("Vorix %1\n").arg(QLatin1String(kVersionText));
        return options;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return refused(QStringLiteral("give at most one file to open"));
    options.documentFile = files.value(0);

    options.simulate = parser.isSet(simulate);
    if (options.simulate) {
        const std::optional<double> factor = parseSpeedFactor(parser.value(speed));
        if (!factor)
            return refused(QStringLiteral("--speed-factor takes a number above 0"));
        options.speedFactor = *factor;
    }
    options.portMappings = parser.values(port);
    PortMap check;
    for (const QString& assignment : options.portMappings)
        if (!check.addMapping(assignment))
            return refused(QStringLiteral("--port takes COMn=DEVICE, not \"%1\"").arg(assignment));
    options.traceFile = parser.value(trace);
    return options;
}

}  // namespace vorix
