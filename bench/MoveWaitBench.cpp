// How much CPU the stage window costs while a 5-second move runs: the move's wait sleeps on events.
#include "CpuMeter.h"
#include "prompt/Prompter.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"
#include "stage/ControlsBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class QuietPrompter final : public vorix::Prompter {
public:
    vorix::PromptAnswer showMessage(QWidget*, const QString& text, const QString&, vorix::PromptIcon,
                                    vorix::PromptButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return vorix::PromptAnswer::No;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile settings("Vorix.ini");
    settings.open(QIODevice::WriteOnly);
    settings.write("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    settings.close();

    vorix::sim::SimulatedController device({1.0, true, 0});
    if (!device.start())
        return 1;
    vorix::LinkSettings link;
    QuietPrompter prompter;
    vorix::CMainFrame::Setup setup;
    setup.ports.map("COM1", QString::fromStdString(device.devicePath()));
    vorix::CMainFrame frame(link, prompter, std::move(setup));
    frame.OnCreate();
    frame.show();
    app.processEvents();

    // 5000 um at 1000 um/s.
    frame.controlsBar()->edit(1001)->setText("5000");
    vorix::bench::CpuMeter meter;
    frame.controlsBar()->button(1000)->click();
    meter.report("5-second move", 2.0);
    return frame.m_posCurrent.X == 5000 * 25 ? 0 : 1;
}
