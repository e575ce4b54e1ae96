#include "SimulatorStart.h"

#include "link/PortMap.h"
#include "sim/SimulatedController.h"

#include <cmath>

namespace vorix {

std::optional<double> parseSpeedFactor(const QString& text)
{
    bool ok = false;
    const double factor = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(factor) || factor <= 0)
        return std::nullopt;
    return factor;
}

std::unique_ptr<sim::SimulatedController> startSimulatedController(double speedFactor, PortMap& ports)
{
    // The record of received bytes is bounded so that a long session does not grow without end.
    auto simulator = std::make_unique<sim::SimulatedController>(
        sim::SimulatedController::Options{speedFactor, true, std::size_t{1} << 20});
    if (!simulator->start())
        return nullptr;
    ports.mapUnassignedTo(QString::fromStdString(simulator->devicePath()));
    return simulator;
}

}  // namespace vorix
