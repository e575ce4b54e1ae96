/*
 * Keeps the ordered list of named stage positions and every rule for changing it: each edit checks
 * its index and name first and, on a problem, returns a refusal sentence without changing
 * anything. Names are compared trimmed and without regard to case through indexOf, and nameProblem
 * is the one check that mark, rename, undoRemove and append share, so a name is refused the same
 * way on every path. remove keeps the last deleted entry in removed_ for undoRemove, and the
 * origin shifts move that kept entry along with the list. Times are held in UTC and written as ISO
 * text to the millisecond.
 */
#include "PositionBook.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vorix {

namespace {

// Whole-string comparison without case; blanks are not trimmed here, so callers pass trimmed
// names.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One axis after a Set Origin, worked out in microsteps and rounded to the nearest micrometre as the
// window moves its presets (never a tie: a microstep is 0.04 um); beyond the 32-bit range it stops at
// the ends rather than wrapping to the far side of the travel.
int32_t shiftedAxis(int32_t um, int64_t byMicrosteps)
{
    // Example, with kMicrostepsPerUm at 25: an entry at 100 um shifted by 37 microsteps gives 2500
    // - 37 = 2463 microsteps, 98.52 um, rounded to 99; int64 keeps the product and difference from
    // overflowing.
    const int64_t microsteps = int64_t{um} * kMicrostepsPerUm - byMicrosteps;
    const double value = std::round(double(microsteps) / kMicrostepsPerUm);
    // Clamping in double before the cast keeps an out-of-range value at INT32_MIN or INT32_MAX,
    // since converting an out-of-range double straight to int32_t is undefined.
    return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

UmPosition shifted(const UmPosition& um, int64_t x, int64_t y, int64_t z)
{
    return {shiftedAxis(um.X, x), shiftedAxis(um.Y, y), shiftedAxis(um.Z, z)};
}

QString duplicateText(const QString& holder)
{
    return QStringLiteral("There is already a position named \"%1\"; names must differ (not only in case).")
        .arg(holder);
}

}  // namespace

// Linear search from the top; the first match is returned.
qsizetype PositionBook::indexOf(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (sameName(entries_[i].name, wanted))
            return i;
    }
    return -1;
}

std::optional<BookEntry> PositionBook::find(const QString& name) const
{
    const qsizetype index = indexOf(name);
    if (index < 0)
        return std::nullopt;
    // Returns a copy, so later edits to the book do not change what the caller holds.
    return entries_[index];
}

QString PositionBook::nextFreeName() const
{
    // The numbers in use can be no more than the entries, so one of 1..size()+1 is free.
    QList<bool> used(entries_.size() + 2, false);
    // Example: entries "Cell 1", "cell 3" and "Pipette" set used[1] and used[3] (the prefix
    // matches without case), so the loop stops at 2 and "Cell 2" comes back.
    const QString prefix = QLatin1String(kDefaultNamePrefix);
    for (const BookEntry& entry : entries_) {
        if (!entry.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QStringView digits = QStringView(entry.name).sliced(prefix.size());
        // Only the name nextFreeName() would give counts: "Cell 01" is not "Cell 1".
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('0')))
            continue;
        bool number = false;
        const qsizetype n = digits.toLongLong(&number);
        // Text such as "+2" parses but fails the round trip through QString::number, and numbers
        // at or past used.size() cannot block any of 1..size()+1, so both are ignored.
        if (number && n >= 1 && n < used.size() && QString::number(n) == digits)
            used[n] = true;
    }
    qsizetype n = 1;
    // Stays in bounds: at most size() entries set a slot, so one of 1..size()+1 is still false.
    while (used[n])
        ++n;
    return prefix + QString::number(n);
}

QString PositionBook::nameProblem(const QString& name, qsizetype except) const
{
    // Checked in this order: blank, reserved word, duplicate; only the first problem found is
    // reported.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A position needs a name.");
    for (const char* word : kReservedPositionNames) {
        if (sameName(trimmed, QLatin1String(word)))
            return QStringLiteral(
                       "\"%1\" already names one of the window's stored positions (Home, 1, 2, 3, "
                       "Previous); choose another name.")
                .arg(trimmed);
    }
    const qsizetype holder = indexOf(trimmed);
    // except lets a rename turn "cell 1" into "Cell 1" on the same entry while still refusing a
    // name any other entry holds.
    if (holder >= 0 && holder != except)
        return duplicateText(entries_[holder].name);
    return {};
}

BookAnswer PositionBook::checkIndex(qsizetype index) const
{
    if (index < 0 || index >= entries_.size())
        return BookAnswer::refused(
            QStringLiteral("There is no position number %1 in the book.").arg(index + 1));
    return {};
}

BookAnswer PositionBook::mark(const UmPosition& um, const QString& name, const QString& note,
                              const QDateTime& when)
{
    const QString chosen = name.trimmed().isEmpty() ? nextFreeName() : name.trimmed();
    if (const QString problem = nameProblem(chosen); !problem.isEmpty())
        return BookAnswer::refused(problem);
    // The time is stored in UTC whatever spec `when` had, so entries compare and print alike.
    entries_.append(BookEntry{chosen, um, note, when.toUTC()});
    return {};
}

