/*
 * Reads the move log's day files in a folder back into records. readMoves lists the
 * "moves-*.jsonl" files and keeps those whose name gives a day inside the filter's span. It reads
 * them oldest day first, line by line, and turns each line into a record with moveRecordFromLine.
 * Lines that do not parse are counted, and only the records that wanted accepts are kept.
 * readMovesOfDay narrows the span to one UTC day and hands on to readMoves. A file that cannot be
 * opened is listed and passed over, and the other files are still read.
 */
#include "MoveLogReader.h"

#include "MoveLog.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vorix {

namespace {

// since is inclusive and until exclusive; an invalid bound sets no limit, and an empty list
// accepts every value.
bool wanted(const MoveRecord& record, const MoveFilter& filter)
{
    if (filter.since.isValid() && record.time < filter.since)
        return false;
    if (filter.until.isValid() && record.time >= filter.until)
        return false;
    if (!filter.sourceKinds.isEmpty() && !filter.sourceKinds.contains(record.sourceKind))
        return false;
    return filter.outcomes.isEmpty() || filter.outcomes.contains(record.outcome);
}

}  // namespace

MoveReading readMoves(const QString& folder, const MoveFilter& filter)
{
    MoveReading reading;
    const QDir dir(folder);
    QList<QPair<QDate, QString>> files;
    for (const QString& name : dir.entryList({QStringLiteral("moves-*.jsonl")}, QDir::Files)) {
        const QDate day = moveLogFileDay(name);
        // A record is in the file of its own UTC day, so only the days the span touches are read.
        if (!day.isValid() || (filter.since.isValid() && day < filter.since.toUTC().date()) ||
            (filter.until.isValid() && day > filter.until.toUTC().date()))
            continue;
        files.append({day, dir.filePath(name)});
    }
    // The pairs sort by day first and then by path, so the files are read in day order.
    std::sort(files.begin(), files.end());
    for (const auto& [day, path] : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reading.unreadable.append(path);
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // Blank lines, such as a trailing line end, are neither records nor counted as
            // skipped.
            if (line.trimmed().isEmpty())
                continue;
            std::optional<MoveRecord> record = moveRecordFromLine(line);
            if (!record) {
                ++reading.skippedLines;
                continue;
            }
            if (wanted(*record, filter))
                reading.records.append(std::move(*record));
        }
    }
    // Lines follow the order they were queued in, which a clock set back can make differ from their times.
    std::stable_sort(reading.records.begin(), reading.records.end(),
                     [](const MoveRecord& a, const MoveRecord& b) { return a.time < b.time; });
    return reading;
}

MoveReading readMovesOfDay(const QString& folder, QDate day, MoveFilter filter)
{
    // Any since and until in the given filter are replaced; the span [day 00:00 UTC, next day
    // 00:00 UTC) leaves a record stamped exactly at the next midnight to the next day.
    filter.since = QDateTime(day, QTime(0, 0), Qt::UTC);
    filter.until = QDateTime(day.addDays(1), QTime(0, 0), Qt::UTC);
    return readMoves(folder, filter);
}

}  // namespace vorix
