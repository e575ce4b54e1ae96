#include "Serve.h"

#include "ConsolePrompter.h"
#include "Runner.h"
#include "link/PortMap.h"
#include "request/CommandLine.h"
#include "request/ExitStatus.h"
#include "request/JsonReplies.h"
#include "request/RequestWords.h"
#include "runtime/SimulatorStart.h"
#include "runtime/TerminationSignals.h"
#include "script/ScriptRequest.h"
#include "sim/SimulatedController.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vorix::cli {

namespace {

// Whole lines to standard output, one writer at a time (the reader thread answers busy lines itself).
std::mutex outputMutex;

void writeOut(const QByteArray& line)
{
    const std::lock_guard<std::mutex> lock(outputMutex);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the reader has gone: nobody to answer
        done += written;
    }
}

// What every reply of this vorix-run carries: the request's id, and "simulated" on the simulated
// controller, as the window's socket adds them.
QJsonObject stamped(QJsonObject reply, const QJsonValue& id, bool simulated)
{
    if (!id.isUndefined())
        reply[QStringLiteral("id")] = id;
    if (simulated)
        reply[QStringLiteral("simulated")] = true;
    return reply;
}

// Whether a request takes "timeout" beside its fields: the words that take --timeout.
bool takesTimeout(Subcommand command)
{
    return takesOption(requestWord(command), *findRequestOption(QStringLiteral("timeout")));
}

// A request line as the socket reads it, and the "timeout" that vorix-run --serve takes beside its fields
// (seconds, as --timeout); 0 when none.
struct ServedRequest {
    script::ScriptRequest request;
    double timeoutSeconds = 0;
};

ServedRequest readServedRequest(const QByteArray& text)
{
    ServedRequest served;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject() || !document.object().contains(QStringLiteral("timeout"))) {
        served.request = script::readRequest(text);
        return served;
    }
    QJsonObject object = document.object();
    const QJsonValue timeout = object.take(QStringLiteral("timeout"));
    served.request = script::readRequest(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!served.request.line)
        return served;
    const double seconds = timeout.toDouble(-1);
    QString problem;
    if (!takesTimeout(served.request.line->command))
        problem = QStringLiteral("%1 takes no field \"timeout\"")
                      .arg(QLatin1String(requestWord(served.request.line->command).name));
    else if (!timeout.isDouble() || !std::isfinite(seconds) || seconds <= 0)
        problem = QStringLiteral("\"timeout\" must be a number of seconds above 0");
    if (!problem.isEmpty()) {
        served.request.line.reset();
        served.request.error = problem;
        served.request.exit = kExitUsage;
        return served;
    }
    served.timeoutSeconds = seconds;
    return served;
}

// Whether `path` is this process's standard input or output: a run or a transfer never reads the
// requests, nor writes over the replies.
bool isOwnStream(const QString& path)
{
    struct stat named {};
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat stream {};
        if (::fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino)
            return true;
    }
    return false;
}

struct Inbox;
// Marks the request under way answered; whether a halt came during it.
bool requestAnswered(Inbox* inbox);

// The Runner's standard output: its end object goes out as a reply line, stamped, the moment it is
// written (also when a link failure ends the process from inside the Runner).
struct ReplyStream {
    QJsonValue id{QJsonValue::Undefined};
    bool simulated = false;
    QByteArray pending;
    QJsonObject last;  // the last reply written
    Inbox* inbox = nullptr;

    static ssize_t write(void* cookie, const char* data, size_t size)
    {
        auto* self = static_cast<ReplyStream*>(cookie);
        self->pending.append(data, qsizetype(size));
        for (qsizetype end; (end = self->pending.indexOf('\n')) >= 0;) {
            const QByteArray line = self->pending.left(end);
            self->pending.remove(0, end + 1);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (!document.isObject())
                continue;
            QJsonObject object = document.object();
            const int exit = object.value(QStringLiteral("exit")).toInt(kExitFailure);
            // The request is over once its reply is out: what comes next waits its turn, not refused.
            const bool halted = self->inbox && requestAnswered(self->inbox);
            // Work that a halt on the same input ended was stopped, as Stop in the window stops it.
            if (halted && (exit == kExitOk || exit == kExitHalted)) {
                object[QStringLiteral("exit")] = int(kExitInterrupted);
                object[QStringLiteral("error")] = QStringLiteral("stopped");
            }
            self->last = stamped(object, self->id, self->simulated);
            writeOut(script::replyLine(self->last));
        }
        return ssize_t(size);
    }
};

