/*
 * Catches SIGINT and SIGTERM with one handler that counts arrivals in a shared atomic. The first
 * arrival prints a note and writes a byte into a socket pair whose other end a QSocketNotifier
 * watches, so interruptRequested is emitted from the event loop rather than from the handler. A
 * later arrival prints a fixed note and calls _exit. requested() reads the count directly, and the
 * destructor restores the default action of both signals.
 */
#include "Interrupts.h"

#include "ExitStatus.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstring>

namespace vorix::cli {

namespace {

std::atomic<int> signalCount{0};
std::atomic<const char*> firstNote{
    "vorix-run: ending after the exchange under way; Ctrl+C again ends at once\n"};
int wakePipe[2] = {-1, -1};

void onSignal(int)
{
    // fetch_add returns the old count, so only the very first arrival sees 0.
    if (signalCount.fetch_add(1) > 0) {
        constexpr char kNow[] = "vorix-run: ended at once\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kNow, sizeof kNow - 1);
        ::_exit(kExitInterrupted);
    }
    const char* note = firstNote.load();
    [[maybe_unused]] const auto noted = ::write(STDERR_FILENO, note, std::strlen(note));
    const char byte = 1;
    [[maybe_unused]] const auto woken = ::write(wakePipe[0], &byte, 1);
}

}  // namespace

Interrupts::Interrupts(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakePipe) == 0) {
        notifier_ = new QSocketNotifier(wakePipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char byte;
            [[maybe_unused]] const auto got = ::read(wakePipe[1], &byte, 1);
            emit interruptRequested();
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The two signals never run their handler on top of each other: the count stays exact.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Interrupts::~Interrupts()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool Interrupts::requested() const
{
    return signalCount.load() > 0;
}

void Interrupts::setFirstNote(const char* note)
{
    firstNote.store(note);
}

}  // namespace vorix::cli
