// Ctrl+C (SIGINT) and SIGTERM for vorix-run. The first one is noted and reported on the event loop, so
// a move or a run can halt the stage and end cleanly; a second one ends the program at once with
// status 130. A note on standard error says which of the two happened.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vorix::cli {

class Interrupts : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit Interrupts(QObject* parent = nullptr);
    ~Interrupts() override;

    // Ctrl+C or SIGTERM has arrived (read straight from the handler's flag, also between events).
    bool requested() const;
    // The note written when the first one arrives (a static text: it is written from the handler).
    static void setFirstNote(const char* note);

signals:
    void interruptRequested();  // once, from the event loop

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vorix::cli
