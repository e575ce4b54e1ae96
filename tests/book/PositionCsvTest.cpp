// The book as CSV: names and notes holding commas, quotes, line ends and letters beyond ASCII come back
// as they went out; an import with one bad row imports nothing and names the row's line and the fault.
#include "OwnFolders.h"
#include "book/PositionCsv.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vorix;

namespace {

// Export writes kWhen back in the same ISO form with milliseconds and Z, as the quoting test
// spells out.
const QDateTime kWhen = QDateTime::fromString("2026-12-18T01:02:03.456Z", Qt::ISODateWithMs);

const QByteArray kHeader = "name,x_um,y_um,z_um,note,marked_utc\r\n";

class Csv : public vorix::test::OwnFolders {};

}  // namespace

TEST_F(Csv, everyNameAndNoteComesBackAsItWent)
{
    // Each name needs care in CSV: a comma, doubled quotes, LF, CR LF, blanks around, a letter
    // beyond the basic plane, a trailing quote and a leading equals sign.
    const QString names[] = {
        "plain",
        "comma, inside",
        "\"quoted\" twice \"\"",
        "two\nlines",
        "CR LF\r\nline",
        " blanks around ",
        "\u00c9cole \u00e4\u00f6\u00fc \u65e5\u672c \U0001F52C",
        "trailing quote\"",
        "=1+2",
    };
    PositionBook book;
    int i = 0;
    for (const QString& name : names) {
        // Each note is its name plus a comma, a line end and a quote, so notes need quoting as
        // well; z reaches INT32_MIN, and one millisecond per entry keeps the times apart.
        ASSERT_TRUE(
            book.mark({i, -i, INT32_MIN + i}, name, name + ",note\n\"", kWhen.addMSecs(i)).accepted());
        ++i;
    }
    // An empty note and INT32_MAX cover the other end of the range.
    ASSERT_TRUE(book.mark({INT32_MAX, 0, 0}, "no note", "", kWhen).accepted());
    const QByteArray csv = positionsToCsv(book);
    ASSERT_TRUE(csv.startsWith(kHeader));

    PositionBook imported;
    // The import goes into an empty book, so no name can clash with entries already there.
    const BookAnswer answer = importPositionsCsv(imported, csv);
    ASSERT_TRUE(answer.accepted()) << answer.refusal.toStdString();
    // Names keep no blanks around them in a book, so " blanks around " came in trimmed and goes out so.
    EXPECT_EQ(imported.entries(), book.entries());
}

TEST_F(Csv, fieldsAreQuotedAsRfc4180Has)
{
    PositionBook book;
    // A comma makes a field quoted, and a quote inside it is doubled.
    ASSERT_TRUE(book.mark({1, -2, 3}, "a,b", "say \"hi\"", kWhen).accepted());
    // A lone non-ASCII letter goes out unquoted as UTF-8 bytes; the LF inside the quoted note
    // stays bare while rows end in CR LF.
    ASSERT_TRUE(book.mark({0, 0, 0}, "\u00e9", "x\ny", kWhen).accepted());
    EXPECT_EQ(positionsToCsv(book), kHeader +
                                        "\"a,b\",1,-2,3,\"say \"\"hi\"\"\",2026-12-18T01:02:03.456Z\r\n" +
                                        "\xc3\xa9,0,0,0,\"x\ny\",2026-12-18T01:02:03.456Z\r\n");
}

TEST_F(Csv, otherLineEndsAByteOrderMarkEmptyLinesAndAnEmptyTimeAreRead)
{
    PositionBook book;
    // A byte-order mark before the header, LF line ends, a blank line between rows, blanks around
    // -4 and an empty marked_utc on B.
    const QByteArray csv =
        "\xEF\xBB\xBFname,x_um,y_um,z_um,note,marked_utc\n"
        "A,1,2,3,,2026-12-18T01:02:03.456Z\n"
        "\n"
        "B, -4 ,5,6,n,\n";
    const QDateTime now = QDateTime::fromString("2027-01-02T03:04:05.006Z", Qt::ISODateWithMs);
    ASSERT_TRUE(importPositionsCsv(book, csv, now).accepted());
    ASSERT_EQ(book.size(), 2);
    EXPECT_EQ(book.at(1).um, (UmPosition{-4, 5, 6}));
    // An empty marked_utc takes the time passed to the import, while A keeps its own.
    EXPECT_EQ(book.at(1).marked, now);
    EXPECT_EQ(book.at(0).marked, kWhen);
}

TEST_F(Csv, aBadRowImportsNothingAndNamesItsLineAndTheFault)
{
    struct Case {
        const char* what;
        QByteArray csv;
        int line;
        const char* fault;
    };
    const QByteArray good = "A,1,2,3,,2026-12-18T01:02:03.456Z\r\n";
    const Case cases[] = {
        {"empty file", "", 1, "header"},
        {"another header", "name,x,y,z,note,marked_utc\r\n" + good, 1, "header"},
        {"too few fields", kHeader + good + "B,1,2,3,note\r\n", 3, "5 fields, not 6"},
        {"too many fields", kHeader + good + "B,1,2,3,n,,x\r\n", 3, "7 fields, not 6"},
        {"not a number", kHeader + good + "B,1,two,3,,\r\n", 3, "y_um \"two\""},
        {"a fraction", kHeader + "B,1.5,2,3,,\r\n", 2, "x_um \"1.5\""},
        {"beyond 32 bits", kHeader + "B,1,2,3000000000,,\r\n", 2, "z_um \"3000000000\""},
        {"bad time", kHeader + "B,1,2,3,,tomorrow\r\n", 2, "marked_utc \"tomorrow\""},
        {"quote never closed", kHeader + good + "\"B,1,2,3,,\r\n", 3, "never closed"},
        {"text after a quote", kHeader + "\"B\"x,1,2,3,,\r\n", 2, "follows the closing quote"},
        {"a stray quote", kHeader + "B\"x,1,2,3,,\r\n", 2, "quote inside a field"},
        {"not UTF-8", kHeader + good + "\xff\xfe,1,2,3,,\r\n", 3, "not UTF-8"},
        {"an empty name", kHeader + ",1,2,3,,\r\n", 2, "needs a name"},
        {"a reserved name", kHeader + good + "Home,1,2,3,,\r\n", 3, "\"Home\" already names"},
        {"a name twice in the file", kHeader + good + "B,1,2,3,,\r\na,1,2,3,,\r\n", 4,
         "already a position named \"A\""},
        {"a name the book has", kHeader + good + "left,1,2,3,,\r\n", 3, "already a position named \"Left\""},
        // A row's line is where it starts: a quoted note over three lines pushes the next row to line 5.
        {"after a note of three lines", kHeader + "B,1,2,3,\"x\ny\nz\",\r\nC,1,2,3,,never\r\n", 5,
         "marked_utc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PositionBook book;
        // Every case starts from a book holding "Left", so "left" in a file clashes with it.
        ASSERT_TRUE(book.mark({9, 9, 9}, "Left", {}, kWhen).accepted());
        const PositionBook before = book;
        const BookAnswer answer = importPositionsCsv(book, c.csv);
        EXPECT_TRUE(answer.refusal.startsWith(QString("Nothing was imported: line %1: ").arg(c.line)))
            << answer.refusal.toStdString();
        EXPECT_TRUE(answer.refusal.contains(QString::fromUtf8(c.fault))) << answer.refusal.toStdString();
        // All or nothing: the good rows before the bad one are not added either.
        EXPECT_EQ(book, before);
    }
}
