// Command-list files: how the line reader takes every shape of line, and reading and writing whole
// files as the runs and the capture list do.
#include "TestFiles.h"
#include "hostprog/HostCommandFile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <climits>

namespace vorix {

using test::readFile;
using test::writeFile;

// Prints the velocity word in hex so the 0x8000 bit of a High line is plain in failures.
void PrintTo(const HostLine& line, std::ostream* os)
{
    *os << "kind " << static_cast<int>(line.kind) << " move " << line.microsteps.X << "," << line.microsteps.Y
        << "," << line.microsteps.Z << " word 0x" << std::hex << line.velocityWord;
}

namespace {

// Takes microsteps, not micrometres, so expected values show the x25: "Move, 120, -35, 400" is
// 3000, -875, 10000.
HostLine moveTo(int32_t x, int32_t y, int32_t z)
{
    return {HostLineKind::Move, {x, y, z}, 0};
}
// A speed line carries its word and a zero target.
HostLine speed(HostLineKind kind, uint16_t word)
{
    return {kind, {}, word};
}
const HostLine kPause{HostLineKind::Pause, {}, 0};
// A value-initialized line, which every line the reader does not recognize must equal.
const HostLine kOther{};

struct LineCase {
    const char* text;
    HostLine expected;
};

// Percent-encodes everything but spaces, commas, points and signs, so the CR and LF of a row print
// as %0D%0A.
void PrintTo(const LineCase& row, std::ostream* os)
{
    *os << '"' << QByteArray(row.text).toPercentEncoding(" ,.-+").constData() << '"';
}

class LineReaderTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTable, classifiesLine)
{
    EXPECT_EQ(classifyHostLine(QByteArray(GetParam().text)), GetParam().expected) << GetParam().text;
}

// A keyword counts only when it starts the line in its exact case, matched on its own length, and
// the fields begin after the first comma; an empty or non-numeric field reads 0. High adds 0x8000
// to its value and keeps the low 16 bits, so 40000 + 0x8000 is 72768, kept as 7232, and -1 gives
// 0x7FFF; Low keeps the value modulo 0x10000, so 70000 gives 4464.
INSTANTIATE_TEST_SUITE_P(
    EveryShape, LineReaderTable,
    testing::Values(
        LineCase{"Move, 120, -35, 400\r\n", moveTo(3000, -875, 10000)},
        LineCase{"Move, 10, 20\r\n", moveTo(250, 500, 0)},  // a missing field is 0
        LineCase{"Move,10,20,30\r\n", moveTo(250, 500, 750)},
        LineCase{"Move,  10 ,20, 30\r\n", moveTo(250, 500, 750)},
        LineCase{"Move, 1.9, -2, 3\r\n", moveTo(25, -50, 75)},  // conversion stops at the point
        LineCase{"Move, 10, 20, 30\n", moveTo(250, 500, 750)},  // LF alone
        LineCase{"Move, 10, 20, 30", moveTo(250, 500, 750)},    // no line end at all
        LineCase{"Moved, 1, 2, 3\r\n", moveTo(25, 50, 75)},     // only the first four characters count
        LineCase{"Move, , x, +4\r\n", moveTo(0, 0, 100)},
        LineCase{"High, 1000\r\n", speed(HostLineKind::High, 0x8000 + 1000)},
        LineCase{"High,  200\r\n", speed(HostLineKind::High, 0x8000 + 200)},  // the upload's form
        LineCase{"High\r\n", speed(HostLineKind::High, 0x8000)},
        LineCase{"High, 40000\r\n", speed(HostLineKind::High, (40000 + 0x8000) % 0x10000)},
        LineCase{"High, -1\r\n", speed(HostLineKind::High, 0x7FFF)},
        LineCase{"Low, 500\r\n", speed(HostLineKind::Low, 500)},
        LineCase{"Low\r\n", speed(HostLineKind::Low, 0)},
        LineCase{"Low, 70000\r\n", speed(HostLineKind::Low, 70000 % 0x10000)},
        LineCase{"Lowest, 5\r\n", speed(HostLineKind::Low, 5)}, LineCase{"Pause\r\n", kPause},
        LineCase{"Pause \r\n", kPause}, LineCase{"Pause  \r\n", kPause}, LineCase{"Pauses\r\n", kPause},
        LineCase{"Pause, 1, 2, 3\r\n", kPause}, LineCase{"move, 1, 2, 3\r\n", kOther},  // case-sensitive
        LineCase{"Mov, 1, 2, 3\r\n", kOther},  // shorter than the word compared
        LineCase{"Mo\r\n", kOther}, LineCase{"Status, 1,2,3\r\n", kOther}, LineCase{"\r\n", kOther},
        LineCase{"\n", kOther}, LineCase{"", kOther}, LineCase{" Move, 1, 2, 3\r\n", kOther},
        LineCase{"Low and Move, 1\r\n", speed(HostLineKind::Low, 1)}));  // the keyword ends at the comma

// Lines, keywords and fields far longer than any line the program writes: read whole, and values
// beyond the 32-bit range stop at its ends, also after the x25 of a move.
TEST(LineReaderLimits, longLinesAndHugeValuesNeitherOverrunNorWrap)
{
    // Whatever follows "Move" up to the comma is ignored, however long.
    const QByteArray longKeyword = "Move" + QByteArray(500, 'x') + ", 1, 2, 3\r\n";
    EXPECT_EQ(classifyHostLine(longKeyword), moveTo(25, 50, 75));

    // Leading spaces in a field are skipped, and a value of 301 digits reads as INT32_MAX instead
    // of wrapping.
    const QByteArray longField = "Move, " + QByteArray(300, ' ') + "7" + QByteArray(300, '9') + ", 2, 3\r\n";
    EXPECT_EQ(classifyHostLine(longField), moveTo(INT32_MAX, 50, 75));

    EXPECT_EQ(classifyHostLine("Move, 2147483647, -2147483648, 99999999999999999999\r\n"),
              moveTo(INT32_MAX, INT32_MIN, INT32_MAX));
    // 100 000 000 um is 2.5e9 microsteps: beyond the range, so the target stops at its end.
    EXPECT_EQ(classifyHostLine("Move, 100000000, -100000000, 85899346\r\n"),
              moveTo(INT32_MAX, INT32_MIN, INT32_MAX));
    // 85899345 um times 25 is 2147483625, still inside the range, while the 85899346 above gives
    // 2147483650 and is held at INT32_MAX.
    EXPECT_EQ(classifyHostLine("Move, 85899345, 0, 0\r\n"), moveTo(2147483625, 0, 0));
}

// Each test gets its own temporary directory; write puts bytes into a file there and returns its
// path, and with the default name a second write replaces the first file.
class FileFixture : public testing::Test {
protected:
    QString write(const QByteArray& bytes, const char* name = "list.dat")
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(FileFixture, readerYieldsEveryLineAndTheLastOneWithoutLf)
{
    HostCommandReader reader;
    ASSERT_TRUE(
        reader.open(write("High, 1000\r\nMove, 120, -35, 400\r\nPause \r\nStatus, 1,2\r\nMove, 0, 0, 0")));
    QList<HostLine> lines;
    // next reads one line per call; atEnd turns true once the last line, with or without its LF,
    // has been read.
    while (!reader.atEnd())
        lines << reader.next();
    EXPECT_EQ(lines, (QList<HostLine>{speed(HostLineKind::High, 0x8000 + 1000), moveTo(3000, -875, 10000),
                                      kPause, kOther, moveTo(0, 0, 0)}));
    EXPECT_EQ(reader.next(), kOther);  // past the end: nothing more, nothing waited for
}

// An empty file opens and is at its end at once, while a missing or unnamed file fails to open.
TEST_F(FileFixture, emptyMissingAndUnnamedFiles)
{
    HostCommandReader reader;
    ASSERT_TRUE(reader.open(write("")));
    EXPECT_TRUE(reader.isEmpty());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.open(dir.filePath("missing.dat")));
    EXPECT_FALSE(reader.open(QString()));
    // -1 tells an unreadable file from an empty one, which counts 0.
    EXPECT_EQ(countHostLines(dir.filePath("missing.dat")), -1);
    QStringList lines{"kept"};
    // On failure the list passed in is left as it was, not cleared.
    EXPECT_FALSE(loadHostLineTexts(dir.filePath("missing.dat"), &lines));
    EXPECT_EQ(lines, QStringList{"kept"});
}

// Only lines ended by LF count: the empty line counts, trailing text without LF does not, so the
// second file counts 1.
TEST_F(FileFixture, countsEveryLfTerminatedLine)
{
    EXPECT_EQ(countHostLines(write("High, 1\r\n\r\nStatus, 1\r\nMove, 1, 2, 3\r\n")), 4);
    EXPECT_EQ(countHostLines(write("Move, 1, 2, 3\r\nMove, 4, 5, 6")), 1);
    EXPECT_EQ(countHostLines(write("")), 0);
}

TEST_F(FileFixture, listsOfAnySizeAreReadThroughToTheirLastLine)
{
    // Well past 16 MiB: a run, a path and the line count take it as any other list.
    const QByteArray filler("Status, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\r\n");
    // 17 MiB of filler, rounded up by a line, puts the Move past the 16 MiB mark.
    const qsizetype fillerLines = (17 << 20) / filler.size() + 1;
    const QString path = write(filler.repeated(fillerLines) + "Move, 1, 2, 3\r\nPause ");
    // The trailing Pause has no LF, so the count is the filler lines plus the Move.
    EXPECT_EQ(countHostLines(path), fillerLines + 1);
    HostCommandReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.isEmpty());
    HostLine line;
    qsizetype others = 0;
    // Reads the filler lines, all Other, and stops at the first line of another kind, which must
    // be the Move.
    while ((line = reader.next()).kind == HostLineKind::Other)
        ++others;
    EXPECT_EQ(others, fillerLines);
    EXPECT_EQ(line, moveTo(25, 50, 75));
    EXPECT_EQ(reader.next(), kPause);
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(FileFixture, anOverlongLineKeepsItsStartAndTheNextLineIsReadWhole)
{
    struct Case {
        const char* name;
        QByteArray first;
        HostLine expected;
    };
    // Three times the kept size, so every first line is cut.
    const QByteArray spaces(3 * kMaxKeptLineBytes, ' ');
    for (const Case& c :
         {Case{"padding after the fields", "Move, 1, 2, 3" + spaces + "\r\n", moveTo(25, 50, 75)},
          Case{"padding inside a field", "High," + spaces + "7\r\n", speed(HostLineKind::High, 0x8000)},
          Case{"no LF at all", "Low, 9" + spaces, speed(HostLineKind::Low, 9)}}) {
        SCOPED_TRACE(c.name);
        // A first line without LF is the file's last line; otherwise a plain Move follows to show
        // that reading resumes at that line's start.
        const bool last = !c.first.endsWith('\n');
        HostCommandReader reader;
        ASSERT_TRUE(reader.open(write(last ? c.first : c.first + "Move, 4, 5, 6\r\n")));
        const QByteArray kept = reader.nextLineText();
        // Only the first kMaxKeptLineBytes bytes are kept, plus the LF when the line has one, and
        // the rest of the line is skipped.
        EXPECT_EQ(kept.size(), kMaxKeptLineBytes + (last ? 0 : 1));
        // In the padding-inside-a-field case the 7 lies beyond the kept bytes, so the line reads
        // as High with no value, word 0x8000.
        EXPECT_EQ(classifyHostLine(kept), c.expected);
        if (last) {
            EXPECT_TRUE(reader.atEnd());
        } else {
            EXPECT_TRUE(kept.endsWith('\n'));
            // 4, 5 and 6 um give 100, 125 and 150 microsteps.
            EXPECT_EQ(reader.next(), moveTo(100, 125, 150));
        }
    }
}

TEST_F(FileFixture, loadDropsTheLineEndsAsTheListShowsThem)
{
    QStringList lines;
    ASSERT_TRUE(loadHostLineTexts(write("High, 1000\r\nPause \r\n\r\nLF only\nlast"), &lines));
    // An LF-only line loses its last character with the LF; a lone LF gives an empty item.
    EXPECT_EQ(lines, (QStringList{"High, 1000", "Pause ", "", "LF onl", "last"}));
    ASSERT_TRUE(loadHostLineTexts(write("\n"), &lines));
    EXPECT_EQ(lines, QStringList{""});
}

TEST_F(FileFixture, saveWritesCrLfLinesAndLoadGivesThemBack)
{
    const QStringList items{"High, 1000", "Move, 120, -35, 400", "Pause ", "Move, 0, 0, 0"};
    const QString path = dir.filePath("saved.dat");
    // Each item is written with CR LF after it, the last one too.
    ASSERT_TRUE(saveHostLineTexts(path, items));
    EXPECT_EQ(readFile(path), QByteArray("High, 1000\r\nMove, 120, -35, 400\r\nPause \r\nMove, 0, 0, 0\r\n"));
    QStringList back;
    ASSERT_TRUE(loadHostLineTexts(path, &back));
    EXPECT_EQ(back, items);

    // Saving again replaces the file; an empty list leaves it empty.
    ASSERT_TRUE(saveHostLineTexts(path, {}));
    EXPECT_EQ(readFile(path), QByteArray());
    // A folder that does not exist and an empty name both make the save fail.
    EXPECT_FALSE(saveHostLineTexts(dir.filePath("no/such/folder/x.dat"), items));
    EXPECT_FALSE(saveHostLineTexts(QString(), items));
}

}  // namespace
}  // namespace vorix
