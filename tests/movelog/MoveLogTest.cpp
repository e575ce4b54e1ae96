// The log's writer: every kind of record written and read back, the day's file, a line cut short
// never spoiling the next, a folder that cannot be written reported once while append() still returns
// at once, the files kept, and records from many threads each whole.
#include "OwnFolders.h"
#include "TestFiles.h"
#include "movelog/MoveLog.h"
#include "movelog/MoveLogReader.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <csignal>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace vorix;
using vorix::test::readFile;
using vorix::test::writeFile;

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// The helper builds a completed button move with fixed target and position, so rows differ only in
// time, source and outcome.
MoveRecord record(const char* time, const char* kind = move_source::kButton,
                  const char* outcome = move_outcome::kCompleted)
{
    MoveRecord r;
    r.time = utc(time);
    r.sourceKind = QString::fromLatin1(kind);
    r.command = QString::fromLatin1(move_command::kMove);
    r.targetUm = UmPosition{1, 2, 3};
    r.positionUm = UmPosition{1, 2, 3};
    r.outcome = QString::fromLatin1(outcome);
    return r;
}

// The empty piece after the final newline is dropped, so a file of n complete lines counts n.
QStringList linesOf(const QString& file)
{
    QStringList lines = QString::fromUtf8(readFile(file)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The problems and resumptions the log reports, as they come from its thread.
struct Reports {
    // The mutex guards both lists, because the callbacks append on the log's thread while the test
    // reads on its own.
    std::mutex mutex;
    QStringList problems;
    QList<qint64> resumed;

    // The callbacks capture this, so the Reports must outlive every MoveLog built from these
    // options; each test declares it before the log.
    MoveLogOptions options(const QString& folder)
    {
        MoveLogOptions o;
        o.folder = folder;
        o.problem = [this](const QString& problem) {
            std::lock_guard lock(mutex);
            problems.append(problem);
        };
        o.resumed = [this](qint64 dropped) {
            std::lock_guard lock(mutex);
            resumed.append(dropped);
        };
        return o;
    }
};

class MoveLogTest : public vorix::test::OwnFolders {};

}  // namespace

// Nine records, one per command, cycle through seven sources and four outcomes, and refused ones
// get a reason. The target is absent when i % 3 == 2 and the position is set only for even i.
// Absent fields, 32-bit extremes, quotes, commas, empty and non-ASCII details must all read back
// equal, and times 1001 ms apart keep all nine on one day.
TEST_F(MoveLogTest, everySourceCommandAndOutcomeIsWrittenAndReadBack)
{
    QList<MoveRecord> records;
    const char* kinds[] = {move_source::kButton,  move_source::kKey,     move_source::kPlanClick,
                           move_source::kRun,     move_source::kProgram, move_source::kScript,
                           move_source::kRecovery};
    const char* details[] = {"Go To Home", "Up arrow", "",      "cells \"a\",b.dat:12",
                             "slot 3",     "pid 4711", "\u00e9"};
    const char* commands[] = {move_command::kMove,  move_command::kStep,    move_command::kLeg,
                              move_command::kRoute, move_command::kRunLine, move_command::kExecute,
                              move_command::kHalt,  move_command::kStop,    move_command::kInterrupt};
    const char* outcomes[] = {move_outcome::kCompleted, move_outcome::kStopped, move_outcome::kRefused,
                              move_outcome::kLineLost};
    QDateTime time = utc("2026-12-18T08:00:00.001Z");
    for (int i = 0; i < 9; ++i) {
        MoveRecord r;
        r.time = time.addMSecs(i * 1001);
        r.sourceKind = kinds[i % 7];
        r.sourceDetail = QString::fromUtf8(details[i % 7]);
        r.command = commands[i];
        r.outcome = outcomes[i % 4];
        if (r.outcome == move_outcome::kRefused)
            r.reason = "outside the safe box";
        if (i % 3 != 2)
            r.targetUm = UmPosition{i, -i, INT32_MIN};
        if (i % 2 == 0)
            r.positionUm = UmPosition{INT32_MAX, 0, -i};
        records.append(r);
    }
    {
        // A default-constructed log is expected to use path("XDG_DATA_HOME/vorix"). The scope
        // closes the log before the file is read.
        MoveLog log;
        EXPECT_EQ(QFileInfo(log.folder()).absoluteFilePath(),
                  QFileInfo(path("XDG_DATA_HOME/vorix")).absoluteFilePath());
        for (const MoveRecord& r : records)
            log.append(r);
        log.flush();
        EXPECT_EQ(log.dropped(), 0);
    }
    const MoveReading reading = readMovesOfDay(moveLogFolder(), QDate(2026, 12, 18));
    EXPECT_EQ(reading.skippedLines, 0);
    EXPECT_EQ(reading.records, records);
}

// Each record goes to the file of its UTC day: 23:59:59.999Z to the 18th, and 00:00Z to the 19th.
// 12:00 at +02:00 is 10:00Z, so it also goes to the 19th and is written back in UTC.
TEST_F(MoveLogTest, eachRecordGoesToTheFileOfItsUtcDayAsOneCompactLine)
{
    {
        MoveLog log;
        log.append(record("2026-12-18T23:59:59.999Z"));
        log.append(record("2026-12-19T00:00:00.000Z"));
        log.append(record("2026-12-19T12:00:00.000+02:00"));  // 10:00 UTC
    }
    const QDir folder(moveLogFolder());
    EXPECT_EQ(folder.entryList(QDir::Files),
              (QStringList{"moves-2026-12-18.jsonl", "moves-2026-12-19.jsonl"}));
    const QStringList first = linesOf(folder.filePath("moves-2026-12-18.jsonl"));
    ASSERT_EQ(first.size(), 1);
    // The line must be one compact JSON object: it starts with a brace, holds no spaces and
    // carries version 1.
    EXPECT_TRUE(first[0].startsWith('{') && !first[0].contains(' ') && first[0].contains("\"version\":1"))
        << first[0].toStdString();
    EXPECT_TRUE(first[0].contains("\"time\":\"2026-12-18T23:59:59.999Z\"")) << first[0].toStdString();
    const QStringList second = linesOf(folder.filePath("moves-2026-12-19.jsonl"));
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second[1].contains("\"time\":\"2026-12-19T10:00:00.000Z\"")) << second[1].toStdString();
}

