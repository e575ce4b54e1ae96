// The book's rules: the name an entry gets by default, the names it refuses and why, delete and its
// undo, the order, and the shift that keeps each entry on its place across a Set Origin.
#include "OwnFolders.h"
#include "book/PositionBook.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vorix;

namespace {

const QDateTime kWhen = QDateTime::fromString("2026-12-18T01:02:03.456Z", Qt::ISODateWithMs);

PositionBook bookOf(const QStringList& names)
{
    PositionBook book;
    int i = 0;
    for (const QString& name : names) {
        const BookAnswer answer = book.mark({i, 2 * i, 3 * i}, name, {}, kWhen);
        EXPECT_TRUE(answer.accepted()) << name.toStdString() << ": " << answer.refusal.toStdString();
        ++i;
    }
    return book;
}

QStringList namesOf(const PositionBook& book)
{
    QStringList names;
    for (const BookEntry& entry : book.entries())
        names.append(entry.name);
    return names;
}

class Book : public vorix::test::OwnFolders {};

}  // namespace

TEST_F(Book, anUnnamedMarkTakesTheSmallestFreeCellNumber)
{
    struct Case {
        QStringList existing;
        QString expected;
    };
    const Case cases[] = {
        {{}, "Cell 1"},
        {{"Cell 1"}, "Cell 2"},
        {{"Cell 2"}, "Cell 1"},
        {{"Cell 1", "Cell 3"}, "Cell 2"},
        {{"cell 1", "CELL 2"}, "Cell 3"},              // names compare without regard to case
        {{"Cell 01", "Cell 1x", "Cell 1"}, "Cell 2"},  // only "Cell n" as it would be given counts
        {{"Cell 1", "Cell 2", "Cell 3"}, "Cell 4"},
        {{"Cell 99999999999999999999"}, "Cell 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing.join(" | ").toStdString());
        PositionBook book = bookOf(c.existing);
        EXPECT_EQ(book.nextFreeName(), c.expected);
        ASSERT_TRUE(book.mark({7, 8, 9}, "   ", "", kWhen).accepted());
        EXPECT_EQ(book.entries().last().name, c.expected);
        EXPECT_EQ(book.entries().last().um, (UmPosition{7, 8, 9}));
    }
}

TEST_F(Book, namesAreRefusedWithTheReason)
{
    struct Case {
        QString name;
        const char* reason;  // a phrase the refusal holds; empty: accepted
    };
    const Case cases[] = {
        {"", "needs a name"},
        {"  \t ", "needs a name"},
        {"home", "stored positions"},
        {"HOME", "stored positions"},
        {" Previous ", "stored positions"},
        {"1", "stored positions"},
        {"2", "stored positions"},
        {"3", "stored positions"},
        {"left", "already a position named \"Left\""},
        {" CELL 1 ", "already a position named \"Cell 1\""},
        {"Home base", ""},
        {"4", ""},
        {"Zelle \u00e4\u00f6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        PositionBook book = bookOf({"Cell 1", "Left", "Right"});
        const PositionBook before = book;
        const BookAnswer renamed = book.rename(2, c.name);
        if (*c.reason == '\0') {
            EXPECT_TRUE(renamed.accepted()) << renamed.refusal.toStdString();
            EXPECT_EQ(book.at(2).name, c.name.trimmed());
            continue;
        }
        EXPECT_TRUE(renamed.refusal.contains(QString::fromUtf8(c.reason))) << renamed.refusal.toStdString();
        EXPECT_EQ(book, before);
        // Marking under the name is refused alike (an all-blank name there takes the default instead).
        if (!c.name.trimmed().isEmpty()) {
            EXPECT_FALSE(book.mark({}, c.name, {}, kWhen).accepted());
            EXPECT_EQ(book, before);
        }
    }
}

TEST_F(Book, namesAreKeptTrimmedAndFoundWithoutRegardToCase)
{
    PositionBook book = bookOf({"  Left cell  "});
    EXPECT_EQ(book.at(0).name, "Left cell");
    EXPECT_EQ(book.indexOf(" LEFT CELL"), 0);
    EXPECT_EQ(book.find("left cell")->um, (UmPosition{0, 0, 0}));
    EXPECT_FALSE(book.find("left").has_value());
    // An entry may take its own name in another case.
    ASSERT_TRUE(book.rename(0, "LEFT CELL").accepted());
    EXPECT_EQ(book.at(0).name, "LEFT CELL");
}

TEST_F(Book, changesToAnEntryThatIsNotThereAreRefused)
{
    PositionBook book = bookOf({"A"});
    for (qsizetype index : {qsizetype(-1), qsizetype(1)}) {
        EXPECT_FALSE(book.rename(index, "B").accepted());
        EXPECT_FALSE(book.setNote(index, "n").accepted());
        EXPECT_FALSE(book.remove(index).accepted());
        EXPECT_FALSE(book.moveUp(index).accepted());
        EXPECT_FALSE(book.moveDown(index).accepted());
    }
    EXPECT_EQ(namesOf(book), QStringList{"A"});
}

TEST_F(Book, undoBringsTheLastDeletedEntryBackAtItsPlace)
{
    PositionBook book = bookOf({"A", "B", "C", "D"});
    ASSERT_TRUE(book.setNote(1, "under the slice").accepted());
    const BookEntry b = book.at(1);
    ASSERT_TRUE(book.remove(3).accepted());  // D, then B: only B's delete can be undone
    ASSERT_TRUE(book.remove(1).accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"A", "C"}));
    ASSERT_TRUE(book.undoRemove().accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(book.at(1), b);
    EXPECT_FALSE(book.canUndoRemove());
    EXPECT_FALSE(book.undoRemove().accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"A", "B", "C"}));
}

