// Reading the log: a span across two day files, its ends, and the filters by source and outcome.
#include "OwnFolders.h"
#include "TestFiles.h"
#include "movelog/MoveLog.h"
#include "movelog/MoveLogReader.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace vorix;

namespace {

// A trailing Z or an offset such as +01:00 fixes the instant the text names.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

class MoveLogReading : public vorix::test::OwnFolders {
protected:
    // SetUp writes six records over four UTC days, 17 to 20 December, through a MoveLog that
    // closes when SetUp returns. Its records are therefore in their day files before any test
    // reads them.
    void SetUp() override
    {
        OwnFolders::SetUp();
        struct Row {
            const char* time;
            const char* kind;
            const char* outcome;
        };
        const Row rows[] = {
            {"2026-12-17T23:59:59.999Z", move_source::kButton, move_outcome::kCompleted},
            {"2026-12-18T22:00:00.000Z", move_source::kRun, move_outcome::kCompleted},
            {"2026-12-18T23:59:59.999Z", move_source::kScript, move_outcome::kStopped},
            {"2026-12-19T00:00:00.000Z", move_source::kRun, move_outcome::kRefused},
            {"2026-12-19T01:00:00.000Z", move_source::kRun, move_outcome::kCompleted},
            {"2026-12-20T00:00:00.000Z", move_source::kKey, move_outcome::kLineLost},
        };
        MoveLog log;
        for (const Row& row : rows) {
            MoveRecord r;
            r.time = utc(row.time);
            r.sourceKind = row.kind;
            r.command = move_command::kMove;
            r.outcome = row.outcome;
            log.append(r);
        }
    }

    QStringList times(const MoveFilter& filter)
    {
        QStringList texts;
        const MoveReading reading = readMoves(moveLogFolder(), filter);
        for (const MoveRecord& r : reading.records)
            texts.append(moveTimeText(r.time));
        return texts;
    }
};

}  // namespace

// A span keeps its start and leaves out its end. 23:00 to 01:00 keeps 23:59:59.999 and 00:00 but
// not 01:00, and a span running from one record's time to the next record's time keeps only the
// first.
TEST_F(MoveLogReading, aSpanAcrossTwoDaysTakesItsStartAndLeavesItsEnd)
{
    MoveFilter filter;
    filter.since = utc("2026-12-18T23:00:00.000Z");
    filter.until = utc("2026-12-19T01:00:00.000Z");
    EXPECT_EQ(times(filter), (QStringList{"2026-12-18T23:59:59.999Z", "2026-12-19T00:00:00.000Z"}));
    filter.since = utc("2026-12-18T23:59:59.999Z");
    filter.until = utc("2026-12-19T00:00:00.000Z");
    EXPECT_EQ(times(filter), QStringList{"2026-12-18T23:59:59.999Z"});
    // Times in another zone name the same instants.
    filter.since = utc("2026-12-19T01:00:00.000+01:00");
    filter.until = utc("2026-12-19T03:00:00.000+01:00");
    EXPECT_EQ(times(filter), (QStringList{"2026-12-19T00:00:00.000Z", "2026-12-19T01:00:00.000Z"}));
    // No ends: everything, in order.
    EXPECT_EQ(times({}).size(), 6);
    EXPECT_EQ(times({}).first(), "2026-12-17T23:59:59.999Z");
    EXPECT_EQ(times({}).last(), "2026-12-20T00:00:00.000Z");
}

TEST_F(MoveLogReading, aDayIsItsUtcDay)
{
    // Only the 18th's records come back, so 23:59:59.999 on the 17th stays out, and the first of
    // the two is 22:00. A day without a file reads as empty instead of failing.
    const MoveReading reading = readMovesOfDay(moveLogFolder(), QDate(2026, 12, 18));
    ASSERT_EQ(reading.records.size(), 2);
    EXPECT_EQ(moveTimeText(reading.records[0].time), "2026-12-18T22:00:00.000Z");
    EXPECT_EQ(readMovesOfDay(moveLogFolder(), QDate(2026, 12, 21)).records.size(), 0);
}

TEST_F(MoveLogReading, recordsAreFilteredBySourceAndOutcome)
{
    MoveFilter filter;
    // A record must match an entry of each list that is set, and the span ends as well. There are
    // three run records, two of them completed. The script stop and the key line-loss match the
    // paired lists, and a start on the 19th leaves only the line-loss.
    filter.sourceKinds = QStringList{"run"};
    EXPECT_EQ(times(filter).size(), 3);
    filter.outcomes = QStringList{"completed"};
    EXPECT_EQ(times(filter), (QStringList{"2026-12-18T22:00:00.000Z", "2026-12-19T01:00:00.000Z"}));
    filter.sourceKinds = QStringList{"key", "script"};
    filter.outcomes = QStringList{"stopped", "line-lost"};
    EXPECT_EQ(times(filter), (QStringList{"2026-12-18T23:59:59.999Z", "2026-12-20T00:00:00.000Z"}));
    filter.since = utc("2026-12-19T00:00:00.000Z");
    EXPECT_EQ(times(filter), QStringList{"2026-12-20T00:00:00.000Z"});
}

// Three lines are skipped: a version 2 record, a record whose target has a fractional micrometre,
// and text that is not JSON. The blank line after them is not counted, and the day's two records
// from SetUp still read.
TEST_F(MoveLogReading, linesThatAreNotRecordsOfThisVersionAreSkippedAndCounted)
{
    const QString file = QDir(moveLogFolder()).filePath("moves-2026-12-18.jsonl");
    QByteArray text = vorix::test::readFile(file);
    text +=
        "{\"version\":2,\"time\":\"2026-12-18T23:00:00.000Z\",\"source\":{\"kind\":\"run\"},"
        "\"command\":\"move\",\"outcome\":\"completed\"}\n";
    text +=
        "{\"version\":1,\"time\":\"2026-12-18T23:00:00.000Z\",\"source\":{\"kind\":\"run\"},"
        "\"command\":\"move\",\"outcome\":\"completed\",\"target_um\":{\"x\":1.5,\"y\":0,\"z\":0}}\n";
    text += "not json\n\n";
    vorix::test::writeFile(file, text);
    const MoveReading reading = readMovesOfDay(moveLogFolder(), QDate(2026, 12, 18));
    EXPECT_EQ(reading.records.size(), 2);
    EXPECT_EQ(reading.skippedLines, 3);
}