// Two whole lines plus the first 40 bytes of a third, with no newline, are what a crash mid-write
// leaves. The reader keeps the two and counts one skipped line.
TEST_F(MoveLogTest, aLineCutShortIsSkippedAndTheNextRecordStillReads)
{
    const QString folder = moveLogFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath("moves-2026-12-18.jsonl");
    const QByteArray whole = moveRecordLine(record("2026-12-18T01:00:00.000Z")) +
                             moveRecordLine(record("2026-12-18T02:00:00.000Z", move_source::kKey));
    const QByteArray cut = moveRecordLine(record("2026-12-18T03:00:00.000Z")).left(40);
    writeFile(file, whole + cut);

    MoveReading reading = readMovesOfDay(folder, QDate(2026, 12, 18));
    EXPECT_EQ(reading.records.size(), 2);
    EXPECT_EQ(reading.skippedLines, 1);

    // The log, started again after the crash, ends the cut line before it writes its own.
    {
        MoveLog log;
        log.append(record("2026-12-18T04:00:00.000Z", move_source::kScript));
    }
    // Skipped lines stay at one after the new record. Had the cut line not been ended first, the
    // new record would have joined it and been lost as well.
    reading = readMovesOfDay(folder, QDate(2026, 12, 18));
    ASSERT_EQ(reading.records.size(), 3);
    EXPECT_EQ(reading.records[2].sourceKind, "script");
    EXPECT_EQ(reading.skippedLines, 1);
}

