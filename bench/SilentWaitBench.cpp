// How much CPU the program burns while it waits 5 s for the reply of a controller that is silent,
// over a real pseudo-terminal to the simulated controller.
#include "CpuMeter.h"
#include "link/ControllerLink.h"
#include "link/Protocol.h"
#include "sim/SimulatedController.h"

#include <QCoreApplication>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vorix::sim::SimulatedController device({1.0, true, 0});
    if (!device.start())
        return 1;
    vorix::ControllerLink link;
    link.ports().map("COM1", QString::fromStdString(device.devicePath()));
    if (link.open("COM1", "9600,N,8,1") != vorix::ControllerLink::OpenResult::Ok)
        return 1;

    device.setFault({vorix::sim::FaultMode::Hold});
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        device.releaseHeld();
    });
    vorix::bench::CpuMeter meter;
    link.WriteBytes(vorix::protocol::positionRequest());
    QByteArray reply;
    const vorix::IoStatus status = link.ReadBytes(vorix::protocol::kPositionReplySize, &reply,
                                                  vorix::ControllerLink::Deadline::FromRequest);
    meter.report("position reply after 5 s of silence", 1.0);
    release.join();
    return status == vorix::IoStatus::Ok ? 0 : 1;
}
