// What a command-list run adds to each Move line beyond the controller's own move: the floor is the
// 100 ms settling pause plus the wire time of the move, its completion byte and the two position
// requests with their replies. Moves are instant on the simulated controller, so the whole time of a
// line beyond that floor is the run's own overhead. Target: within 5 ms of the floor.
//
// A line lasts from the start of one move to the start of the next; the median line is reported, so
// that a line delayed by other work on the machine does not count as the run's own cost. The CPU time
// the program spent per line is printed beside it.
#include "BenchStage.h"
#include "CpuMeter.h"
#include "hostprog/PathRunner.h"
#include "link/ControllerCommands.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 41;

// The stage window as the run sees it, noting when each move starts.
class TimedHost final : public vorix::StageHost {
public:
    explicit TimedHost(vorix::CMainFrame& frame) : frame_(frame) {}
    void MoveAndWait(int32_t x, int32_t y, int32_t z) override
    {
        starts.push_back(Clock::now());
        frame_.MoveAndWait(x, y, z);
    }
    bool lastMoveStopped() const override { return frame_.lastMoveStopped(); }
    vorix::ControllerCommands& commands() override { return frame_.commands(); }
    void SendStoredVelocity() override { frame_.SendStoredVelocity(); }
    bool isBusy() const override { return frame_.isBusy(); }
    void setBusy(bool busy) override { frame_.setBusy(busy); }
    bool closePending() const override { return frame_.closePending(); }
    void refreshBars() override { frame_.refreshBars(); }
    uint16_t storedVelocityWord() const override { return frame_.storedVelocityWord(); }
    int selectedProgram() const override { return frame_.selectedProgram(); }
    void setSelectedProgram(int slot) override { frame_.setSelectedProgram(slot); }
    bool WaitForProgramEnd(const std::function<bool()>& stillRunning) override
    {
        return frame_.WaitForProgramEnd(stillRunning);
    }
    void wakeWait() override { frame_.wakeWait(); }
    void ReadPositionAndMark() override { frame_.ReadPositionAndMark(); }

    std::vector<Clock::time_point> starts;

private:
    vorix::CMainFrame& frame_;
};

// The times between consecutive starts, sorted.
std::vector<double> gaps(const std::vector<Clock::time_point>& starts)
{
    std::vector<double> out;
    for (size_t i = 1; i < starts.size(); ++i)
        out.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    for (int baud : {9600, 19200}) {
        vorix::bench::BenchStage stage({0, true, 0}, vorix::bench::settingsAtBaud(baud));
        if (!stage.open())
            return 1;
        QByteArray list;
        for (int i = 0; i < kLines; ++i)
            list += "Move, " + QByteArray::number(i % 2 ? 100 : -100) + ", 20, 30\r\n";
        const QString listPath = stage.dir.filePath("bench.dat");
        vorix::test::writeFile(listPath, list);

        TimedHost host(*stage.frame);
        const vorix::bench::CpuMeter cpu;
        vorix::PathRunner(host, stage.prompter).run(listPath, nullptr);
        const double cpuPerLine = 1000.0 * cpu.cpuSecondsSpent() / kLines;

        const std::vector<double> lineMs = gaps(host.starts);
        if (lineMs.empty())
            return 1;
        const double medianMs = lineMs[lineMs.size() / 2];

        // The same moves made one after another straight through the window, without a run: what
        // the move itself costs beyond the floor, so the run's own share shows.
        std::vector<Clock::time_point> bare;
        for (int i = 0; i < kLines; ++i) {
            bare.push_back(Clock::now());
            stage.frame->MoveAndWait(i % 2 ? 2500 : -2500, 500, 750);
        }
        const std::vector<double> bareMs = gaps(bare);
        const double bareMedianMs = bareMs[bareMs.size() / 2];

        const double byteMs = 10.0 * 1000.0 / baud;
        // Sent: the move (14 bytes) and two requests (2 each); received: the completion byte and two
        // 13-byte replies.
        const double floorMs = vorix::kSettleMs + (14 + 2 * 2 + 1 + 2 * 13) * byteMs;
        // The simulated line paces only what the controller sends; the host's bytes leave at once.
        const double pacedFloorMs = vorix::kSettleMs + (1 + 2 * 13) * byteMs;
        const double overheadMs = medianMs - floorMs;
        std::printf("%d baud, %d Move lines: median line %.2f ms (fastest %.2f, slowest %.2f)\n", baud,
                    kLines, medianMs, lineMs.front(), lineMs.back());
        std::printf("    floor %.2f ms: overhead %.2f ms per line (target within 5 ms): %s\n", floorMs,
                    overheadMs, overheadMs <= 5.0 ? "met" : "NOT MET");
        std::printf("    floor with the host's bytes unpaced, as on this line, %.2f ms: %.2f ms above it\n",
                    pacedFloorMs, medianMs - pacedFloorMs);
        std::printf("    CPU %.2f ms per line\n", cpuPerLine);
        std::printf(
            "    the same moves without a run: median %.2f ms; the run's own share %.2f ms per line\n",
            bareMedianMs, medianMs - bareMedianMs);
        failures += stage.frame->stage().position().X == -2500 ? 0 : 1;
    }
    return failures;
}