TEST_F(MoveLogTest, aFolderThatCannotBeWrittenIsReportedOnceAndAppendNeverWaits)
{
    // A plain file named blocker makes the folder blocker/vorix impossible to create.
    writeFile(path("blocker"), "");  // a file where the folder should be made
    Reports reports;
    MoveLogOptions options = reports.options(path("blocker/vorix"));
    // The first report holds the log's thread until the test lets it go: every append meanwhile must
    // come back without the writer.
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::promise<void> reported;
    // The handler holds the log's thread inside the first report until letGo is set. Only the
    // first call signals reported.
    options.problem = [&, released](const QString& problem) {
        {
            std::lock_guard lock(reports.mutex);
            reports.problems.append(problem);
            if (reports.problems.size() == 1)
                reported.set_value();
        }
        released.wait();
    };
    MoveLog log(options);
    log.append(record("2026-12-18T01:00:00.000Z"));
    ASSERT_EQ(reported.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the log never reported the folder it cannot write";
    // A thousand appends must finish within 10 s while the writer is held, which shows append only
    // queues and does not wait on writing.
    auto appends = std::async(std::launch::async, [&log] {
        for (int i = 0; i < 1000; ++i)
            log.append(record("2026-12-18T01:00:01.000Z"));
    });
    EXPECT_EQ(appends.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "append() waited for the writer";
    // Setting letGo lets the held report return, so the log's thread can get past it.
    letGo.set_value();
    appends.wait();
    log.flush();
    // 1001 dropped means the first record plus all 1000 queued behind the held report, and the
    // lasting failure was still reported only once.
    EXPECT_EQ(log.dropped(), 1001);
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.problems.size(), 1);
    EXPECT_TRUE(reports.problems[0].contains(path("blocker/vorix")) &&
                reports.problems[0].contains("cannot be made"))
        << reports.problems[0].toStdString();
}

TEST_F(MoveLogTest, loggingGoesOnOnceTheFolderCanBeWrittenAndAFailureAfterThatIsReportedAgain)
{
    writeFile(path("blocker"), "");
    Reports reports;
    // The first two records are dropped while blocker is a file. Once it is removed, the third is
    // written and the resumed callback gets 2, the count dropped before it.
    MoveLog log(reports.options(path("blocker/vorix")));
    log.append(record("2026-12-18T01:00:00.000Z"));
    log.append(record("2026-12-18T01:00:01.000Z"));
    log.flush();
    ASSERT_TRUE(QFile::remove(path("blocker")));
    log.append(record("2026-12-18T01:00:02.000Z"));
    log.flush();
    // The day's file in the folder's way again: writing fails anew, and is told anew.
    ASSERT_TRUE(QFile::rename(path("blocker/vorix/moves-2026-12-18.jsonl"), path("kept.jsonl")));
    // A directory under the next day's file name makes that file impossible to open, so the 19th's
    // record fails.
    ASSERT_TRUE(QDir().mkpath(path("blocker/vorix/moves-2026-12-19.jsonl")));
    log.append(record("2026-12-19T01:00:00.000Z"));
    log.flush();

    // The totals are two problems, one per failure spell, one resumption, three dropped records,
    // and the 01:00:02 record alone in the moved file.
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.problems.size(), 2);
    EXPECT_EQ(reports.resumed, QList<qint64>{2});
    EXPECT_EQ(log.dropped(), 3);
    EXPECT_EQ(linesOf(path("kept.jsonl")).size(), 1);
}

