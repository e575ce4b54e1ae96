// The book's file "VorixPositions.json" beside the settings file "Vorix.ini" (the working folder):
//   {
//     "version": 1,
//     "positions": [
//       {"name": "Cell 1", "x_um": 120, "y_um": -40, "z_um": 3000, "note": "",
//        "marked_utc": "2026-12-18T01:02:03.456Z"},
//       ...
//     ]
//   }
// in the order the user keeps them. Every field of an entry must be there with its type: whole
// micrometres in the signed 32-bit range, a name as the book takes one (not empty, no reserved word,
// unique without regard to case), a time in UTC.
//
// The file is written whole after each change (a temporary file beside it takes its name once all of
// it is written, so a kill at any moment leaves the old file or the new one). A file that cannot be
// read as such a book is not overwritten: it is kept aside under its name with ".damaged-" and the
// local date and time added (never over an earlier one), the user is told where and why, and the book
// starts empty.
#pragma once

#include "PositionBook.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace vorix {

inline const char* const kPositionBookFileName = "VorixPositions.json";
constexpr int kPositionBookVersion = 1;

// QDir::currentPath() + "/VorixPositions.json", formed anew at each call.
QString positionBookFilePath();

enum class BookLoad {
    Loaded,   // read: the book holds its entries
    Missing,  // no file yet: an empty book
    Damaged   // there but not a book: an empty book, and the user is told
};

struct BookLoadResult {
    BookLoad status = BookLoad::Missing;
    PositionBook book;
    // For a damaged file: what is wrong ("position 3: \"x_um\" is not a whole number"), and where the
    // file now is (empty when it could not be moved aside, and then it is still at its place).
    QString problem;
    QString keptAside;
};

// Reads the file; a damaged one is kept aside (its new name from `now`, local time).
BookLoadResult loadPositionBook(const QString& path, const QDateTime& now = QDateTime::currentDateTime());
// Reads the text of a file; never Missing, and keeps nothing aside.
BookLoadResult parsePositionBook(const QByteArray& text);
QByteArray formatPositionBook(const PositionBook& book);
// Replaces the file; false when it cannot be written, and then the file that was there is left.
bool savePositionBook(const QString& path, const PositionBook& book);

// The sentence that tells the user the book's file could not be read and where it went.
QString damagedBookText(const QString& path, const BookLoadResult& loaded);

// The book as the program keeps it: in memory and in its file, the two always alike. A change is made
// on a copy and written whole; only when the file took it does the book in memory change, so a change
// the disk refused is refused, with the reason, and nothing is half done.
class KeptPositionBook {
public:
    explicit KeptPositionBook(QString path = positionBookFilePath()) : path_(std::move(path)) {}

    // Reads the file at start (keeping a damaged one aside).
    BookLoadResult load(const QDateTime& now = QDateTime::currentDateTime());
    const PositionBook& book() const { return book_; }
    const QString& path() const { return path_; }

    // Applies `edit` (say, [](PositionBook& b) { return b.rename(2, "Left cell"); }) and writes the file.
    BookAnswer change(const std::function<BookAnswer(PositionBook&)>& edit);

private:
    QString path_;
    PositionBook book_;
};

}  // namespace vorix
