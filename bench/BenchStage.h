// A stage window on a simulated controller, started in a temporary working folder with its own
// settings file: where the benchmarks of moves and runs start. Messages are printed and answered No.
#pragma once

#include "prompt/Prompter.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace vorix::bench {

class QuietPrompter final : public Prompter {
public:
    PromptAnswer showMessage(QWidget*, const QString& text, const QString&, PromptIcon,
                             PromptButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return PromptAnswer::No;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
};

class BenchStage {
public:
    BenchStage(sim::SimulatedController::Options options, const QByteArray& settingsLine) : device(options)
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
