// Saving the settings file when the program is killed at a random moment of a save: whatever instant
// the kill lands on, the file on disk is the one before that save or the one after it, whole.
//
// A child process saves in a tight loop, each save with different values, and tells the parent through a
// pipe after every save that has completed. The parent lets it complete a few saves, kills it (SIGKILL)
// a random few hundred microseconds later, and reads the file: with n saves reported, it must be save
// n's text or save n + 1's (finished, or taking its place, as the kill came), never a mixture, a
// shortened text or no file.
#include "TestFiles.h"
#include "settings/SettingsFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace vorix {
namespace {

// The values of save `save` of round `round`: each field the kill could cut short differs from one
// save to the next, and the text length changes too.
StageSettings settingsOf(int round, int save)
{
    StageSettings s;
    s.port = QStringLiteral("COM%1").arg(1 + save % 4);
    for (int p = 0; p < kPresetCount; ++p)
        s.presets[p] = {round * 1000 + save, -save * (p + 1), save % 7 == 0 ? 0 : 1234567 * (p + 1)};
    s.velocity = static_cast<uint16_t>(1 + save % 32767);
    s.resolution = save % 2 ? kResolutionHigh : kResolutionLow;
    s.stepSize = static_cast<float>(save % 3 ? 250 : 2.5);
    s.lineSettings = save % 5 ? QStringLiteral("9600,N,8,1") : QStringLiteral("19200,N,8,1");
    return s;
}

QByteArray textOf(const StageSettings& s)
{
    return formatSettings(s).toLatin1();
}

QByteArray readWhole(const QString& path)
{
    return test::readFile(path);
}

// The child: saves round `round`'s settings 1, 2, 3, ... until it is killed, writing one byte to
// `report` after each completed save.
[[noreturn]] void saveUntilKilled(const QString& path, int round, int report)
{
    for (int save = 1;; ++save) {
        if (!saveSettingsFile(path, settingsOf(round, save)))
            _exit(2);
        const char done = 1;
        if (write(report, &done, 1) != 1)
            _exit(3);
    }
}

// Reads the reports waiting in the pipe after the child has ended.
int countReports(int fd)
{
    int count = 0;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            count += static_cast<int>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return count;
    }
}

// Waits for `count` reports from a running child. The bound only keeps a wedged child from hanging
// the test; a healthy child reports within milliseconds.
bool awaitReports(int fd, int count, int& seen)
{
    while (seen < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return false;
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got == 1)
            ++seen;
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return false;  // the child ended, or the pipe failed
    }
    return true;
}

TEST(SettingsFileKilledWhileSaving, leavesTheOldOrTheNewFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(kSettingsFileName);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> savesBeforeKill(0, 2);
    std::uniform_int_distribution<int> delayUs(0, 400);

    QByteArray before = textOf(StageSettings{});
    ASSERT_TRUE(saveSettingsFile(path, StageSettings{}));
    int roundsWithNewFile = 0;
    for (int round = 1; round <= 1000; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            saveUntilKilled(path, round, pipeFds[1]);
        }
        close(pipeFds[1]);
        int reported = 0;
        const bool alive = awaitReports(pipeFds[0], savesBeforeKill(random), reported);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        reported += countReports(pipeFds[0]);
        close(pipeFds[0]);
        ASSERT_TRUE(alive && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": the saving child failed (status " << status << ")";

        const QByteArray found = readWhole(path);
        const QByteArray last = reported == 0 ? before : textOf(settingsOf(round, reported));
        const QByteArray next = textOf(settingsOf(round, reported + 1));
        ASSERT_TRUE(found == last || found == next)
            << "round " << round << " after " << reported << " saves:\n  found    " << found.constData()
            << "\n  expected " << last.constData() << "\n  or       " << next.constData();
        const SettingsLoadResult loaded = loadSettingsFile(path);
        ASSERT_EQ(loaded.status, SettingsLoad::Loaded) << "round " << round;
        ASSERT_EQ(textOf(loaded.values), found) << "round " << round;
        if (found != before)
            ++roundsWithNewFile;
        before = found;

        // A save cut short leaves its temporary file behind; clear them so that the folder stays small.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            if (name != QLatin1String(kSettingsFileName))
                QFile::remove(dir.filePath(name));
    }
    // Most rounds let the child complete saves before the kill, so the file must have moved on.
    EXPECT_GT(roundsWithNewFile, 0);
}

}  // namespace
}  // namespace vorix
