// The simulated controller as the window and vorix-run start it with --simulate: one check of the speed
// factor, one start, and the ports that no --port names led to its pseudo-terminal.
#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace vorix {

namespace sim {
class SimulatedController;
}
class PortMap;

// A speed factor as typed: a finite number above 0; empty for anything else.
std::optional<double> parseSpeedFactor(const QString& text);

// Starts a fresh simulated controller and leads every port without a mapping to it; null when it
// cannot start.
std::unique_ptr<sim::SimulatedController> startSimulatedController(double speedFactor, PortMap& ports);

}  // namespace vorix
