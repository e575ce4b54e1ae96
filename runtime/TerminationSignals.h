// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a terminal or an ssh session that goes away) for the whole
// process, shared by the window and vorix-run. Each one is noted in the handler and reported on the
// event loop. A program that ends at once on a second signal first puts its stop on the serial line,
// so the stage is never left moving by an impatient second Ctrl+C.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vorix {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    enum class OnSecond {
        Report,     // every signal is reported (the window closes as its close box does)
        EndAtOnce,  // the second one ends the process at once with kEndedAtOnceStatus
    };
    static constexpr int kEndedAtOnceStatus = 130;

    // Installs the handlers; one instance per process.
    explicit TerminationSignals(OnSecond onSecond, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // A signal has arrived (read straight from the handler's flag, also between events).
    bool requested() const;

    // Notes written on standard error from the handler: at the first signal, and when a second one
    // ends the process. Static texts: the handler cannot build one.
    static void setFirstNote(const char* note);
    static void setEndNote(const char* note);

    // The bytes a second signal writes to `fd` (the open serial port) and drains before the process
    // ends; -1 or disarmStop() for none. The bytes must outlive the arming (a string literal).
    static void armStop(int fd, const char* bytes, int count);
    static void disarmStop();

signals:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vorix
