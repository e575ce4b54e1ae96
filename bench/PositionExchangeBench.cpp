// The program's own cost of one position exchange (purge, request, drain, reply read, decode), in
// instructions counted by callgrind: a figure that does not depend on how busy the machine is.
//
// Run without arguments, it starts vorix-sim (replies at once, no pacing) and runs itself under
// `valgrind --tool=callgrind` twice, with a few and with many exchanges; the difference divided by the
// difference in exchanges is the cost of one, without the start-up. Counting covers only the
// exchanges (all threads of this process: the drain's helper thread too), not the simulator, which is
// another process.
#include "QuietPrompter.h"
#include "link/ControllerCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

constexpr double kTargetInstructions = 40000;

// Runs `exchanges` position requests over the device; only they are counted.
int child(const QString& device, int exchanges)
{
    vorix::ControllerLink link;
    link.ports().map(QStringLiteral("COM1"), device);
    vorix::LinkSettings settings;
    settings.m_strPort = QStringLiteral("COM1");
    vorix::bench::QuietPrompter prompter;
    vorix::ControllerCommands commands(link, settings, prompter);
    commands.OpenPort();
    for (int i = 0; i < 5; ++i)  // warm: the first exchanges set up what later ones reuse
        commands.ReadPosition();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < exchanges; ++i)
        commands.ReadPosition();
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
}

// The instructions callgrind counted in a run of `exchanges` exchanges; -1 when it could not run.
qint64 countedInstructions(const QString& valgrind, const QString& device, int exchanges)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("callgrind.out"));
    QProcess run;
    // valgrind's own notes (ioctls of the serial line it does not know) are not figures.
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(
        valgrind,
        {QStringLiteral("-q"), QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
         QStringLiteral("--callgrind-out-file=") + out, QCoreApplication::applicationFilePath(),
         QStringLiteral("--child"), device, QString::number(exchanges)});
    if (!run.waitForFinished(600000) || run.exitCode() != 0)
        return -1;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression totals(QStringLiteral("^(?:totals|summary): (\\d+)"),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = totals.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::fprintf(stderr, "valgrind is not installed (Debian package valgrind)\n");
        return 1;
    }
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/vorix-sim"),
              {QStringLiteral("--no-pacing")});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "vorix-sim did not start\n");
        return 1;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    constexpr int kFew = 20;
    constexpr int kMany = 220;
    const qint64 few = countedInstructions(valgrind, device, kFew);
    const qint64 many = countedInstructions(valgrind, device, kMany);
    sim.kill();
    sim.waitForFinished();
    if (few < 0 || many < 0) {
        std::fprintf(stderr, "the runs under callgrind failed\n");
        return 1;
    }
    const double perExchange = double(many - few) / (kMany - kFew);
    std::printf(
        "position exchange: %.0f instructions each under callgrind (%d against %d exchanges); "
        "target at most %.0f: %s\n",
        perExchange, kMany, kFew, kTargetInstructions, perExchange <= kTargetInstructions ? "met" : "missed");
    return 0;
}
