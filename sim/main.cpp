// vorix-sim: serves a simulated stage controller on a pseudo-terminal until SIGINT or SIGTERM.
// The first line of stdout is the device path to open as the controller's serial port.

#include "SimulatedController.h"
#include "vorix/Version.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

void printUsage(std::ostream& out, const char* program)
{
    out << "Usage: " << program << " [--speed-factor F] [--no-pacing]\n"
        << "Serves a simulated stage controller on a pseudo-terminal and prints its device path.\n"
        << "\n"
        << "  --speed-factor F  moves run F times faster than real time (default 1; 0: at once)\n"
        << "  --no-pacing       send replies at once instead of at the line's baud rate\n"
        << "  --help            show this text\n"
        << "  --version         show the version\n"
        << "\n"
        << "Stops cleanly on SIGINT or SIGTERM.\n";
}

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

} // namespace

int main(int argc, char* argv[])
{
    vorix::sim::SimulatedController::Options options;
    options.receivedLimit = 100000;   // a long session must not grow the byte log without end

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
        } else if (arg == "--speed-factor" || arg.starts_with("--speed-factor=")) {
            std::string value;
            if (arg == "--speed-factor") {
                if (i + 1 >= argc) {
                    std::cerr << argv[0] << ": --speed-factor needs a value\n";
                    return 2;
                }
                value = argv[++i];
            } else {
                value = std::string(arg.substr(arg.find('=') + 1));
            }
            if (!parseFactor(value, options.speedFactor)) {
                std::cerr << argv[0] << ": bad speed factor '" << value << "'\n";
                return 2;
            }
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
    if (!controller.start()) {
        std::cerr << argv[0] << ": cannot open a pseudo-terminal\n";
        return 1;
    }
    std::cout << controller.devicePath() << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    controller.stop();
    return 0;
}
