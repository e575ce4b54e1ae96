// What a command-list run adds to each Move line beyond the controller's own move: the floor is the
// 100 ms settling pause plus the wire time of the move, its completion byte and the two position
// requests with their replies. Moves are instant on the simulated controller, so the whole time of a
// line beyond that floor is the run's own overhead. Target: within 5 ms of the floor.
#include "BenchStage.h"
#include "hostprog/PathRunner.h"
#include "link/ControllerCommands.h"

#include <QByteArray>
#include <chrono>

namespace {

constexpr int kLines = 40;

double runSeconds(vorix::bench::BenchStage& stage, const QString& file)
{
    const auto start = std::chrono::steady_clock::now();
    vorix::PathRunner(*stage.frame, stage.prompter).run(file, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    for (int baud : {9600, 19200}) {
        const QByteArray line =
            "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 " + QByteArray::number(baud) + ",N,8,1";
        vorix::bench::BenchStage stage({0, true, 0}, line);
        if (!stage.start())
            return 1;
        QByteArray list;
        for (int i = 0; i < kLines; ++i)
            list += "Move, " + QByteArray::number(i % 2 ? 100 : -100) + ", 20, 30\r\n";
        QFile file(stage.dir.filePath("bench.dat"));
        file.open(QIODevice::WriteOnly);
        file.write(list);
        file.close();

        const double perLineMs = 1000.0 * runSeconds(stage, file.fileName()) / kLines;
        const double byteMs = 10.0 * 1000.0 / baud;
        // Sent: the move (14 bytes) and two requests (2 each); received: the completion byte and two
        // 13-byte replies.
        const double floorMs = vorix::kSettleMs + (14 + 2 * 2 + 1 + 2 * 13) * byteMs;
        // The simulated line paces only what the controller sends; the host's bytes leave at once.
        const double pacedFloorMs = vorix::kSettleMs + (1 + 2 * 13) * byteMs;
        const double overheadMs = perLineMs - pacedFloorMs;
        std::printf(
            "%d baud, %d Move lines: %.2f ms per line; floor %.2f ms (%.2f ms with the host's bytes "
            "unpaced, as on this line); overhead %.2f ms per line (target within 5 ms): %s\n",
            baud, kLines, perLineMs, floorMs, pacedFloorMs, overheadMs,
            overheadMs <= 5.0 ? "met" : "NOT MET");
        failures += stage.frame->m_posCurrent.X == 100 * 25 ? 0 : 1;
    }
    return failures;
}
