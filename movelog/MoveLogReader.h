// Reading the log back: the records of a day, or between two times across the day files, of the
// sources and outcomes asked for. A line that is not a whole record (the last line a crash cut short)
// is passed over and counted, never taken for a move.
#pragma once

#include "MoveRecord.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorix {

struct MoveFilter {
    QDateTime since;          // records at or after it; invalid: from the first
    QDateTime until;          // records before it; invalid: to the last
    QStringList sourceKinds;  // empty: every source
    QStringList outcomes;     // empty: every outcome
};

struct MoveReading {
    QList<MoveRecord> records;  // in the order of their times
    int skippedLines = 0;       // lines that were not whole records
    QStringList unreadable;     // day files that could not be opened
};

MoveReading readMoves(const QString& folder, const MoveFilter& filter);
// The records of one UTC day (the day's file), filtered by source and outcome as `filter` says.
MoveReading readMovesOfDay(const QString& folder, QDate day, MoveFilter filter = {});

}  // namespace vorix
