// A stage window on the simulated controller (real speed, paced replies at 9600 baud) in a temporary
// working directory, with velocity 1000 um/s at low resolution: where the window benchmarks start.
#pragma once

#include "QuietPrompter.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace vorix::bench {

class BenchStage {
public:
    BenchStage() : device({1.0, true, 0})
    {
        QDir::setCurrent(dir.path());
        QFile settings("Vorix.ini");
        settings.open(QIODevice::WriteOnly);
        settings.write("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    }

    // False when the simulated controller cannot start.
    bool start()
    {
        if (!device.start())
            return false;
        CMainFrame::Setup setup;
        setup.ports.map("COM1", QString::fromStdString(device.devicePath()));
        frame = std::make_unique<CMainFrame>(link, prompter, std::move(setup));
        frame->OnCreate();
        frame->show();
        QCoreApplication::processEvents();
        return true;
    }

    QTemporaryDir dir;
    sim::SimulatedController device;
    LinkSettings link;
    QuietPrompter prompter;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace vorix::bench
