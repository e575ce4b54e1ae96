// vorix-run's work: read Vorix.ini (never written), choose the device, open the link, do one
// subcommand and give its exit status. Link failures that the window puts to the user end here in a
// one-line error and their own exit status instead.
#pragma once

#include "CommandLine.h"
#include "ConsolePrompter.h"
#include "link/ControllerCommands.h"
#include "link/ProcessExit.h"

#include <cstdio>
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
    // After a move or a run that Ctrl+C cut short: the stored velocity, and 130.
    int finishInterrupted();

    void printPosition(const StagePosition& um);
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
    std::unique_ptr<ConsoleStage> stage_;
    ExitHandler previousExitHandler_;
};

// The status line as the capture dialog writes it: "Status, " and the 19 values joined by ",".
QString statusLineText(const std::array<int, 19>& values);

}  // namespace vorix::cli
