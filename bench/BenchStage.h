// A stage window on a simulated controller, started in a temporary working folder with its own
// settings file: where the benchmarks of moves and runs start. Messages are printed and answered No.
#pragma once

#include "QuietPrompter.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace vorix::bench {

// Velocity 1000 um/s at low resolution, 9600 baud.
inline const char* const kDefaultSettings = "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

class BenchStage {
public:
    explicit BenchStage(sim::SimulatedController::Options options = {1.0, true, 0},
                        const QByteArray& settingsLine = kDefaultSettings)
        : device(options)
    {
        QDir::setCurrent(dir.path());
        QFile settings("Vorix.ini");
        settings.open(QIODevice::WriteOnly);
        settings.write(settingsLine);
    }

    // Starts the controller and the window; false when the controller's line cannot be opened.
    bool start()
    {
        if (!device.start())
            return false;
        CMainFrame::Setup setup;
        setup.ports.map("COM1", QString::fromStdString(device.devicePath()));
        frame = std::make_unique<CMainFrame>(link, prompter, std::move(setup));
        frame->OnCreate();
        frame->show();
        QApplication::processEvents();
        return true;
    }

    QTemporaryDir dir;
    sim::SimulatedController device;
    LinkSettings link;
    QuietPrompter prompter;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace vorix::bench
