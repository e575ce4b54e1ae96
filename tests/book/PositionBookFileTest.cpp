// The book's file: written whole and read back as the same book, beside the settings file; a damaged
// file kept aside (never over an earlier one) with the reason, and an empty book started; a change the
// disk refuses leaves the book as it was.
#include "OwnFolders.h"
#include "TestFiles.h"
#include "book/PositionBookFile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>

using namespace vorix;
using vorix::test::readFile;
using vorix::test::writeFile;

namespace {

// kWhen carries milliseconds and a Z, so the "marked_utc" text written for it can be compared
// character for character after a round trip.
const QDateTime kWhen = QDateTime::fromString("2026-12-18T01:02:03.456Z", Qt::ISODateWithMs);
// kNow is a local time in whole seconds; a load given it names the kept-aside copy from it, so the
// expected name does not depend on the clock.
const QDateTime kNow = QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9));

// Three entries that reach the format's edges: both 32-bit ends of a coordinate, an empty note,
// letters beyond ASCII, a note with a line end, a comma and quotes, and times one millisecond and
// 400 days apart. A refused mark fails the calling test through EXPECT_TRUE.
PositionBook sampleBook()
{
    PositionBook book;
    EXPECT_TRUE(book.mark({120, -40, 3000}, "Cell 1", "", kWhen).accepted());
    EXPECT_TRUE(book.mark({INT32_MAX, INT32_MIN, 0}, "Zelle \u00e4 \u65e5\u672c", "two\nlines, \"quoted\"",
                          kWhen.addMSecs(1))
                    .accepted());
    EXPECT_TRUE(book.mark({-1, 0, 1}, "Tip", "note", kWhen.addDays(-400)).accepted());
    return book;
}

// BookFile adds nothing to OwnFolders; the tests make every file through its dir and path().
class BookFile : public vorix::test::OwnFolders {};

}  // namespace

TEST_F(BookFile, sitsBesideTheSettingsFileInTheWorkingFolder)
{
    // Both sides go through absoluteFilePath, so a relative and an absolute spelling of the same
    // place compare equal.
    EXPECT_EQ(QFileInfo(positionBookFilePath()).absoluteFilePath(),
              QFileInfo(path("VorixPositions.json")).absoluteFilePath());
}

TEST_F(BookFile, aWrittenBookReadsBackTheSame)
{
    const PositionBook book = sampleBook();
    // ASSERT stops here on a failed write, since everything after reads that file.
    ASSERT_TRUE(savePositionBook(positionBookFilePath(), book));
    const BookLoadResult loaded = loadPositionBook(positionBookFilePath());
    EXPECT_EQ(loaded.status, BookLoad::Loaded) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.book.entries(), book.entries());
    // Besides the round trip, the raw JSON shape is checked: version 1, one object per entry under
    // "positions" in book order, and each time as ISO text with milliseconds and Z.
    const QJsonObject top = QJsonDocument::fromJson(readFile(positionBookFilePath())).object();
    EXPECT_EQ(top.value("version").toInt(), 1);
    EXPECT_EQ(top.value("positions").toArray().size(), 3);
    EXPECT_EQ(top.value("positions")[0].toObject().value("marked_utc").toString(),
              "2026-12-18T01:02:03.456Z");
}