TEST_F(Book, undoOfTheLastEntryAfterTheListShrankPutsItAtTheEnd)
{
    PositionBook book = bookOf({"A", "B", "C"});
    ASSERT_TRUE(book.remove(2).accepted());
    ASSERT_TRUE(book.moveUp(1).accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"B", "A"}));
    ASSERT_TRUE(book.undoRemove().accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"B", "A", "C"}));
}

TEST_F(Book, undoIsRefusedWhileAnotherEntryHoldsTheNameAndWorksOnceItIsFree)
{
    PositionBook book = bookOf({"Cell 1", "Cell 2"});
    ASSERT_TRUE(book.remove(0).accepted());
    ASSERT_TRUE(book.mark({5, 5, 5}, {}, {}, kWhen).accepted());  // the default name is free again
    EXPECT_EQ(book.at(1).name, "Cell 1");
    const BookAnswer undo = book.undoRemove();
    EXPECT_TRUE(undo.refusal.contains("Cell 1")) << undo.refusal.toStdString();
    EXPECT_EQ(namesOf(book), (QStringList{"Cell 2", "Cell 1"}));
    EXPECT_TRUE(book.canUndoRemove());
    ASSERT_TRUE(book.rename(1, "New").accepted());
    ASSERT_TRUE(book.undoRemove().accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"Cell 1", "Cell 2", "New"}));
    EXPECT_EQ(book.at(0).um, (UmPosition{0, 0, 0}));
}

TEST_F(Book, entriesMoveUpAndDownAndNotPastTheEnds)
{
    PositionBook book = bookOf({"A", "B", "C"});
    ASSERT_TRUE(book.moveDown(0).accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"B", "A", "C"}));
    ASSERT_TRUE(book.moveUp(2).accepted());
    EXPECT_EQ(namesOf(book), (QStringList{"B", "C", "A"}));
    const BookAnswer top = book.moveUp(0);
    EXPECT_TRUE(top.refusal.contains("top")) << top.refusal.toStdString();
    const BookAnswer bottom = book.moveDown(2);
    EXPECT_TRUE(bottom.refusal.contains("bottom")) << bottom.refusal.toStdString();
    EXPECT_EQ(namesOf(book), (QStringList{"B", "C", "A"}));
}

TEST_F(Book, setOriginShiftsEveryEntryAndTheOneUndoWouldBringBack)
{
    PositionBook book;
    ASSERT_TRUE(book.mark({100, -200, 300}, "A", {}, kWhen).accepted());
    ASSERT_TRUE(book.mark({0, 0, 0}, "B", {}, kWhen).accepted());
    ASSERT_TRUE(book.mark({INT32_MAX, INT32_MIN, 5}, "Far", {}, kWhen).accepted());
    ASSERT_TRUE(book.remove(1).accepted());
    // The new origin was at (40, 50, -60) in the old coordinates.
    book.shiftOrigin({40, 50, -60});
    ASSERT_TRUE(book.undoRemove().accepted());
    EXPECT_EQ(book.find("A")->um, (UmPosition{60, -250, 360}));
    EXPECT_EQ(book.find("B")->um, (UmPosition{-40, -50, 60}));
    // Beyond the 32-bit range the coordinates stop at its ends instead of wrapping round.
    EXPECT_EQ(book.find("Far")->um, (UmPosition{INT32_MAX - 40, INT32_MIN, 65}));
    book.shiftOrigin({-100, 100, 0});
    EXPECT_EQ(book.find("Far")->um, (UmPosition{INT32_MAX, INT32_MIN, 65}));
}

TEST_F(Book, aShiftInMicrostepsRoundsEachAxisToTheNearestMicrometre)
{
    // The window's Set Origin shift is in microsteps of 0.04 um; an entry at 10 um on each axis.
    struct Case {
        int32_t shiftMicrosteps;
        int32_t expectedUm;
    };
    const Case cases[] = {
        {0, 10},   {12, 10},  // 9.52 um
        {13, 9},              // 9.48 um
        {-12, 10},            // 10.48 um
        {-13, 11},            // 10.52 um
        {250, 0},             // exactly 10 um
        {263, -1},            // -0.52 um
        {237, 1},             // 0.52 um
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shiftMicrosteps);
        PositionBook book;
        ASSERT_TRUE(book.mark({10, -10, 10}, "A", {}, kWhen).accepted());
        book.shiftOriginMicrosteps({c.shiftMicrosteps, -c.shiftMicrosteps, c.shiftMicrosteps});
        EXPECT_EQ(book.at(0).um.X, c.expectedUm);
        EXPECT_EQ(book.at(0).um.Y, -c.expectedUm);  // rounding is the same either side of zero
        // The same shift in whole micrometres, where there is nothing to round, agrees with it.
        if (c.shiftMicrosteps % kMicrostepsPerUm == 0) {
            PositionBook inUm;
            ASSERT_TRUE(inUm.mark({10, -10, 10}, "A", {}, kWhen).accepted());
            inUm.shiftOrigin({c.shiftMicrosteps / kMicrostepsPerUm, 0, 0});
            EXPECT_EQ(inUm.at(0).um.X, c.expectedUm);
        }
    }
}