TEST_F(MoveLogTest, aDiskThatFillsMidLineIsReportedOnceAndTheCutLineSpoilsNoLaterRecord)
{
    Reports reports;
    MoveLog log(reports.options(moveLogFolder()));
    log.append(record("2026-12-18T01:00:00.000Z"));
    log.flush();
    const QString file = QDir(moveLogFolder()).filePath("moves-2026-12-18.jsonl");
    const qint64 size = QFileInfo(file).size();
    ASSERT_GT(size, 0);

    // The process may write no file beyond 40 bytes more: the next line gets only part of the way,
    // as on a disk that fills, and the one after it none at all.
    rlimit previous{};
    // RLIMIT_FSIZE caps how large any file may be written. Past it a write fails and the process
    // gets SIGXFSZ, which ends it by default, so the signal is ignored while the cap holds.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = previous;
    // The cap is 40 bytes past the file's current size, so the 02:00 line is cut after 40 bytes
    // and the 03:00 line writes nothing.
    full.rlim_cur = rlim_t(size + 40);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    log.append(record("2026-12-18T02:00:00.000Z"));
    log.append(record("2026-12-18T03:00:00.000Z"));
    log.flush();
    // The cap and the handler are restored before any check, so a failing expectation cannot leave
    // the test process limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(QFileInfo(file).size(), size + 40);

    // Written once the cap is lifted, the 04:00 record reads as the second record. The cut 02:00
    // line is the one skipped line, and resumed reports the 02:00 and 03:00 records as 2 dropped.
    log.append(record("2026-12-18T04:00:00.000Z", move_source::kKey));
    log.flush();
    const MoveReading reading = readMovesOfDay(moveLogFolder(), QDate(2026, 12, 18));
    ASSERT_EQ(reading.records.size(), 2);
    EXPECT_EQ(moveTimeText(reading.records[1].time), "2026-12-18T04:00:00.000Z");
    EXPECT_EQ(reading.skippedLines, 1);
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.problems.size(), 1);
    EXPECT_TRUE(reports.problems[0].contains(file)) << reports.problems[0].toStdString();
    EXPECT_EQ(reports.resumed, QList<qint64>{2});
}

// Four threads append 500 records each, every one with a distinct detail. No skipped line shows
// that no two records interleaved, and 2000 distinct details show none was lost or written twice.
TEST_F(MoveLogTest, recordsFromManyThreadsAreEachWrittenWhole)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    {
        MoveLog log;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kEach; ++i) {
                    MoveRecord r = record("2026-12-18T05:00:00.000Z");
                    r.sourceDetail = QString("thread %1 record %2").arg(t).arg(i);
                    log.append(r);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Not flushed: closing the log writes what is queued.
    }
    const MoveReading reading = readMovesOfDay(moveLogFolder(), QDate(2026, 12, 18));
    EXPECT_EQ(reading.skippedLines, 0);
    ASSERT_EQ(reading.records.size(), kThreads * kEach);
    QSet<QString> details;
    for (const MoveRecord& r : reading.records)
        details.insert(r.sourceDetail);
    EXPECT_EQ(details.size(), kThreads * kEach);
}

// removeOldMoveLogs deletes day files dated before today minus the days to keep. With 30 days from
// 18 December the cut-off is 18 November, so 17 November and the 2025 file go while 18 November,
// today and tomorrow stay. Names with a suffix, an impossible month or another pattern are left
// alone.
TEST_F(MoveLogTest, onlyDayFilesOlderThanTheDaysToKeepAreRemoved)
{
    const QDate today(2026, 12, 18);
    const QString folder = path("log");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList old = {"moves-2026-11-17.jsonl", "moves-2025-01-01.jsonl"};
    const QStringList kept = {"moves-2026-11-18.jsonl", "moves-2026-12-18.jsonl",
                              "moves-2026-12-19.jsonl", "moves-2020-01-01.jsonl.bak",
                              "moves-2020-13-01.jsonl", "notes.txt"};
    for (const QString& name : old + kept)
        writeFile(QDir(folder).filePath(name), "x\n");
    // Zero days to keep removes nothing instead of everything, and returns 0.
    EXPECT_EQ(removeOldMoveLogs(folder, 0, today), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), old.size() + kept.size());
    EXPECT_EQ(removeOldMoveLogs(folder, 30, today), 2);
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
}

// The dates come from the real UTC clock because the log judges age from the day it starts, and
// the record's own date plays no part. With five days kept, the file ten days old goes and the one
// two days old stays.
TEST_F(MoveLogTest, theLogRemovesOldFilesWhenItStarts)
{
    const QString folder = moveLogFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString old = QDir(folder).filePath(moveLogFileName(today.addDays(-10)));
    const QString recent = QDir(folder).filePath(moveLogFileName(today.addDays(-2)));
    writeFile(old, "x\n");
    writeFile(recent, "x\n");
    MoveLogOptions options;
    options.keepDays = 5;
    MoveLog log(options);
    log.append(record("2026-12-18T01:00:00.000Z"));
    log.flush();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
}
