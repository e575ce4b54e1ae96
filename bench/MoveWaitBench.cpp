// How much CPU the stage window costs while a 5-second move runs: the move's wait sleeps on events.
#include "BenchStage.h"
#include "CpuMeter.h"
#include "stage/ControlsBar.h"

#include <QLineEdit>
#include <QPushButton>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorix::bench::BenchStage stage({1.0, true, 0},
                                   "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    if (!stage.start())
        return 1;
    vorix::CMainFrame& frame = *stage.frame;

    // 5000 um at 1000 um/s.
    frame.controlsBar()->edit(1001)->setText("5000");
    vorix::bench::CpuMeter meter;
    frame.controlsBar()->button(1000)->click();
    meter.report("5-second move", 2.0);
    return frame.m_posCurrent.X == 5000 * 25 ? 0 : 1;
}
