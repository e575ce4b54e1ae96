// vorix-run: the stage controller from the command line. It never opens a window.
#include "Runner.h"
#include "Serve.h"
#include "request/CommandLine.h"
#include "request/ExitStatus.h"
#include "request/FileNames.h"
#include "request/RequestWords.h"
#include "runtime/TerminationSignals.h"
#include "script/ScriptClient.h"
#include "script/ScriptRequest.h"
#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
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

// Copies what `from` (the file's name, or standard input for "-") holds into `copy`, up to the bound
// on a copied stream. *tooLong tells a stream that held more.
bool copyForWindow(const QString& from, QTemporaryFile& copy, bool* tooLong)
{
    *tooLong = false;
    QFile input;
    const bool opened = from == QLatin1String(vorix::cli::kStandardInputName)
                            ? input.open(STDIN_FILENO, QIODevice::ReadOnly)
                            : (input.setFileName(from), input.open(QIODevice::ReadOnly));
    if (!copy.open() || !opened)
        return false;
    const vorix::cli::StreamCopy copied = vorix::cli::copyStream(input, copy);
    *tooLong = copied == vorix::cli::StreamCopy::TooLong;
    return copied == vorix::cli::StreamCopy::Copied && copy.flush();
}

// A request that a Vorix window holding the configured port takes goes there: the window shows the
// move and its Stop ends it. Nothing when it is to be done here (no window, or an option that is about
// opening the port itself). With --simulate only a window on the simulated controller is asked; without
// it, never one.
std::optional<int> throughWindow(vorix::cli::CommandLine& line, const vorix::TerminationSignals& interrupts,
                                 QTemporaryFile& fileCopy)
{
    using namespace vorix;
    // A speed factor is about a simulated controller of this program's own.
    const bool ownSimulator = line.simulate && line.speedFactor != 1.0;
    if (!script::takenByWindow(line.command) || line.direct || ownSimulator || !line.device.isEmpty() ||
        !line.portMappings.isEmpty() || !line.baud.isEmpty() || !line.traceFile.isEmpty())
        return std::nullopt;
    const SettingsLoadResult loaded = loadSettingsFile(settingsFilePath());
    QString port = loaded.status == SettingsLoad::Loaded ? loaded.values.port : QStringLiteral("COM1");
    QString folderProblem;
    if (!script::windowMayHold(port, line.simulate, &folderProblem)) {
        // A window that drove this port a moment ago and drives another now (a recovery onto another
        // name) still holds the stage: the request goes to it there, never to the port it left.
        const std::optional<QString> moved = script::movedWindowPort(port, line.simulate);
        if (!moved) {
            if (!folderProblem.isEmpty())
                std::fprintf(stderr, "vorix-run: no window can take scripts: %s; the port is opened here\n",
                             qUtf8Printable(folderProblem));
            return std::nullopt;
        }
        std::fprintf(stderr,
                     "vorix-run: the window that drove %s now drives %s; the request goes to it there\n",
                     qUtf8Printable(port), qUtf8Printable(*moved));
        port = *moved;
    }
    // The window opens only regular files by their names: what is read from standard input, a pipe or a
    // device goes to it as a private copy (which serves here too should no window answer after all), and
    // an upload to such a file is received in a private file and copied there at the end.
    // A name that means something else in the window's process (standard input, /dev/fd/N, /proc/self/...)
    // never goes to it as a name: what it leads to is copied here, and a regular file goes by its
    // canonical path.
    const cli::RequestArgument* const fileArgument = cli::fileArgument(cli::requestWord(line.command));
    const bool named = line.file != QLatin1String(cli::kStandardInputName);
    QString canonical;
    const bool shared = fileArgument && named && cli::namesSharedRegularFile(line.file, &canonical);
    const bool uploadToCopy = fileArgument && fileArgument->kind == cli::WordKind::WrittenFile && !shared;
    QString uploadTarget;
    if (fileArgument && fileArgument->kind == cli::WordKind::ReadFile && !shared) {
        bool tooLong = false;
        const QByteArray shown = named ? line.file.toUtf8() : QByteArray("standard input");
        if (!copyForWindow(line.file, fileCopy, &tooLong)) {
            if (tooLong)
                std::fprintf(stderr,
                             "vorix-run: %s holds more than %lld MiB, more than any command list or program: "
                             "nothing was sent\n",
                             shown.constData(), static_cast<long long>(cli::kLargestCopiedStream >> 20));
            else
                std::fprintf(stderr, "vorix-run: cannot copy %s for the window\n", shown.constData());
            return int(cli::kExitFile);
        }
        line.file = fileCopy.fileName();
    } else if (shared) {
        line.file = canonical;
    } else if (uploadToCopy) {
        if (!fileCopy.open()) {
            std::fprintf(stderr, "vorix-run: cannot make a file to receive the program\n");
            return int(cli::kExitFile);
        }
        uploadTarget = line.file;
        line.file = fileCopy.fileName();
    }
    const bool transfer =
        line.command == cli::Subcommand::Download || line.command == cli::Subcommand::Upload;
    // Ctrl+C ends the request: closing the connection makes the window stop the stage; a transfer goes on
    // to its end there.
    TerminationSignals::setFirstNote(
        transfer ? (line.json ? "{\"event\":\"ending\",\"version\":1}\n"
                              : "vorix-run: the window carries the transfer on to its end\n")
                 : (line.json ? "{\"event\":\"halting\",\"version\":1}\n"
                              : "vorix-run: the window stops the stage\n"));
    const script::WindowAnswer answer =
        script::askWindow(port, line.simulate, script::requestLine(line), &interrupts, line.timeoutSeconds,
                          transfer ? script::CutShort::RunsToEnd : script::CutShort::Stops);
    QJsonObject reply;
    switch (answer.kind) {
        case script::WindowAnswer::Kind::NoWindow:
            if (!uploadTarget.isEmpty())
                line.file = uploadTarget;  // written here, by this program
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
    if (!uploadTarget.isEmpty() &&
        reply.value(QStringLiteral("exit")).toInt(cli::kExitFailure) == cli::kExitOk) {
        QFile received(fileCopy.fileName());
        QFile target(uploadTarget);
        const QByteArray program = received.open(QIODevice::ReadOnly) ? received.readAll() : QByteArray();
        if (!target.open(QIODevice::WriteOnly) || target.write(program) != program.size() ||
            !target.flush()) {
            reply.insert(QStringLiteral("error"), QStringLiteral("cannot write %1").arg(uploadTarget));
            reply.insert(QStringLiteral("exit"), int(cli::kExitFile));
        }
        reply.insert(QStringLiteral("file"), uploadTarget);
    }
    const int status = reply.value(QStringLiteral("exit")).toInt(cli::kExitFailure);
    bool written = true;
    if (line.json) {
        written = writeLine(stdout, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    } else {
        if (reply.value(QStringLiteral("simulated")).toBool())
            (void)writeLine(stderr, "vorix-run: answered by a window on the simulated controller");
        const QString error = reply.value(QStringLiteral("error")).toString();
        for (const QJsonValue told : reply.value(QStringLiteral("told")).toArray())
            if (!error.contains(told.toString()))
                (void)writeLine(stderr, "vorix-run: " + told.toString().toUtf8());
        if (reply.contains(QStringLiteral("error")))
            (void)writeLine(stderr, "vorix-run: " + error.toUtf8());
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
    // --serve: the control socket's JSON lines on standard input and output, until standard input ends.
    if (vorix::cli::asksToServe(arguments))
        return vorix::cli::serveJsonLines(arguments);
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
    QTemporaryFile fileCopy;
    if (const std::optional<int> status = throughWindow(line, interrupts, fileCopy))
        return *status;
    vorix::cli::Runner runner(line, &interrupts, vorix::cli::ConsolePrompter::processConsole());
    return runner.exec();
}
