// What a script pays for going through the window: a position request over the control socket, timed
// from the script's write to its reply line, against the same position exchange made on the port
// directly, as vorix-run does when it opens the port itself. Both on one simulated controller paced at
// the line's speed; the median of many of each, and their difference against its target.
#include "BenchStage.h"
#include "script/ScriptServer.h"
#include "script/WindowScripts.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 200;
constexpr double kTargetAddedMs = 2.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vorix::bench::BenchStage stage;
    if (!stage.open()) {
        std::fprintf(stderr, "bench_script_socket: cannot start the simulated controller\n");
        return 1;
    }
    vorix::CMainFrame& frame = *stage.frame;

    // The exchange itself, as vorix-run makes it on the port.
    std::vector<double> direct;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        frame.commands().ReadPosition();
        direct.push_back(timer.nsecsElapsed() / 1e6);
    }

    vorix::script::WindowScripts scripts(frame);
    vorix::script::ScriptServer server(scripts);
    const QString path = QDir(stage.dir.path()).filePath(QStringLiteral("COM1.socket"));
    QString problem;
    if (!server.listen(path, &problem)) {
        std::fprintf(stderr, "bench_script_socket: %s\n", qPrintable(problem));
        return 1;
    }
    // The script is another thread with blocking calls, as a script in another process would be; the
    // window's thread runs its event loop meanwhile.
    std::vector<double> through;
    bool failed = false;
    std::thread script([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        failed = !socket.waitForConnected(10000);
        for (int i = 0; i < kRounds && !failed; ++i) {
            QElapsedTimer timer;
            timer.start();
            socket.write("{\"request\":\"position\"}\n");
            socket.waitForBytesWritten(10000);
            while (!socket.canReadLine() && !failed)
                failed = !socket.waitForReadyRead(10000);
            socket.readLine();
            through.push_back(timer.nsecsElapsed() / 1e6);
        }
        socket.disconnectFromServer();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    script.join();
    if (failed || through.empty()) {
        std::fprintf(stderr, "bench_script_socket: the socket did not answer\n");
        return 1;
    }
    const double directMs = median(direct);
    const double throughMs = median(through);
    std::printf("position round trip, median of %d:\n", kRounds);
    std::printf("  on the port (vorix-run's own exchange): %7.3f ms\n", directMs);
    std::printf("  through the window's control socket:    %7.3f ms\n", throughMs);
    std::printf("  added by the socket: %.3f ms (target <= %.1f ms): %s\n", throughMs - directMs,
                kTargetAddedMs, throughMs - directMs <= kTargetAddedMs ? "met" : "MISSED");
    return 0;
}
