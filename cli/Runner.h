// vorix-run's work: read Vorix.ini (never written), choose the device, open the link, do one
// subcommand and give its exit status. Link failures that the window puts to the user end here in a
// one-line error and their own exit status instead.
#pragma once

#include "CommandLine.h"
#include "ConsolePrompter.h"
#include "link/ControllerCommands.h"
#include "link/ProcessExit.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace vorix::sim {
class SimulatedController;
}

namespace vorix::cli {

class ConsoleStage;
class Interrupts;

class Runner {
public:
    Runner(CommandLine line, Interrupts* interrupts, ConsolePrompter::Console console,
           std::FILE* output = stdout);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Does the subcommand; returns the exit status. A link failure ends the process from inside with
    // its own status.
    int exec();

private:
    int prepare();
    int position();
    int move();
    int status();
    int velocity();
    int run();
    int download();
    int upload();
    int execute();
    // After a move or a run that Ctrl+C cut short: the stored velocity, and 130.
    int finishInterrupted();

    void printPosition(const StagePosition& um);
    // Reports a transfer's progress on standard error: in place on a terminal, otherwise a line at
    // each tenth (each hundredth with --json).
    std::function<void(int done, int total)> progressReporter(const QString& what);
    void print(const QString& line);
    void error(const QString& line);
    [[noreturn]] void endOnLinkFailure();

    CommandLine line_;
    Interrupts* interrupts_;
    std::FILE* output_;
    std::unique_ptr<sim::SimulatedController> simulator_;
    ControllerLink link_;
    LinkSettings settings_;
    ConsolePrompter prompter_;
    ControllerCommands commands_;
    uint16_t storedVelocity_ = 1000;
    int storedResolution_ = kResolutionLow;
    std::unique_ptr<ConsoleStage> stage_;
    ExitHandler previousExitHandler_;
};

}  // namespace vorix::cli
