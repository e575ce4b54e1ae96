// vorix-run's work: read Vorix.ini (never written), choose the device, open the link, do one
// subcommand and give its exit status. Link failures that the window puts to the user end here in a
// one-line error and their own exit status instead. With --json, what a subcommand reports is one JSON
// object on standard output at its end, errors included.
#pragma once

#include "hostprog/PipetteMoves.h"

#include "ConsolePrompter.h"
#include "link/ControllerCommands.h"
#include "link/ProcessExit.h"
#include "request/CommandLine.h"
#include "runtime/TerminationSignals.h"
#include "settings/SettingsFile.h"

#include <QJsonObject>
#include <cstdio>
#include <functional>
#include <memory>

class QTemporaryFile;

namespace vorix {
class KeptPositionBook;
}

namespace vorix::sim {
class SimulatedController;
}

namespace vorix::cli {

class ConsoleStage;
struct ProgramFileOutcome;

class Runner {
public:
    // `sharedLink`: a link that outlives this runner (vorix-run --serve keeps one for its session): its
    // port is opened only when it is not open already as the settings ask, and left open at the end.
    Runner(CommandLine line, TerminationSignals* interrupts, ConsolePrompter::Console console,
           std::FILE* output = stdout, ControllerLink* sharedLink = nullptr);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Does the subcommand; returns the exit status. A link failure ends the process from inside with
    // its own status.
    int exec();

private:
    int dispatch();
    int prepare();
    // The position request before the first motion command: a controller that does not answer ends
    // the program here, before anything moves.
    void checkController();
    int position();
    int move();
    int step();
    int gotoPreset();
    // Marks where the stage stands in the book of positions; lists the book (no controller needed).
    int mark();
    int positions();
    // Reads the book of positions, saying so when its file was damaged (and kept aside).
    void loadBook(KeptPositionBook& book);
    int halt();
    int status();
    int velocity();
    int run();
    int check();
    int download();
    int upload();
    int execute();
    // A transfer's outcome: its message said, its fields reported; returns its exit status.
    int takeOutcome(const ProgramFileOutcome& outcome);
    // A move to microsteps, halted by Ctrl+C or when it outlives its bound, and its report.
    int moveTo(const StagePosition& microsteps);
    // The pipette file; nothing when it is missing or damaged, which `required` says as an error (a
    // damaged file is said as a warning otherwise).
    std::optional<PipetteSettings> loadPipette(bool required);
    // A line of legs along the pipette: checked whole against the box, then run leg by leg, halted by
    // Ctrl+C or a bound as a move is; its report.
    int runLegs(const PipettePlan& plan);
    // After work that Ctrl+C cut short (130) or that outlived its bound (5): the stored velocity, and
    // the position where the stage stopped.
    int finishStopped();

    // A file to read once per pass: a regular file as named, standard input ("-") or anything else
    // (a pipe, /dev/stdin) copied once into a private file. Empty, after saying why, when it cannot
    // be read.
    QString readableFile(const QString& name);

    void reportPosition(const UmPosition& um);
    // Reports a transfer's progress on standard error: in place on a terminal, otherwise a line at
    // each tenth (each hundredth, as JSON lines, with --json).
    std::function<void(int done, int total)> progressReporter(const QString& what);
    // The same with the name it shows and the unit it counts in ("line along the pipette: 3 of 22 legs").
    std::function<void(int, int)> progressReporter(const QString& what, const QString& shown,
                                                   const QString& unit);
    // The port and device a line along the pipette is kept for.
    QString lineKey();
    void event(QJsonObject fields);
    void print(const QString& line);
    void error(const QString& line);
    void warn(const QString& line);
    // The JSON object of the end (with --json) and the check of every write: returns the exit status.
    int finish(int status);
    [[noreturn]] void endOnLinkFailure();

    CommandLine line_;
    TerminationSignals* interrupts_;
    std::FILE* output_;
    std::unique_ptr<sim::SimulatedController> simulator_;
    std::unique_ptr<ControllerLink> ownLink_;  // none when the link is shared
    ControllerLink& link_;
    LinkSettings settings_;
    ConsolePrompter prompter_;
    ControllerCommands commands_;
    StageSettings stored_;
    bool settingsFound_ = false;
    std::unique_ptr<ConsoleStage> stage_;
    std::unique_ptr<QTemporaryFile> inputCopy_;
    ExitHandler previousExitHandler_;
    QJsonObject result_;
    QString errorText_;
    int outputError_ = 0;  // errno of the first write to standard output that failed
};

}  // namespace vorix::cli
