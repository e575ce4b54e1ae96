/*
 * Callers put records on a mutex-guarded queue. One thread swaps the whole queue out and hands
 * each record to the Writer, which appends a line to the file of the record's UTC day. appended_
 * and handled_ let flush() wait for the writer. overflowed_ against reportedOverflow_ carries
 * records the full queue turned away to the writer, which counts them as lost.
 */
#include "MoveLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>

namespace vorix {

namespace {

const char* const kFilePrefix = "moves-";
const char* const kFileSuffix = ".jsonl";

}  // namespace

QString moveLogFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vorix");
}

QString moveLogFileName(QDate day)
{
    return QLatin1String(kFilePrefix) + day.toString(Qt::ISODate) + QLatin1String(kFileSuffix);
}

QDate moveLogFileDay(const QString& fileName)
{
    static const QRegularExpression kName(QStringLiteral("^moves-(\\d{4}-\\d{2}-\\d{2})\\.jsonl$"));
    const QRegularExpressionMatch match = kName.match(fileName);
    if (!match.hasMatch())
        return {};
    return QDate::fromString(match.captured(1), Qt::ISODate);
}

int removeOldMoveLogs(const QString& folder, int keepDays, QDate today)
{
    if (keepDays <= 0)
        return 0;
    // With keepDays 30, the file from 30 days before today is kept and the one from 31 days before
    // is removed. A name whose date does not parse is never removed.
    const QDate oldestKept = today.addDays(-keepDays);
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("moves-*.jsonl")}, QDir::Files);
    for (const QString& name : names) {
        const QDate day = moveLogFileDay(name);
        if (day.isValid() && day < oldestKept && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

// The writer's side, on the log's thread alone: the day's file, and whether writing fails.
class MoveLog::Writer {
public:
    explicit Writer(const MoveLogOptions& options) : options_(options) {}

    void write(const MoveRecord& record)
    {
        // A record from another UTC day closes the current file and opens that day's file, so each
        // record lands in the file of its own day.
        const QDate day = record.time.toUTC().date();
        if (!file_.isOpen() || day != day_) {
            if (!open(day))
                return;
        }
        QByteArray line = moveRecordLine(record);
        if (cutShort_)
            line.prepend('\n');
        // Unbuffered: the line goes to the file in one write now, and a short count (a full disk) shows.
        const qint64 wrote = file_.write(line);
        if (wrote != line.size()) {
            const QString reason = wrote < 0 ? file_.errorString() : QStringLiteral("the disk is full");
            // Part of the line may be in the file: it is read afresh before the next write.
            file_.close();
            fail(file_.fileName(), reason);
            return;
        }
        cutShort_ = false;
        if (failing_) {
            failing_ = false;
            // Only the first good write after a failure reports. It hands over the count lost
            // since that failure and resets it to 0.
            if (options_.resumed)
                options_.resumed(std::exchange(lostSinceFailure_, 0));
        }
    }

    // Records the queue had no room for.
    void lose(qint64 count, const QString& why)
    {
        // One less than the count, since fail() adds the last one: 5 records turned away raise
        // lost_ by 4 here and by 1 there.
        lost_ += count - 1;
        lostSinceFailure_ += count - 1;
        fail(QString(), why);
    }

    qint64 lost() const { return lost_.load(); }

private:
    bool open(QDate day)
    {
        file_.close();
        const QString folder = options_.folder;
        if (!QDir().mkpath(folder)) {
            fail(folder, QStringLiteral("the folder cannot be made"));
            return false;
        }
        file_.setFileName(QDir(folder).filePath(moveLogFileName(day)));
        // A line a crash or a full disk cut short is ended first, so that it spoils no other.
        cutShort_ = false;
        // The last byte of the existing file decides: anything but a newline marks the file as cut
        // short. A missing or empty file is not cut short.
        if (QFile existing(file_.fileName()); existing.open(QIODevice::ReadOnly) && existing.size() > 0) {
            char last = '\n';
            cutShort_ = existing.seek(existing.size() - 1) && existing.getChar(&last) && last != '\n';
        }
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            fail(file_.fileName(), file_.errorString());
            return false;
        }
        day_ = day;
        return true;
    }

    void fail(const QString& where, const QString& reason)
    {
        ++lost_;
        ++lostSinceFailure_;
        if (failing_)
            return;
        failing_ = true;
        if (options_.problem) {
            const QString place =
                where.isEmpty() ? QString() : QStringLiteral(" %1").arg(QDir::toNativeSeparators(where));
            options_.problem(
                QStringLiteral("The log of moves cannot be written%1: %2. Moves go on, but are not "
                               "logged until the log can be written again.")
                    .arg(place, reason));
        }
    }

    // A reference to MoveLog::options_. That member is declared before writer_, so it is built
    // first and outlives the Writer.
    const MoveLogOptions& options_;
    QFile file_;
    QDate day_;
    bool cutShort_ = false;
    bool failing_ = false;
    qint64 lostSinceFailure_ = 0;
    std::atomic<qint64> lost_ = 0;
};

MoveLog::MoveLog(MoveLogOptions options)
    : options_(std::move(options)), writer_(std::make_unique<Writer>(options_))
{
    thread_ = std::thread([this] { run(); });
}

MoveLog::~MoveLog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MoveLog::append(MoveRecord record)
{
    if (!record.time.isValid())
        record.time = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard lock(mutex_);
        // A full queue turns the record away and only counts it. The thread, already woken by the
        // queued records, passes the count on in its next round.
        if (qsizetype(queue_.size()) >= kMaxQueuedMoves) {
            ++overflowed_;
            return;
        }
        queue_.push_back(std::move(record));
        ++appended_;
    }
    wake_.notify_one();
}

void MoveLog::flush()
{
    std::unique_lock lock(mutex_);
    const qint64 target = appended_;
    written_.wait(lock, [&] { return handled_ >= target; });
}

qint64 MoveLog::dropped() const
{
    std::lock_guard lock(mutex_);
    // Overflow not yet passed to the writer is added here; what was passed is already in lost(),
    // so nothing counts twice.
    return writer_->lost() + overflowed_ - reportedOverflow_;
}

void MoveLog::run()
{
    // On this thread, so that a folder of many old files never holds the program's start up.
    removeOldMoveLogs(options_.folder, options_.keepDays, QDateTime::currentDateTimeUtc().date());
    std::deque<MoveRecord> batch;
    for (;;) {
        qint64 overflowed = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || overflowed_ > reportedOverflow_; });
            // Returns only when stopping with nothing queued and no overflow unreported, so the
            // destructor's join lets every queued record be handled first.
            if (queue_.empty() && stopping_ && overflowed_ == reportedOverflow_)
                return;
            // The whole queue is taken in one swap, so writing happens without the mutex and a
            // slow disk never holds append() up.
            batch.swap(queue_);
            overflowed = overflowed_ - std::exchange(reportedOverflow_, overflowed_);
        }
        if (overflowed > 0)
            writer_->lose(overflowed,
                          QStringLiteral("the writer fell %1 records behind").arg(kMaxQueuedMoves));
        for (const MoveRecord& record : batch)
            writer_->write(record);
        const qint64 count = qint64(batch.size());
        batch.clear();
        {
            std::lock_guard lock(mutex_);
            // handled_ rises only after the batch is written or dropped, so flush() returns only
            // once its records are through.
            handled_ += count;
        }
        written_.notify_all();
    }
}

}  // namespace vorix
