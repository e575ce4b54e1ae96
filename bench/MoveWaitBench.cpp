// How much CPU the stage window costs while a 5-second move runs, and while it waits 5 s for a stage
// whose controller never reports the end of a move until Stop is pressed: the move's wait sleeps on
// events.
#include "BenchStage.h"
#include "CpuMeter.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorix::bench::BenchStage stage;
    if (!stage.open())
        return 1;
    vorix::CMainFrame& frame = *stage.frame;

    // 5000 um at 1000 um/s.
    frame.controlsBar()->edit(1001)->setText("5000");
    vorix::bench::CpuMeter meter;
    frame.controlsBar()->button(1000)->click();
    meter.report("5-second move", 2.0);
    const bool arrived = frame.stage().position().X == 5000 * 25;

    // The controller takes the move but never reports its end; a person presses Stop after 5 s.
    stage.device.setFault({vorix::sim::FaultMode::Silent, 0, 1, 'm'});
    frame.controlsBar()->edit(1001)->setText("0");
    vorix::bench::CpuMeter silent;
    QTimer::singleShot(5000, &frame, [&frame] { frame.RunCommand(vorix::res::ID_STOP); });
    frame.controlsBar()->button(1000)->click();
    silent.report("5-second wait on a silent controller, then Stop", 2.0);
    return arrived ? 0 : 1;
}
