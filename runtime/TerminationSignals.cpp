/*
 * Routes SIGINT, SIGTERM and SIGHUP into the Qt event loop through a socket pair: the handler
 * counts each signal, may write a static note on standard error, and writes one byte to one end,
 * whose arrival on the other end makes the notifier emit terminationRequested. The handler and the
 * static setters share file-scope atomics, so notes and the stop can be set before or after the
 * instance exists. In EndAtOnce mode a later signal instead writes the armed stop bytes to the
 * serial descriptor, drains them and exits with kEndedAtOnceStatus.
 */
#include "TerminationSignals.h"

#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstring>

namespace vorix {

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> signalCount{0};
std::atomic<bool> endAtOnce{false};
std::atomic<const char*> firstNote{nullptr};
std::atomic<const char*> endNote{nullptr};
std::atomic<int> stopFd{-1};
std::atomic<const char*> stopBytes{nullptr};
std::atomic<int> stopCount{0};
int wakePipe[2] = {-1, -1};

void writeNote(const char* note)
{
    if (!note)
        return;
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, note, std::strlen(note));
}

// Only async-signal-safe calls from here on.
void onSignal(int)
{
    // fetch_add returns the count before this signal, so only the second and later signals take
    // this path, and only in EndAtOnce mode.
    if (signalCount.fetch_add(1) > 0 && endAtOnce.load()) {
        const int fd = stopFd.load();
        const char* bytes = stopBytes.load();
        if (fd >= 0 && bytes) {
            [[maybe_unused]] const auto sent = ::write(fd, bytes, static_cast<size_t>(stopCount.load()));
            ::tcdrain(fd);
        }
        writeNote(endNote.load());
        ::_exit(TerminationSignals::kEndedAtOnceStatus);
    }
    if (signalCount.load() == 1)
        writeNote(firstNote.load());
    const char byte = 1;
    // In Report mode every signal writes a byte, so each one leads to its own
    // terminationRequested.
    [[maybe_unused]] const auto woken = ::write(wakePipe[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(OnSecond onSecond, QObject* parent) : QObject(parent)
{
    endAtOnce.store(onSecond == OnSecond::EndAtOnce);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakePipe) == 0) {
        notifier_ = new QSocketNotifier(wakePipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char byte;
            [[maybe_unused]] const auto got = ::read(wakePipe[1], &byte, 1);
            emit terminationRequested();
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The handlers never run on top of each other: the count stays exact.
    for (const int number : kHandled)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kHandled)
        sigaction(number, &action, nullptr);
}

// Restores the default dispositions so that a signal after this instance is gone ends the process
// as usual, and clears the armed stop.
TerminationSignals::~TerminationSignals()
{
    for (const int number : kHandled)
        signal(number, SIG_DFL);
    disarmStop();
}

bool TerminationSignals::requested() const
{
    return signalCount.load() > 0;
}

void TerminationSignals::setFirstNote(const char* note)
{
    firstNote.store(note);
}

void TerminationSignals::setEndNote(const char* note)
{
    endNote.store(note);
}

void TerminationSignals::armStop(int fd, const char* bytes, int count)
{
    // The descriptor goes last and is cleared first, so a handler never pairs a new descriptor
    // with the previous bytes or count.
    stopFd.store(-1);
    stopBytes.store(bytes);
    stopCount.store(count);
    stopFd.store(fd);
}

void TerminationSignals::disarmStop()
{
    stopFd.store(-1);
}

}  // namespace vorix
