// vorix-sim: serves a simulated stage controller on a pseudo-terminal until SIGINT or SIGTERM.
// The first line of stdout is the device path to open as the controller's serial port.

#include "SimulatedController.h"
#include "vorix/Version.h"

#include <pthread.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

void printUsage(std::ostream& out, const char* program)
{
    out << "Usage: " << program
        << " [--speed-factor F] [--top-speed] [--time-per-step MS] [--axes-in-turn] [--no-pacing]\n"
        << "Serves a simulated stage controller on a pseudo-terminal and prints its device path.\n"
        << "\n"
        << "  --speed-factor F  moves run F times faster than real time (default 1; 0: at once;\n"
        << "                    below 1: slower)\n"
        << "  --top-speed       moves go no faster than 6550 um/s at low resolution and 1310 um/s\n"
        << "                    at high resolution, whatever velocity they were given\n"
        << "  --time-per-step MS\n"
        << "                    each move spends MS milliseconds before the stage starts\n"
        << "  --axes-in-turn    a move drives X, then Y, then Z, one after another\n"
        << "  --no-pacing       send replies at once instead of at the line's baud rate\n"
        << "  --help            show this text\n"
        << "  --version         show the version\n"
        << "\n"
        << "Stops cleanly on SIGINT or SIGTERM.\n";
}

// Succeeds only when the whole text is a non-negative integer: "250" gives 250, but "250ms" stops
// after three characters and fails. Text that is not a number, or one too large for an int, makes
// std::stoi throw, which is caught and reported as false.
bool parseMilliseconds(const std::string& text, int& ms)
{
    try {
        size_t used = 0;
        ms = std::stoi(text, &used);
        return used == text.size() && ms >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The value of an option given as "--name V" or "--name=V"; false when it is missing.
bool optionValue(int argc, char* argv[], int& i, std::string_view arg, std::string& value)
{
    // Whatever follows the first '=' is the value, so "--speed-factor=" yields an empty value,
    // which the parsers then reject.
    const size_t equals = arg.find('=');
    if (equals != std::string_view::npos) {
        value = std::string(arg.substr(equals + 1));
        return true;
    }
    // In the two-word form the value is the next argument, and i is advanced past it so the
    // caller's loop does not read it as an option; an option given last has no value.
    if (i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

// The whole text must be a number; negative factors pass, since the controller treats any factor
// of zero or below as moves done at once.
bool parseFactor(const std::string& text, double& factor)
{
    try {
        size_t used = 0;
        factor = std::stod(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    vorix::sim::SimulatedController::Options options;
    options.receivedLimit = 100000;  // a long session must not grow the byte log without end
    vorix::sim::Behaviour behaviour;

    // Arguments are handled in order and the first decision ends the loop: "--help --bogus" prints
    // the usage and exits 0, while "--bogus --help" exits 2 before --help is seen.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage(std::cout, argv[0]);
            return 0;
        }
        if (arg == "--version") {
            std::cout << "vorix-sim " << vorix::kVersionText << "\n";
            return 0;
        }
        if (arg == "--no-pacing") {
            options.pacing = false;
        } else if (arg == "--top-speed") {
            behaviour.topSpeed = true;
        } else if (arg == "--axes-in-turn") {
            behaviour.axesInTurn = true;
        } else if (arg == "--speed-factor" || arg.starts_with("--speed-factor=")) {
            std::string value;
            if (!optionValue(argc, argv, i, arg, value)) {
                std::cerr << argv[0] << ": --speed-factor needs a value\n";
                return 2;
            }
            if (!parseFactor(value, options.speedFactor)) {
                std::cerr << argv[0] << ": bad speed factor '" << value << "'\n";
                return 2;
            }
        } else if (arg == "--time-per-step" || arg.starts_with("--time-per-step=")) {
            std::string value;
            int ms = 0;
            if (!optionValue(argc, argv, i, arg, value)) {
                std::cerr << argv[0] << ": --time-per-step needs a value\n";
                return 2;
            }
            if (!parseMilliseconds(value, ms)) {
                std::cerr << argv[0] << ": bad time per step '" << value << "'\n";
                return 2;
            }
            // Only reached after parsing succeeded, so a bad value leaves the default Behaviour
            // untouched.
            behaviour.timePerStep = std::chrono::milliseconds(ms);
        } else {
            std::cerr << argv[0] << ": unknown argument '" << arg << "'\n";
            printUsage(std::cerr, argv[0]);
            return 2;
        }
    }

    // Block the stop signals before the serving thread starts (it inherits the mask), then wait for
    // one here: no handler runs in signal context.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vorix::sim::SimulatedController controller(options);
    controller.setBehaviour(behaviour);
    // Exit code 1 is kept for a failure to serve, apart from 2, which means a bad command line.
    if (!controller.start()) {
        std::cerr << argv[0] << ": cannot open a pseudo-terminal\n";
        return 1;
    }
    // std::endl flushes, so a parent reading stdout through a pipe receives the device path at
    // once rather than when the buffer fills.
    std::cout << controller.devicePath() << std::endl;

    int signal = 0;
    // sigwait can take the signal only because it is blocked in every thread; whichever of the two
    // arrives, stop() then ends the serving thread and closes the pty, and the program exits 0.
    sigwait(&stopSignals, &signal);
    controller.stop();
    return 0;
}
