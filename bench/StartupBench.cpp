// What a user waits for at start-up, from the launch to the window on screen, and peak memory: the
// program against a bare Qt main window that shows what every window of text shows (a label, a menu
// bar, a toolbar and a status bar, so that both pay for fonts, text shaping and their bars), process
// against process. Each start is a child process of this program (it runs itself again in one of its
// two child roles) on the offscreen platform; the child tells the pipe when its first window has been
// painted and flushed and ends there, and its peak memory is the kernel's ru_maxrss for it.
//
// The program talks to a simulated controller that this benchmark serves on a pseudo-terminal, as a
// real device would be, at the line's speed; nothing of the simulator runs inside the program. Before
// its window shows, the program must read the position twice and send the velocity, after which the
// controller is given 100 ms: no faithful program can start faster than a bare window plus that pause
// and two position exchanges at the line's speed. That floor is printed beside the figures, and the
// time is judged against it.
//   bench_startup [ROUNDS]   (5 by default; one uncounted warm-up start of each comes first)
#include "BenchStage.h"
#include "app/CVorixApp.h"
#include "app/CommandLine.h"
#include "settings/SettingsFile.h"
#include "sim/SimulatedController.h"

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kBareRole = "--child-bare";
const char* const kVorixRole = "--child-vorix";

// The pause after the velocity command, and one position exchange on the line of the settings
// (9600 baud, 10 bits a byte): the request ('c' CR) and the 13-byte reply.
constexpr double kPauseMs = 100.0;
constexpr int kBaud = 9600;
constexpr double kPositionExchangeMs = (2 + 13) * 10 * 1000.0 / kBaud;

// Tells `fd` once the first paint of a widget is over (the next turn of the event loop, when the window
// has been flushed), and ends the process there.
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(int fd) : fd_(fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !seen_) {
            seen_ = true;
            const int fd = fd_;
            QTimer::singleShot(0, [fd] {
                const char done = 1;
                std::_Exit(write(fd, &done, 1) == 1 ? 0 : 1);
            });
        }
        return false;
    }

private:
    int fd_;
    bool seen_ = false;
};

int runChild(const char* program, bool vorixWindow, int fd, const char* device)
{
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    FirstPaintProbe probe(fd);
    if (!vorixWindow) {
        QApplication app(argc, argv);
        app.installEventFilter(&probe);
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        window.addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("Open"));
        window.setCentralWidget(new QLabel(QStringLiteral("A window of text")));
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        window.show();
        return app.exec();
    }
    // Started as on the bench, with its port sent to the controller's device.
    const vorix::StartOptions options =
        vorix::parseStartOptions({QStringLiteral("vorix"), QStringLiteral("--port"),
                                  QStringLiteral("COM1=") + QString::fromLocal8Bit(device)});
    vorix::CVorixApp app(argc, argv);
    app.installEventFilter(&probe);
    if (const int status = app.InitInstance(options))
        return status;
    return app.exec();
}

struct Start {
    double ms = 0;
    double peakMb = 0;
};

// Starts this program in `role` and waits for its first painted window; false if it never came.
bool measure(const char* role, Start& result, const std::string& device = {})
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string fdText = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(role),
                    const_cast<char*>(fdText.c_str()), const_cast<char*>(device.c_str()), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    const bool painted = poll(&p, 1, 60000) == 1 && read(fds[0], &byte, 1) == 1;
    const auto paintedAt = std::chrono::steady_clock::now();
    close(fds[0]);
    if (!painted)
        kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !painted)
        return false;
    result.ms = std::chrono::duration<double, std::milli>(paintedAt - started).count();
    result.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], kBareRole) == 0 || std::strcmp(argv[1], kVorixRole) == 0))
        return runChild(argv[0], std::strcmp(argv[1], kVorixRole) == 0, std::atoi(argv[2]), argv[3]);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program reads and writes its settings file in the working folder: give it one of its own.
    QTemporaryDir dir;
    if (!dir.isValid() || chdir(QFile::encodeName(dir.path()).constData()) != 0)
        return 1;
    vorix::test::writeFile(vorix::kSettingsFileName, vorix::bench::kDefaultSettings);

    std::vector<double> bareMs, bareMb, vorixMs, vorixMb;
    for (int round = 0; round <= rounds; ++round) {
        Start bare, program;
        // A controller of its own for each start, as if just switched on, paced at the line's speed.
        vorix::sim::SimulatedController controller({1.0, true, 0});
        if (!controller.start()) {
            std::fprintf(stderr, "cannot open a pseudo-terminal for the controller\n");
            return 1;
        }
        if (!measure(kBareRole, bare) || !measure(kVorixRole, program, controller.devicePath())) {
            std::fprintf(stderr, "a child never painted its window\n");
            return 1;
        }
        if (round == 0)
            continue;  // warm-up: loads the libraries into the page cache
        bareMs.push_back(bare.ms);
        bareMb.push_back(bare.peakMb);
        vorixMs.push_back(program.ms);
        vorixMb.push_back(program.peakMb);
    }
    const double floorMs = median(bareMs) + kPauseMs + 2 * kPositionExchangeMs;
    const double timeRatio = median(vorixMs) / floorMs;
    const double memoryRatio = median(vorixMb) / median(bareMb);
    std::printf(
        "launch to the window on screen, median of %d: bare Qt main window of text %.1f ms, vorix on the "
        "controller's pseudo-terminal %.1f ms\n",
        rounds, median(bareMs), median(vorixMs));
    std::printf(
        "  floor %.1f ms (bare window + %.0f ms pause + two position exchanges at %d baud, %.1f ms): "
        "%.2fx the floor (target <= 1.2x) %s\n",
        floorMs, kPauseMs, kBaud, 2 * kPositionExchangeMs, timeRatio, timeRatio <= 1.2 ? "met" : "MISSED");
    std::printf(
        "peak memory (ru_maxrss), median of %d: bare Qt main window of text %.1f MiB, "
        "vorix %.1f MiB: %.2fx (target <= 1.3x) %s\n",
        rounds, median(bareMb), median(vorixMb), memoryRatio, memoryRatio <= 1.3 ? "met" : "MISSED");
    return 0;
}
