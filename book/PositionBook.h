// The book of named positions: places on the stage the user marked and named ("Cell 1", "Pipette
// tip"), in the order the user keeps them, each with a note and the time it was marked. A plain value:
// no file, no window. Every change either happens or is refused with a sentence for the user.
#pragma once

#include "geometry/Units.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vorix {

struct BookEntry {
    QString name;
    UmPosition um;  // whole micrometres, as the window shows positions
    QString note;
    QDateTime marked;  // UTC
    friend bool operator==(const BookEntry&, const BookEntry&) = default;
};

// What became of a change: empty when it was made, else why not, as a sentence for the user.
struct BookAnswer {
    QString refusal;
    bool accepted() const { return refusal.isEmpty(); }
    static BookAnswer refused(QString why) { return BookAnswer{std::move(why)}; }
};

// The words the window's own stored positions go by (Home, Positions 1 to 3, Previous). A script or a
// typed command names a position by a word, so a book entry may not take one of them.
inline const char* const kReservedPositionNames[] = {"home", "1", "2", "3", "previous"};

// The name an entry gets when the user gives none: "Cell n" with the smallest n not in use.
inline const char* const kDefaultNamePrefix = "Cell ";

class PositionBook {
public:
    const QList<BookEntry>& entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const BookEntry& at(qsizetype index) const { return entries_.at(index); }

    // The entry's index, names compared without regard to case and to blanks around them; -1 if none.
    qsizetype indexOf(const QString& name) const;
    std::optional<BookEntry> find(const QString& name) const;

    // "Cell n", the smallest n from 1 whose name no entry holds.
    QString nextFreeName() const;
    // Why `name` cannot name an entry (the entry at `except`, when renaming, may keep its own name in
    // another case); empty when it can. The name is taken trimmed.
    QString nameProblem(const QString& name, qsizetype except = -1) const;

    // Adds an entry at the end. An empty (or all-blank) name takes nextFreeName().
    BookAnswer mark(const UmPosition& um, const QString& name = {}, const QString& note = {},
                    const QDateTime& when = QDateTime::currentDateTimeUtc());
    BookAnswer rename(qsizetype index, const QString& name);
    BookAnswer setNote(qsizetype index, const QString& note);
    // Deletes the entry; undoRemove() puts the last one deleted back at its place. Only the last delete
    // can be undone.
    BookAnswer remove(qsizetype index);
    BookAnswer undoRemove();
    bool canUndoRemove() const { return removed_.has_value(); }
    // Moves the entry one place towards the top (up) or the bottom (down) of the list.
    BookAnswer moveUp(qsizetype index);
    BookAnswer moveDown(qsizetype index);

    // After a Set Origin: `shiftUm` is where the new origin was in the old coordinates. Every entry (and
    // the one an undo would bring back) still names the same place on the stage in the new coordinates.
    void shiftOrigin(const UmPosition& shiftUm);
    // The same for the shift as the window has it, in microsteps: each axis to the nearest micrometre
    // as the window rounds its stored positions (Home, Positions 1 to 3, Previous), so an entry and a
    // preset marked at one place stay together.
    void shiftOriginMicrosteps(const StagePosition& shiftMicrosteps);

    // Adds entries as they are (names checked as mark() checks them, against the book and each other):
    // all of them, or none with the first problem (and its index in `entries` in *bad).
    BookAnswer append(const QList<BookEntry>& entries, qsizetype* bad = nullptr);

    friend bool operator==(const PositionBook&, const PositionBook&) = default;

private:
    struct Removed {
        BookEntry entry;
        qsizetype index = 0;
        friend bool operator==(const Removed&, const Removed&) = default;
    };
    BookAnswer checkIndex(qsizetype index) const;

    QList<BookEntry> entries_;
    std::optional<Removed> removed_;
};

// The entry's time as the file and the CSV keep it: UTC to the millisecond, "2026-12-18T01:02:03.456Z".
QString bookTimeText(const QDateTime& time);
// Reads such a time (an offset other than Z is taken and converted); an invalid QDateTime if it is not one.
QDateTime bookTimeFromText(const QString& text);

}  // namespace vorix
