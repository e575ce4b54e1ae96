// The book as a CSV file for a spreadsheet or another lab's Vorix: UTF-8, lines ending CR LF, fields
// quoted as RFC 4180 has it (a field holding a comma, a quote, a line end or blanks at its ends is put
// in quotes, and a quote in it is doubled), under the header
//   name,x_um,y_um,z_um,note,marked_utc
// Positions are whole micrometres, times UTC to the millisecond ("2026-12-18T01:02:03.456Z").
//
// Importing takes all the rows or none: a file with one bad row (a wrong count of fields, a coordinate
// that is not a whole number, a name the book refuses, a name given twice or already in the book)
// changes nothing, and the answer names the line the row starts on and what is wrong, so the user can
// mend the file and import it again without finding half of it already there. An empty marked_utc is
// taken as the time of the import. Line ends CR LF or LF are both read, a UTF-8 byte order mark at the
// start is skipped, and empty lines are passed over.
#pragma once

#include "PositionBook.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vorix {

inline const char* const kPositionCsvHeader = "name,x_um,y_um,z_um,note,marked_utc";

QByteArray positionsToCsv(const PositionBook& book);

struct CsvRead {
    QList<BookEntry> entries;
    QList<int> lines;  // the line each entry's row starts on
    // The first bad line (1 is the header), 0 when all is well; with what is wrong.
    int badLine = 0;
    QString problem;
    bool ok() const { return badLine == 0; }
};

// The rows of a CSV text as entries (names not yet checked against a book).
CsvRead readPositionsCsv(const QByteArray& csv, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Adds every row of the CSV to the end of the book, or none: the answer's refusal then says which line
// and why ("line 4: there is already a position named \"Cell 2\"").
BookAnswer importPositionsCsv(PositionBook& book, const QByteArray& csv,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace vorix
