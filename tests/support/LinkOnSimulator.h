// The link and its commands on COM1 of a simulated controller, with a scripted prompter and the exit
// trap: where every test of something that talks to the controller starts.
#pragma once

#include "ExitTrap.h"
#include "HexBytes.h"
#include "ScriptedPrompter.h"
#include "link/ControllerCommands.h"
#include "sim/SimulatedController.h"

#include <functional>

namespace vorix::test {

inline QString devicePath(const sim::SimulatedController& device)
{
    return QString::fromStdString(device.devicePath());
}

class LinkOnSimulator {
public:
    // Moves are near instant and replies unpaced unless a test asks otherwise.
    explicit LinkOnSimulator(sim::SimulatedController::Options options = {1000.0, false, 0}) : device(options)
    {
    }

    // Starts the controller, sends COM1 to it, lets `prepare` add to the link (more ports, a trace),
    // then opens the port; the controller's record starts empty afterwards.
    bool open(const std::function<void(ControllerLink&)>& prepare = {})
    {
        if (!device.start())
            return false;
        link.ports().map("COM1", devicePath(device));
        if (prepare)
            prepare(link);
        commands.OpenPort();
        device.clearReceived();
        return link.isOpen();
    }

    QByteArray received() const { return bytesOf(device.receivedBytes()); }

    ExitTrap exitTrap;
    sim::SimulatedController device;
    ControllerLink link;
    LinkSettings settings;
    ScriptedPrompter prompter;
    ControllerCommands commands{link, settings, prompter};
};

}  // namespace vorix::test
