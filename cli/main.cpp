// vorix-run: the stage controller from the command line. It never opens a window.
#include "CommandLine.h"
#include "ExitStatus.h"
#include "Runner.h"
#include "runtime/TerminationSignals.h"
#include "script/ScriptClient.h"
#include "script/ScriptRequest.h"
#include "stage/SettingsFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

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

// Writes a line to a stream and checks that it went.
bool writeLine(std::FILE* stream, const QByteArray& text)
{
    const QByteArray line = text + '\n';
    return std::fwrite(line.constData(), 1, size_t(line.size()), stream) == size_t(line.size()) &&
           std::fflush(stream) == 0;
}

// A request that a Vorix window holding the configured port takes goes there: the window shows the
// move and its Stop ends it. Nothing when it is to be done here (no window, or an option that is about
// opening the port itself).
std::optional<int> throughWindow(vorix::cli::CommandLine& line, const vorix::TerminationSignals& interrupts,
                                 QTemporaryFile& standardInput)
{
    using namespace vorix;
    if (!script::takenByWindow(line.command) || line.direct || line.simulate || !line.device.isEmpty() ||
        !line.portMappings.isEmpty() || !line.baud.isEmpty() || !line.traceFile.isEmpty())
        return std::nullopt;
    const SettingsLoadResult loaded = loadSettingsFile(settingsFilePath());
    const QString port = loaded.status == SettingsLoad::Loaded ? loaded.values.port : QStringLiteral("COM1");
    if (!script::windowMayHold(port))
        return std::nullopt;
    // The window cannot read this program's standard input: a list given as "-" goes to it as a private
    // copy, which serves here too should no window answer after all.
    if (line.file == QLatin1String(cli::kStandardInputName) &&
        (line.command == cli::Subcommand::Run || line.command == cli::Subcommand::Download)) {
        QFile input;
        if (!standardInput.open() || !input.open(STDIN_FILENO, QIODevice::ReadOnly) ||
            standardInput.write(input.readAll()) < 0 || !standardInput.flush()) {
            std::fprintf(stderr, "vorix-run: cannot copy standard input for the window\n");
            return int(cli::kExitFile);
        }
        line.file = standardInput.fileName();
    }
    // Ctrl+C ends the request: closing the connection makes the window stop the stage.
    TerminationSignals::setFirstNote(line.json ? "{\"event\":\"halting\",\"version\":1}\n"
                                               : "vorix-run: the window stops the stage\n");
    const script::WindowAnswer answer =
        script::askWindow(port, script::requestLine(line), &interrupts, line.timeoutSeconds);
    QJsonObject reply;
    switch (answer.kind) {
        case script::WindowAnswer::Kind::NoWindow:
            return std::nullopt;
        case script::WindowAnswer::Kind::Failed:
            // With where the stage stopped, when the window told it, as vorix-run prints it on its own.
            reply = answer.reply;
            reply.insert(QStringLiteral("version"), cli::kJsonVersion);
            reply.insert(QStringLiteral("error"), answer.error);
            reply.insert(QStringLiteral("exit"), answer.exit);
            break;
        case script::WindowAnswer::Kind::Answered:
            reply = answer.reply;
            break;
    }
    const int status = reply.value(QStringLiteral("exit")).toInt(cli::kExitFailure);
    bool written = true;
    if (line.json) {
        written = writeLine(stdout, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    } else {
        if (reply.contains(QStringLiteral("error")))
            (void)writeLine(stderr, "vorix-run: " + reply.value(QStringLiteral("error")).toString().toUtf8());
        if (reply.contains(QStringLiteral("line")))
            written = writeLine(stdout, reply.value(QStringLiteral("line")).toString().toUtf8());
        else if (reply.contains(QStringLiteral("x")))
            written = writeLine(stdout, QStringLiteral("%1 %2 %3")
                                            .arg(reply.value(QStringLiteral("x")).toInt())
                                            .arg(reply.value(QStringLiteral("y")).toInt())
                                            .arg(reply.value(QStringLiteral("z")).toInt())
                                            .toUtf8());
    }
    if (!written) {
        std::fprintf(stderr, "vorix-run: cannot write the output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return status == cli::kExitOk ? int(cli::kExitFailure) : status;
    }
    return status;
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
    vorix::cli::CommandLine line = *parsed.commandLine;
    QTemporaryFile standardInput;
    if (const std::optional<int> status = throughWindow(line, interrupts, standardInput))
        return *status;
    vorix::cli::Runner runner(line, &interrupts, vorix::cli::ConsolePrompter::processConsole());
    return runner.exec();
}