// What the reader thread and the serving loop share.
struct Inbox {
    std::mutex mutex;
    std::deque<QByteArray> lines;  // requests waiting their turn
    bool running = false;          // a request is under way
    bool closed = false;           // standard input has ended
    bool haltAsked = false;        // a halt came during the request under way
    QJsonValue haltId{QJsonValue::Undefined};
    bool simulated = false;
    TerminationSignals* interrupts = nullptr;
    QObject* waker = nullptr;        // in the serving thread
    QEventLoop* idleLoop = nullptr;  // the serving thread's wait, while it waits

    void wake()
    {
        QMetaObject::invokeMethod(
            waker,
            [this] {
                if (idleLoop)
                    idleLoop->quit();
            },
            Qt::QueuedConnection);
    }
};

bool requestAnswered(Inbox* inbox)
{
    const std::lock_guard<std::mutex> lock(inbox->mutex);
    inbox->running = false;
    return inbox->haltAsked;
}

// A line that comes while a request is under way: a halt halts the work as Ctrl+C does (the same halt
// action, without ending vorix-run), anything else is refused.
void takeLineDuringRequest(Inbox& inbox, const QByteArray& line)
{
    const ServedRequest served = readServedRequest(line);
    const script::ScriptRequest& request = served.request;
    if (!request.line) {
        writeOut(script::replyLine(
            stamped(script::refusal(request.error, request.exit), request.id, inbox.simulated)));
        return;
    }
    if (request.line->command == Subcommand::Halt && !inbox.haltAsked) {
        inbox.haltAsked = true;
        inbox.haltId = request.id;
        TerminationSignals* interrupts = inbox.interrupts;
        QMetaObject::invokeMethod(
            inbox.waker, [interrupts] { emit interrupts->terminationRequested(); }, Qt::QueuedConnection);
        return;
    }
    const QJsonObject busy =
        endObject(request.line->command, {}, kExitBusy,
                  QStringLiteral("vorix-run is busy: a request is under way; nothing was done"));
    writeOut(script::replyLine(stamped(busy, request.id, inbox.simulated)));
}

void readInput(Inbox* inbox)
{
    QByteArray buffer;
    bool skipping = false;  // the rest of a line longer than a request may be
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const std::lock_guard<std::mutex> lock(inbox->mutex);
            inbox->closed = true;
            // Whatever ended the program that asked (its end closes this input), the stage does not
            // go on moving for nobody.
            if (inbox->running)
                ::kill(::getpid(), SIGHUP);
            inbox->wake();
            return;
        }
        buffer.append(chunk, got);
        for (;;) {
            const qsizetype end = buffer.indexOf('\n');
            if (end < 0) {
                if (buffer.size() > script::kLongestRequest) {
                    skipping = true;
                    buffer.clear();
                }
                break;
            }
            QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            const bool tooLong = skipping;
            skipping = false;
            if (tooLong) {
                writeOut(script::replyLine(stamped(
                    script::refusal(
                        QStringLiteral("the request is longer than %1 bytes").arg(script::kLongestRequest),
                        kExitUsage),
                    QJsonValue::Undefined, inbox->simulated)));
                continue;
            }
            if (line.trimmed().isEmpty())
                continue;
            const std::lock_guard<std::mutex> lock(inbox->mutex);
            if (inbox->running) {
                takeLineDuringRequest(*inbox, line);
            } else {
                inbox->lines.push_back(line);
                inbox->wake();
            }
        }
    }
}

// The options of --serve: those of the command line that say how the port is opened, checked as the
// command line checks them.
ParsedCommandLine parseServeOptions(const QStringList& arguments)
{
    QStringList options;
    bool served = false;
    for (const QString& word : arguments) {
        if (word == QLatin1String("--serve") && !served) {
            served = true;
            continue;
        }
        options << word;
    }
    const ParsedCommandLine alone = parseCommandLine(options);
    if (alone.commandLine && alone.commandLine->command != Subcommand::Help)
        return {std::nullopt,
                QStringLiteral("--serve takes no subcommand: the requests come on standard input")};
    const ParsedCommandLine parsed = parseCommandLine(options << QStringLiteral("position"));
    return parsed;
}

}  // namespace

bool asksToServe(const QStringList& arguments)
{
    for (const QString& word : arguments) {
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("--serve"))
            return true;
    }
    return false;
}

