// vorix-run: the stage controller from the command line. It never opens a window.
#include "CommandLine.h"
#include "ExitStatus.h"
#include "Runner.h"
#include "runtime/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdio>

namespace {

// A standard stream that was closed when the program started gets /dev/null opened read-only in its
// place: nothing else (the serial port) can take its number, and a write to it still fails.
void holdClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        const int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    holdClosedStandardStreams();
    // Output to a pipe that was closed is a failed write (status 1), not the end of the program with
    // the stage still moving.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorix-run"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const vorix::cli::ParsedCommandLine parsed = vorix::cli::parseCommandLine(arguments);
    if (!parsed.commandLine) {
        if (vorix::cli::wantsJson(arguments)) {
            const QJsonObject error{{QStringLiteral("version"), vorix::cli::kJsonVersion},
                                    {QStringLiteral("error"), parsed.error},
                                    {QStringLiteral("exit"), int(vorix::cli::kExitUsage)}};
            std::printf("%s\n", QJsonDocument(error).toJson(QJsonDocument::Compact).constData());
        }
        std::fprintf(stderr, "vorix-run: %s\nTry 'vorix-run --help'.\n", qUtf8Printable(parsed.error));
        return vorix::cli::kExitUsage;
    }
    vorix::TerminationSignals interrupts(vorix::TerminationSignals::OnSecond::EndAtOnce);
    vorix::TerminationSignals::setFirstNote(
        "vorix-run: ending after the exchange under way; Ctrl+C again ends at once\n");
    vorix::TerminationSignals::setEndNote("vorix-run: ended at once\n");
    vorix::cli::Runner runner(*parsed.commandLine, &interrupts,
                              vorix::cli::ConsolePrompter::processConsole());
    return runner.exec();
}