BookAnswer PositionBook::rename(qsizetype index, const QString& name)
{
    if (BookAnswer answer = checkIndex(index); !answer.accepted())
        return answer;
    if (const QString problem = nameProblem(name, index); !problem.isEmpty())
        return BookAnswer::refused(problem);
    // Stored trimmed, as nameProblem judged it.
    entries_[index].name = name.trimmed();
    return {};
}

BookAnswer PositionBook::setNote(qsizetype index, const QString& note)
{
    if (BookAnswer answer = checkIndex(index); !answer.accepted())
        return answer;
    entries_[index].note = note;
    return {};
}

BookAnswer PositionBook::remove(qsizetype index)
{
    if (BookAnswer answer = checkIndex(index); !answer.accepted())
        return answer;
    // takeAt moves later entries up by one; a second remove overwrites removed_, so only the most
    // recent deletion can come back.
    removed_ = Removed{entries_.takeAt(index), index};
    return {};
}

BookAnswer PositionBook::undoRemove()
{
    if (!removed_)
        return BookAnswer::refused(QStringLiteral("There is no deleted position to bring back."));
    // The name may have been given to another entry since (a new "Cell 1" after "Cell 1" was deleted).
    if (const QString problem = nameProblem(removed_->entry.name); !problem.isEmpty())
        return BookAnswer::refused(
            QStringLiteral("The deleted position cannot come back under its name: %1").arg(problem));
    // The list may have shrunk since the delete; min() puts the entry at the end instead of past
    // it. Example: an entry removed at index 5 from a book now holding 3 goes in at 3.
    entries_.insert(std::min(removed_->index, entries_.size()), removed_->entry);
    // Cleared only on success, so a refused undo can be tried again once the clashing name is
    // changed.
    removed_.reset();
    return {};
}

BookAnswer PositionBook::moveUp(qsizetype index)
{
    if (BookAnswer answer = checkIndex(index); !answer.accepted())
        return answer;
    if (index == 0)
        return BookAnswer::refused(QStringLiteral("\"%1\" is already at the top.").arg(entries_[index].name));
    // The two neighbours swap in place; no name check is needed since the set of names is
    // unchanged.
    entries_.swapItemsAt(index, index - 1);
    return {};
}

BookAnswer PositionBook::moveDown(qsizetype index)
{
    if (BookAnswer answer = checkIndex(index); !answer.accepted())
        return answer;
    if (index == entries_.size() - 1)
        return BookAnswer::refused(
            QStringLiteral("\"%1\" is already at the bottom.").arg(entries_[index].name));
    entries_.swapItemsAt(index, index + 1);
    return {};
}

void PositionBook::shiftOrigin(const UmPosition& shiftUm)
{
    // Whole micrometres become exact microsteps, so shiftedAxis subtracts exactly and rounding
    // never alters the result; both kinds of shift then share one path.
    const int64_t x = int64_t{shiftUm.X} * kMicrostepsPerUm;
    const int64_t y = int64_t{shiftUm.Y} * kMicrostepsPerUm;
    const int64_t z = int64_t{shiftUm.Z} * kMicrostepsPerUm;
    for (BookEntry& entry : entries_)
        entry.um = shifted(entry.um, x, y, z);
    // The entry held for undo shifts too, else undoRemove after a Set Origin would bring it back
    // at its old coordinates.
    if (removed_)
        removed_->entry.um = shifted(removed_->entry.um, x, y, z);
}

void PositionBook::shiftOriginMicrosteps(const StagePosition& shiftMicrosteps)
{
    const StagePosition& s = shiftMicrosteps;
    for (BookEntry& entry : entries_)
        entry.um = shifted(entry.um, s.X, s.Y, s.Z);
    if (removed_)
        removed_->entry.um = shifted(removed_->entry.um, s.X, s.Y, s.Z);
}

BookAnswer PositionBook::append(const QList<BookEntry>& entries, qsizetype* bad)
{
    // Names are looked up folded, so a book of thousands is read without comparing each name to all.
    QHash<QString, QString> taken;  // folded name: the name as its holder has it
    taken.reserve(entries_.size() + entries.size());
    for (const BookEntry& entry : entries_)
        taken.insert(entry.name.toCaseFolded(), entry.name);
    QList<BookEntry> added;
    added.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        BookEntry kept = entries[i];
        kept.name = kept.name.trimmed();
        kept.marked = kept.marked.toUTC();
        const QString folded = kept.name.toCaseFolded();
        const auto holder = taken.constFind(folded);
        const QString problem =
            holder != taken.cend() ? duplicateText(*holder) : PositionBook{}.nameProblem(kept.name);
        if (!problem.isEmpty()) {
            if (bad)
                *bad = i;
            return BookAnswer::refused(problem);
        }
        // Added to the hash before the next entry, so two entries of the batch differing only in
        // case are refused as well.
        taken.insert(folded, kept.name);
        added.append(std::move(kept));
    }
    // entries_ changes only after every entry passed, so a refusal leaves the book as it was; *bad
    // is written only on refusal.
    entries_.append(added);
    return {};
}

QString bookTimeText(const QDateTime& time)
{
    // Converted to UTC first, so the text always ends in Z whatever spec the entry's time has.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime bookTimeFromText(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Qt gives LocalTime when the text carries neither Z nor an offset, so such text is refused; a
    // time ending in +02:00 is accepted and comes back two hours earlier in UTC.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return {};  // a time without its zone could mean any instant
    return time.toUTC();
}

}  // namespace vorix
