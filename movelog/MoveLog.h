// The log of every move: one file a day, "moves-YYYY-MM-DD.jsonl" (the record's UTC date) in
// $XDG_DATA_HOME/vorix (~/.local/share/vorix), one record a line (MoveRecord.h).
//
// Logging never holds a move up: append() only puts the record on a queue, and a thread of the log's
// own writes it, each line with one write to the file, so a crash of the program loses at most the line
// being written. A line a crash or a full disk left cut short is ended before the next is written, so
// one damaged line never spoils the next one.
//
// When the log cannot be written (a full disk, a folder that cannot be made or written), the problem is
// reported once, with the reason; the record is dropped, and so is every later one that cannot be
// written either, without a further report. Each record is tried anew, so the log goes on by itself
// once the disk has room again, and `resumed` then says how many records were lost; the next failure
// is reported again. The queue holds at most kMaxQueuedMoves records: should the writer fall that far
// behind, further records are dropped the same way rather than memory growing without end.
//
// At start the writer removes the day files older than the days to keep (a user setting, 30 by
// default; 0 keeps every file), and no other file of the folder.
#pragma once

#include "MoveRecord.h"

#include <QDate>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vorix {

constexpr int kDefaultMoveLogKeepDays = 30;
constexpr qsizetype kMaxQueuedMoves = 100000;

// $XDG_DATA_HOME/vorix (QStandardPaths' generic data folder and "vorix"), formed anew at each call.
QString moveLogFolder();
// "moves-2026-12-18.jsonl"
QString moveLogFileName(QDate day);
// The day a file of the log is for; an invalid date for any other name.
QDate moveLogFileDay(const QString& fileName);
// Removes the day files of `folder` whose day is more than keepDays before `today`; nothing when
// keepDays is 0 or less. Returns how many were removed.
int removeOldMoveLogs(const QString& folder, int keepDays, QDate today);

struct MoveLogOptions {
    QString folder = moveLogFolder();
    int keepDays = kDefaultMoveLogKeepDays;
    // Both are called on the log's own thread, never while append() waits for anything: a window
    // passes them on to its own thread (a queued signal).
    std::function<void(const QString& problem)> problem;  // writing failed: a sentence for the user
    std::function<void(qint64 dropped)> resumed;          // writing works again after losing `dropped`
};

class MoveLog {
public:
    explicit MoveLog(MoveLogOptions options = {});
    // Writes what is queued (or drops it, when it cannot be written), then ends the thread.
    ~MoveLog();
    MoveLog(const MoveLog&) = delete;
    MoveLog& operator=(const MoveLog&) = delete;

    // Queues the record and returns; a record without a time is given the present one.
    void append(MoveRecord record);
    // Waits until every record appended before it has been written or dropped (for a test, or before
    // the program ends; never on a move's way).
    void flush();
    // Records lost so far (not written, or not queued).
    qint64 dropped() const;
    const QString& folder() const { return options_.folder; }

private:
    class Writer;
    void run();

    MoveLogOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<MoveRecord> queue_;
    qint64 appended_ = 0;          // records queued since the start
    qint64 handled_ = 0;           // of those, written or dropped by the writer
    qint64 overflowed_ = 0;        // records the full queue turned away
    qint64 reportedOverflow_ = 0;  // of those, passed on to the writer
    bool stopping_ = false;
    std::unique_ptr<Writer> writer_;
    std::thread thread_;
};

}  // namespace vorix
