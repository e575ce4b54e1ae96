// What the window spends of its own CPU on each move a script asks for. The program runs as on the
// bench, in a process of its own on the offscreen platform with no accessibility bus; this benchmark is
// its simulated controller (on a pseudo-terminal, paced at the line's speed) and its script, which moves
// the stage back and forth through the window's control socket and waits for each reply. The window's
// CPU time is read from the kernel's account of its process before and after the moves.
//   bench_window_move [MOVES [PROGRAM]]   (100 moves by default, after 5 uncounted ones; the program
//                                         built beside this benchmark unless another is named)
#include "BenchStage.h"
#include "settings/SettingsFile.h"
#include "sim/SimulatedController.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kTargetMsPerMove = 4.0;
constexpr int kWarmUpMoves = 5;
constexpr int kReplyTimeoutMs = 30000;

struct CpuTime {
    double userMs = -1;      // in the program's own code and its libraries
    double systemMs = -1;    // in the kernel on its behalf
    double minorFaults = 0;  // pages the kernel had to map for it on first touch
    double totalMs() const { return userMs + systemMs; }
};

// The CPU time the process has used so far, all its threads together; negative when the kernel's
// account cannot be read.
CpuTime processCpu(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command's name is in parentheses and may hold spaces: the fields are counted after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {};
    const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return {fields[11].toDouble() * msPerTick, fields[12].toDouble() * msPerTick,  // utime, stime
            fields[7].toDouble()};                                                 // minflt
}

// One request and its reply line; an empty object when no reply came within the bound.
QJsonObject exchange(QLocalSocket& socket, const QByteArray& request)
{
    socket.write(request);
    if (!socket.waitForBytesWritten(kReplyTimeoutMs))
        return {};
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kReplyTimeoutMs))
            return {};
    return QJsonDocument::fromJson(socket.readLine()).object();
}

QByteArray moveRequest(int x, int y, int z)
{
    return QStringLiteral("{\"version\":1,\"request\":\"move\",\"x\":%1,\"y\":%2,\"z\":%3}\n")
        .arg(x)
        .arg(y)
        .arg(z)
        .toLatin1();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const std::string program = argc > 2 ? argv[2] : VORIX_PROGRAM;

    // The program's settings file and its socket's folder, in a folder of the benchmark's own.
    QTemporaryDir dir;
    if (!dir.isValid() || chdir(QFile::encodeName(dir.path()).constData()) != 0)
        return 1;
    vorix::test::writeFile(vorix::kSettingsFileName, vorix::bench::kDefaultSettings);
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    if (::mkdir(QFile::encodeName(runtime).constData(), 0700) != 0)
        return 1;

    vorix::sim::SimulatedController controller({1.0, true, 0});
    if (!controller.start()) {
        std::fprintf(stderr, "bench_window_move: cannot open a pseudo-terminal for the controller\n");
        return 1;
    }

    // As on the bench, with no accessibility bus: nothing but the window itself draws or answers.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    unsetenv("QT_ACCESSIBILITY");
    const std::string port = "COM1=" + controller.devicePath();
    char* childArgv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"),
                         const_cast<char*>(port.c_str()), nullptr};
    pid_t window = 0;
    if (posix_spawn(&window, program.c_str(), nullptr, nullptr, childArgv, environ) != 0) {
        std::fprintf(stderr, "bench_window_move: cannot start %s\n", program.c_str());
        return 1;
    }
    auto endWindow = [window] {
        kill(window, SIGTERM);
        int status = 0;
        waitpid(window, &status, 0);
    };

    // The window listens once it is up; it is given 30 s.
    QLocalSocket socket;
    const QString path = runtime + QStringLiteral("/vorix/COM1.socket");
    QElapsedTimer startTimer;
    startTimer.start();
    while (socket.state() != QLocalSocket::ConnectedState && startTimer.elapsed() < 30000) {
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000))
            QThread::msleep(50);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        std::fprintf(stderr, "bench_window_move: the window's control socket never answered at %s\n",
                     qPrintable(path));
        endWindow();
        return 1;
    }

    // Back and forth between two points a few micrometres apart: every move changes all three fields
    // and moves the marker.
    auto move = [&](int i) {
        const int sign = i % 2 ? 1 : 0;
        const QJsonObject reply = exchange(socket, moveRequest(sign * 20, sign * -15, sign * 10));
        return !reply.isEmpty() && reply.value(QStringLiteral("exit")).toInt(-1) == 0;
    };
    for (int i = 0; i < kWarmUpMoves; ++i)
        if (!move(i)) {
            std::fprintf(stderr, "bench_window_move: a warm-up move was not answered with success\n");
            endWindow();
            return 1;
        }

    const CpuTime before = processCpu(window);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < moves; ++i)
        if (!move(kWarmUpMoves + i)) {
            std::fprintf(stderr, "bench_window_move: move %d was not answered with success\n", i + 1);
            endWindow();
            return 1;
        }
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const CpuTime after = processCpu(window);
    socket.disconnectFromServer();
    endWindow();
    if (before.userMs < 0 || after.userMs < 0) {
        std::fprintf(stderr, "bench_window_move: cannot read the window's CPU time\n");
        return 1;
    }

    const double spent = after.totalMs() - before.totalMs();
    const double perMove = spent / moves;
    std::printf("%d moves through the control socket, %.1f ms each from request to reply\n", moves,
                wallMs / moves);
    std::printf(
        "  the window's CPU: %.0f ms in all (%.0f ms user, %.0f ms system), %.2f ms per move "
        "(target <= %.0f ms): %s\n",
        spent, after.userMs - before.userMs, after.systemMs - before.systemMs, perMove, kTargetMsPerMove,
        perMove <= kTargetMsPerMove ? "met" : "MISSED");
    std::printf(
        "  that is %.1f %% of one core while the moves went on; %.0f pages mapped on first touch "
        "per move\n",
        100.0 * spent / wallMs, (after.minorFaults - before.minorFaults) / moves);
    return 0;
}
