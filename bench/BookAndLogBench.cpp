// The cost of the book of positions and the log of moves: what one append() costs the thread that
// moves the stage (the goal is below 0.1 ms; the writing itself is on the log's own thread), how fast
// the writer then gets the records to disk, and the time to save and load a book of 10,000 positions
// and to read it as CSV. Everything is written in a temporary folder that is removed afterwards.
#include "book/PositionBookFile.h"
#include "book/PositionCsv.h"
#include "movelog/MoveLog.h"
#include "movelog/MoveLogReader.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the milliseconds since `start` as a double, so sub-millisecond appends still show; 42
// microseconds reads as 0.042.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each record differs by `i`, in its detail text and its target (i, -i, 3000), and its position is
// set equal to the target.
vorix::MoveRecord sampleRecord(int i)
{
    vorix::MoveRecord r;
    r.time = QDateTime::currentDateTimeUtc();
    r.sourceKind = vorix::move_source::kRun;
    r.sourceDetail = QStringLiteral("cells.dat:%1").arg(i);
    r.command = vorix::move_command::kRunLine;
    r.targetUm = vorix::UmPosition{i, -i, 3000};
    r.positionUm = r.targetUm;
    r.outcome = vorix::move_outcome::kCompleted;
    return r;
}

void benchLog(const QString& folder)
{
    // All records are built before any timing starts, so building them never counts towards an
    // append.
    constexpr int kRecords = 20000;
    std::vector<vorix::MoveRecord> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records.push_back(sampleRecord(i));
    vorix::MoveLogOptions options;
    options.folder = folder;
    vorix::MoveLog log(options);
    // Reserved ahead so that growing the vector inside the timed loop adds nothing to the total.
    std::vector<double> perAppend;
    perAppend.reserve(kRecords);
    const auto start = Clock::now();
    for (const vorix::MoveRecord& record : records) {
        const auto before = Clock::now();
        log.append(record);
        perAppend.push_back(msSince(before));
    }
    // `appending` covers only the caller's side; `written` also includes `flush()`, which the
    // printout reports as the time until every record is on disk.
    const double appending = msSince(start);
    log.flush();
    const double written = msSince(start);
    // Sorting makes the printed figures plain indexes: with 20000 times, the median is at 10000,
    // the 99th percentile at 19800 and the longest at the back.
    std::sort(perAppend.begin(), perAppend.end());
    std::printf(
        "move log: %d appends on the caller's thread: mean %.4f ms, median %.4f ms, 99th %.4f ms, "
        "longest %.4f ms (goal: below 0.1 ms)\n",
        kRecords, appending / kRecords, perAppend[kRecords / 2], perAppend[kRecords * 99 / 100],
        perAppend.back());
    std::printf("move log: all %d records on disk after %.1f ms (%.4f ms a record on the writer's thread)\n",
                kRecords, written, written / kRecords);
    const auto reading = Clock::now();
    // The count read back is printed beside the 20000 appended, so any records that did not reach
    // disk show.
    const vorix::MoveReading read = vorix::readMoves(folder, {});
    std::printf("move log: %lld records read back in %.1f ms\n", static_cast<long long>(read.records.size()),
                msSince(reading));
}

void benchBook(const QString& folder)
{
    constexpr int kPositions = 10000;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<vorix::BookEntry> entries;
    // Positions are named Cell 1 to Cell 10000, and each note contains a comma, so the CSV export
    // and import run on fields that hold the separator.
    for (int i = 0; i < kPositions; ++i)
        entries.append({QStringLiteral("Cell %1").arg(i + 1),
                        {i, -i, i % 12700},
                        QStringLiteral("note, %1").arg(i),
                        now});
    vorix::PositionBook book;
    (void)book.append(entries);
    const QString path = folder + QStringLiteral("/VorixPositions.json");
    // Three rounds of save, load and mark, so the spread between runs shows.
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        if (!vorix::savePositionBook(path, book))
            std::printf("book: %s could not be written\n", qPrintable(path));
        const double saved = msSince(start);
        start = Clock::now();
        const vorix::BookLoadResult loaded = vorix::loadPositionBook(path);
        const double loadedMs = msSince(start);
        start = Clock::now();
        // The mark is made on a copy, so the size printed is that of the book as loaded.
        vorix::PositionBook changed = loaded.book;
        // A refused mark is still timed; only the suffix "(refused)" marks it.
        const vorix::BookAnswer answer = changed.mark({1, 2, 3});  // a change as the user makes it
        const double marked = msSince(start);
        std::printf("book of %lld positions: saved in %.1f ms, loaded in %.1f ms, one mark in %.3f ms%s\n",
                    static_cast<long long>(loaded.book.size()), saved, loadedMs, marked,
                    answer.accepted() ? "" : " (refused)");
    }
    auto start = Clock::now();
    const QByteArray csv = vorix::positionsToCsv(book);
    const double exported = msSince(start);
    start = Clock::now();
    vorix::PositionBook imported;
    // Imported into an empty book, so only the parsing and the appending are timed.
    const vorix::BookAnswer answer = vorix::importPositionsCsv(imported, csv);
    std::printf("book of %d positions as CSV: exported in %.1f ms, imported in %.1f ms%s\n", kPositions,
                exported, msSince(start), answer.accepted() ? "" : " (refused)");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // The log goes in its own subfolder, kept apart from the book's JSON file written into the
    // folder itself.
    benchLog(dir.filePath(QStringLiteral("log")));
    benchBook(dir.path());
    return 0;
}
