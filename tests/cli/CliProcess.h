// vorix-run started as a child process in a working directory of the test's choosing, on a simulated
// controller reached through --device, as a script would start it.
#pragma once

#include "HexBytes.h"
#include "LinkOnSimulator.h"
#include "TestFiles.h"
#include "sim/SimulatedController.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

namespace vorix::test {

struct CliResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

class CliProcess {
public:
    // Starts vorix-run in `workingDir`; `device`, when given, is passed as --device.
    void start(const QString& workingDir, const QStringList& arguments, const QString& device = {})
    {
        QStringList all = arguments;
        if (!device.isEmpty())
            all << QStringLiteral("--device") << device;
        process.setWorkingDirectory(workingDir);
        process.setProgram(QStringLiteral(VORIX_RUN));
        process.setArguments(all);
        process.start();
        process.waitForStarted();
    }

    // Only to a child that runs: kill(0, ...) would signal the whole test run.
    void signal(int number)
    {
        if (process.state() == QProcess::Running && process.processId() > 0)
            ::kill(static_cast<pid_t>(process.processId()), number);
    }

    // Waits for the end; a process still running after `limitMs` is killed and reported as crashed.
    CliResult finish(int limitMs = 30000)
    {
        CliResult result;
        if (!process.waitForFinished(limitMs)) {
            process.kill();
            process.waitForFinished();
            result.crashed = true;
        }
        result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QProcess process;
};

inline CliResult runCli(const QString& workingDir, const QStringList& arguments, const QString& device = {})
{
    CliProcess cli;
    cli.start(workingDir, arguments, device);
    return cli.finish();
}

}  // namespace vorix::test