TEST_F(BookFile, noFileIsAnEmptyBookAndNothingIsMade)
{
    const BookLoadResult loaded = loadPositionBook(positionBookFilePath());
    EXPECT_EQ(loaded.status, BookLoad::Missing);
    EXPECT_TRUE(loaded.book.isEmpty());
    // The folder must still be empty: loading a missing book makes neither the file nor a
    // kept-aside copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(BookFile, eachChangeIsWrittenWholeAndARefusedOneIsNot)
{
    // Without a path the kept book uses the default file, the one positionBookFilePath() names,
    // since that file is read after its changes.
    KeptPositionBook kept;
    ASSERT_EQ(kept.load().status, BookLoad::Missing);
    // An empty name takes the default name; each accepted change is written before change returns,
    // so the file can be read straight after.
    ASSERT_TRUE(kept.change([](PositionBook& b) {
                        return b.mark({1, 2, 3}, {}, "first", kWhen);
                    })
                    .accepted());
    ASSERT_TRUE(kept.change([](PositionBook& b) { return b.mark({4, 5, 6}, "Left", {}, kWhen); }).accepted());
    // moveUp(1) puts "Left" first, which the reload checks through at(0).
    ASSERT_TRUE(kept.change([](PositionBook& b) { return b.moveUp(1); }).accepted());
    // The bytes after three accepted changes; the refused rename must leave them exactly so.
    const QByteArray written = readFile(positionBookFilePath());
    // "home" is a stored position's word, so rename refuses it and change writes nothing.
    EXPECT_FALSE(kept.change([](PositionBook& b) { return b.rename(0, "home"); }).accepted());
    EXPECT_EQ(readFile(positionBookFilePath()), written);

    // A fresh kept book on the same default file must read the same entries in the moved order.
    KeptPositionBook again;
    ASSERT_EQ(again.load().status, BookLoad::Loaded);
    EXPECT_EQ(again.book().entries(), kept.book().entries());
    EXPECT_EQ(again.book().at(0).name, "Left");
}

TEST_F(BookFile, aChangeTheDiskRefusesIsRefusedAndTheBookStaysAsItWas)
{
    // A folder that cannot be made: its parent is a file.
    writeFile(path("blocker"), "");
    // The parent of this path is a plain file, so the folder cannot be made and every save fails.
    KeptPositionBook kept(path("blocker/VorixPositions.json"));
    const BookAnswer answer = kept.change([](PositionBook& b) { return b.mark({1, 2, 3}, {}, {}, kWhen); });
    EXPECT_TRUE(answer.refusal.contains("could not be written")) << answer.refusal.toStdString();
    // The book itself accepts the mark, yet after the failed save the kept book is still empty.
    EXPECT_TRUE(kept.book().isEmpty());
}

TEST_F(BookFile, aDamagedFileIsKeptAsideWithTheReasonAndTheBookStartsEmpty)
{
    // Each damaged text starts from what formatPositionBook writes and swaps one piece, so one
    // rule breaks at a time; the swaps rely on the formatter's "key": value spacing.
    const QByteArray good = formatPositionBook(sampleBook());
    QByteArray fractional = good;
    // "x_um": 120 appears only in the first entry, so each x_um fault is reported at position 1.
    fractional.replace("\"x_um\": 120", "\"x_um\": 120.5");
    QByteArray huge = good;
    huge.replace("\"x_um\": 120", "\"x_um\": 3000000000");
    QByteArray textual = good;
    textual.replace("\"x_um\": 120", "\"x_um\": \"120\"");
    QByteArray noNote = good;
    // Only the third entry has the note "note"; the comma goes with it so the text stays valid
    // JSON and only the missing key is at fault.
    noNote.replace("\"note\": \"note\",", "");
    QByteArray badTime = good;
    // Only the first entry is marked at exactly kWhen, so both time faults point at position 1.
    badTime.replace("2026-12-18T01:02:03.456Z", "yesterday");
    QByteArray localTime = good;
    localTime.replace("2026-12-18T01:02:03.456Z", "2026-12-18T01:02:03.456");
    QByteArray twice = good;
    // "cell 1" clashes with "Cell 1" without regard to case; the reason quotes the earlier entry's
    // spelling.
    twice.replace("\"name\": \"Tip\"", "\"name\": \"cell 1\"");
    QByteArray reserved = good;
    reserved.replace("\"name\": \"Tip\"", "\"name\": \"Previous\"");
    QByteArray newer = good;
    newer.replace("\"version\": 1", "\"version\": 2");
    struct Case {
        const char* what;
        QByteArray text;
        const char* reason;
    };
    // Each case: a label, the bytes written and a phrase the problem must hold; positions count
    // from 1.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1, \"positions\": [", "not JSON"},
        {"empty", "", "not JSON"},
        {"a list", "[]", "not a JSON object"},
        {"newer version", newer, "version"},
        {"no positions", "{\"version\": 1}", "\"positions\""},
        {"an entry not an object", "{\"version\": 1, \"positions\": [3]}", "position 1: is not an object"},
        {"fraction", fractional, "position 1: \"x_um\""},
        {"beyond 32 bits", huge, "position 1: \"x_um\""},
        {"number as text", textual, "position 1: \"x_um\""},
        {"no note", noNote, "position 3: \"note\""},
        {"bad time", badTime, "position 1: \"marked_utc\""},
        {"time without zone", localTime, "position 1: \"marked_utc\""},
        {"a name twice", twice, "position 3: There is already a position named \"Cell 1\""},
        {"a reserved name", reserved, "position 3: \"Previous\" already names"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One folder per case: with the same file name and kNow, a second damaged file in one
        // folder gets another kept-aside name, as the next test shows.
        const QString file = path(QString("case%1/VorixPositions.json").arg(++n));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        writeFile(file, c.text);
        // The time is passed in, so the copy's name is fixed by kNow and not by the clock.
        const BookLoadResult loaded = loadPositionBook(file, kNow);
        EXPECT_EQ(loaded.status, BookLoad::Damaged);
        EXPECT_TRUE(loaded.problem.contains(QString::fromUtf8(c.reason))) << loaded.problem.toStdString();
        EXPECT_TRUE(loaded.book.isEmpty());
        // The name is the file's plus ".damaged-" and kNow written as year, month and day, a dash,
        // then hour, minute and second.
        EXPECT_EQ(loaded.keptAside, file + ".damaged-20261218-140509");
        // The file is moved aside, not copied: its path is free, so the next start finds no book.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(readFile(loaded.keptAside), c.text);
        // damagedBookText is the text shown to the person; it must say both where the copy went
        // and why.
        const QString told = damagedBookText(file, loaded);
        EXPECT_TRUE(told.contains(loaded.keptAside) && told.contains(loaded.problem)) << told.toStdString();
    }
}

TEST_F(BookFile, aSecondDamagedFileNeverReplacesTheFirstKeptAside)
{
    // Both loads use one path and one kNow, so only the loader's own check keeps the second copy
    // from taking the first one's name.
    const QString file = positionBookFilePath();
    writeFile(file, "first");
    const BookLoadResult first = loadPositionBook(file, kNow);
    writeFile(file, "second");
    const BookLoadResult second = loadPositionBook(file, kNow);
    ASSERT_EQ(first.status, BookLoad::Damaged);
    ASSERT_EQ(second.status, BookLoad::Damaged);
    EXPECT_NE(first.keptAside, second.keptAside);
    EXPECT_EQ(readFile(first.keptAside), "first");
    EXPECT_EQ(readFile(second.keptAside), "second");

    // The book then starts empty, and its first change makes a new file.
    KeptPositionBook kept(file);
    // The damaged file was moved aside, so this load finds no file and reports Missing.
    EXPECT_EQ(kept.load(kNow).status, BookLoad::Missing);
    // With no name the first default name is "Cell 1", and the change writes a new file at the
    // same path.
    ASSERT_TRUE(kept.change([](PositionBook& b) { return b.mark({}, {}, {}, kWhen); }).accepted());
    EXPECT_EQ(loadPositionBook(file).book.at(0).name, "Cell 1");
}