int serveJsonLines(const QStringList& arguments)
{
    const ParsedCommandLine parsed = parseServeOptions(arguments);
    if (!parsed.commandLine) {
        std::fprintf(stderr, "vorix-run: %s\nTry 'vorix-run --help'.\n", qUtf8Printable(parsed.error));
        return kExitUsage;
    }
    const CommandLine base = *parsed.commandLine;
    TerminationSignals interrupts(TerminationSignals::OnSecond::EndAtOnce);
    TerminationSignals::setFirstNote("{\"event\":\"ending\",\"version\":1}\n");
    TerminationSignals::setEndNote("{\"event\":\"ended at once\",\"version\":1}\n");

    // One simulated controller for the whole session: its stage stays where the last request left it.
    PortMap simulatorPorts;
    std::unique_ptr<sim::SimulatedController> simulator;
    QStringList simulatorMappings;
    if (base.simulate) {
        simulator = startSimulatedController(base.speedFactor, simulatorPorts);
        if (!simulator) {
            std::fprintf(stderr, "vorix-run: cannot start the simulated controller\n");
            return kExitFailure;
        }
        const QString device = QString::fromStdString(simulator->devicePath());
        for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) {
            bool mapped = false;
            for (const QString& mapping : base.portMappings)
                mapped = mapped || mapping.startsWith(QLatin1String(port) + QLatin1Char('='));
            if (!mapped)
                simulatorMappings << QLatin1String(port) + QLatin1Char('=') + device;
        }
    }

    // Never freed: the reader thread may still wait on standard input when the program ends.
    auto* inbox = new Inbox;
    inbox->simulated = base.simulate;
    QObject waker;
    inbox->waker = &waker;
    inbox->interrupts = &interrupts;
    std::thread(readInput, inbox).detach();

    const ConsolePrompter::Console console{STDIN_FILENO, false, stderr};
    // One link for the session: the port stays open from one request to the next (opened again when
    // Vorix.ini names another port or mode), so a request costs the controller's bytes and little more.
    ControllerLink link;
    for (;;) {
        QByteArray line;
        {
            std::unique_lock<std::mutex> lock(inbox->mutex);
            while (inbox->lines.empty() && !inbox->closed && !interrupts.requested()) {
                QEventLoop idle;
                QObject::connect(&interrupts, &TerminationSignals::terminationRequested, &idle,
                                 &QEventLoop::quit);
                inbox->idleLoop = &idle;
                lock.unlock();
                idle.exec();
                lock.lock();
                inbox->idleLoop = nullptr;
            }
            if (interrupts.requested() || inbox->lines.empty())
                break;
            line = inbox->lines.front();
            inbox->lines.pop_front();
            inbox->running = true;
        }

        const ServedRequest served = readServedRequest(line);
        const script::ScriptRequest& request = served.request;
        ReplyStream reply;
        reply.id = request.id;
        reply.simulated = base.simulate;
        reply.inbox = inbox;
        if (!request.line) {
            requestAnswered(inbox);
            writeOut(script::replyLine(
                stamped(script::refusal(request.error, request.exit), request.id, base.simulate)));
        } else if (fileArgument(requestWord(request.line->command)) && isOwnStream(request.line->file)) {
            requestAnswered(inbox);
            writeOut(script::replyLine(stamped(
                endObject(
                    request.line->command, {}, kExitFile,
                    QStringLiteral("%1 is vorix-run's own standard input or output").arg(request.line->file)),
                request.id, base.simulate)));
        } else {
            CommandLine line = *request.line;
            line.json = true;
            line.direct = true;
            line.simulate = false;  // the session's own simulated controller, reached by its device
            line.speedFactor = 1.0;
            line.portMappings = base.portMappings + simulatorMappings;
            line.device = base.device;
            line.baud = base.baud;
            line.traceFile = base.traceFile;
            line.timeoutSeconds = served.timeoutSeconds > 0    ? served.timeoutSeconds
                                  : takesTimeout(line.command) ? base.timeoutSeconds
                                                               : 0;
            static const cookie_io_functions_t kReplyStream{nullptr, &ReplyStream::write, nullptr, nullptr};
            std::FILE* output = ::fopencookie(&reply, "w", kReplyStream);
            if (!output) {
                requestAnswered(inbox);
                writeOut(
                    script::replyLine(stamped(endObject(line.command, {}, kExitFailure,
                                                        QStringLiteral("cannot make the reply's stream")),
                                              request.id, base.simulate)));
            } else {
                {
                    Runner runner(line, &interrupts, console, output, &link);
                    runner.exec();
                }
                std::fclose(output);
            }
        }

        QJsonValue haltId{QJsonValue::Undefined};
        bool haltAsked = false;
        {
            const std::lock_guard<std::mutex> lock(inbox->mutex);
            inbox->running = false;
            haltAsked = inbox->haltAsked;
            haltId = inbox->haltId;
            inbox->haltAsked = false;
        }
        // The halt is answered with where the work it ended left the stage.
        if (haltAsked)
            writeOut(script::replyLine(
                stamped(script::haltAnswerAfter(reply.last, haltId), haltId, base.simulate)));
    }
    return interrupts.requested() ? int(kExitInterrupted) : int(kExitOk);
}

}  // namespace vorix::cli
