// vorix-run: the stage controller from the command line. It never opens a window.
#include "CommandLine.h"
#include "ExitStatus.h"
#include "Interrupts.h"
#include "Runner.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorix-run"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const vorix::cli::ParsedCommandLine parsed = vorix::cli::parseCommandLine(arguments);
    if (!parsed.commandLine) {
        std::fprintf(stderr, "vorix-run: %s\nTry 'vorix-run --help'.\n", qUtf8Printable(parsed.error));
        return vorix::cli::kExitUsage;
    }
    vorix::cli::Interrupts interrupts;
    vorix::cli::Runner runner(*parsed.commandLine, &interrupts,
                              vorix::cli::ConsolePrompter::processConsole());
    return runner.exec();
}
