// The path the plan draws for a command list: the same points whether the list comes from the capture
// window's items or from a file read as a run reads it, numbered by the run's lines, held within the
// travel and flagged when a target leaves it; nothing for a list of relative targets.
#include "hostprog/CommandListPath.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace vorix {

// Lives in the namespace of PathPoint so googletest finds it by argument-dependent lookup, and a
// failed comparison lists each point as its line, its flags and its three microstep values.
void PrintTo(const PathPoint& point, std::ostream* os)
{
    *os << "{line " << point.line << (point.pause ? " pause" : "") << (point.outside ? " outside" : "")
        << " at " << point.microsteps.X << "," << point.microsteps.Y << "," << point.microsteps.Z << "}";
}

namespace {

// The travel's edge in microsteps, 12700 um times 25, that is 317500; the case whose Z target
// overflows 32 bits expects it held at -kEdge.
constexpr int32_t kEdge = 12700 * 25;

// Expected points are written in micrometres and scaled by 25 here, as the reader scales a Move's
// fields, so the cases read like the list text; the pause flag is false.
PathPoint moveAt(int line, int32_t xUm, int32_t yUm, int32_t zUm, bool outside = false)
{
    return {{xUm * 25, yUm * 25, zUm * 25}, line, false, outside};
}

// Same as moveAt but flagged as a pause, whose point sits where the path already stands.
PathPoint pauseAt(int line, int32_t xUm, int32_t yUm, int32_t zUm, bool outside = false)
{
    return {{xUm * 25, yUm * 25, zUm * 25}, line, true, outside};
}

// One list text, read both from a file and from items, with the mode of its targets and the points
// both readings must give.
struct ListCase {
    const char* name;
    QByteArray text;
    ListTargets targets;
    QList<PathPoint> points;
};

const ListCase kCases[] = {
    {"absolute moves, after a speed line",
     "Low, 1000\r\nMove, 100, -200, 300\r\nMove, 0, 0, 0\r\n",
     ListTargets::Absolute,
     {moveAt(2, 100, -200, 300), moveAt(3, 0, 0, 0)}},
    {"relative targets draw nothing",
     "Low, 1000\r\nMove, 100, -200, 300\r\nPause \r\n",
     ListTargets::Relative,
     {}},
    {"a Pause shows where the last move ended",
     "Move, 10, 20, 30\r\nPause \r\nMove, 40, 50, 60\r\n",
     ListTargets::Absolute,
     {moveAt(1, 10, 20, 30), pauseAt(2, 10, 20, 30), moveAt(3, 40, 50, 60)}},
    {"a Pause before any move shows at the first point",
     "High, 50\r\nPause \r\nMove, 7, 8, 9\r\n",
     ListTargets::Absolute,
     {pauseAt(2, 7, 8, 9), moveAt(3, 7, 8, 9)}},
    {"Pauses without any move have nowhere to show",
     "Pause \r\nLow, 3\r\nPause \r\n",
     ListTargets::Absolute,
     {}},
    {"status, empty and unknown lines count as lines only",
     "Status, 1, 2\r\n\r\nJump, 5, 5, 5\r\nMove, 1, 2, 3\r\n",
     ListTargets::Absolute,
     {moveAt(4, 1, 2, 3)}},
    {"targets beyond the travel held at its edge and flagged",
     "Move, 13000, -20000, 5\r\nPause \r\nMove, 12700, -12700, 0\r\n",
     ListTargets::Absolute,
     {moveAt(1, 12700, -12700, 5, true), pauseAt(2, 12700, -12700, 5, true), moveAt(3, 12700, -12700, 0)}},
    {"a target beyond the 32-bit microsteps is held too",
     "Move, 0, 0, -99999999999\r\n",
     ListTargets::Absolute,
     {{{0, 0, -kEdge}, 1, false, true}}},
    {"the last line without LF",
     "Move, 1, 1, 1\r\nMove, 2, 2, 2",
     ListTargets::Absolute,
     {moveAt(1, 1, 1, 1), moveAt(2, 2, 2, 2)}},
    {"an empty list", "", ListTargets::Absolute, {}},
};

// Prints just the case's name, so a failure names the row instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandListPathTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(CommandListPathTest, FileAndCaptureItemsGiveTheSamePath)
{
    const ListCase& c = GetParam();
    QTemporaryDir dir;
    // The file lives in the temporary directory, which is removed with it at the end of each case.
    const QString file = dir.filePath("list.dat");
    test::writeFile(file, c.text);
    EXPECT_EQ(commandListFilePath(file, c.targets).points, c.points) << "from the file";
    // The capture window holds the same lines without their line ends.
    EXPECT_EQ(commandListPath(hostLineTexts(c.text), c.targets).points, c.points) << "from the items";
}

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore, "an empty list" giving an_empty_list; the cast keeps std::isalnum from getting a
// negative char.
INSTANTIATE_TEST_SUITE_P(Lists, CommandListPathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             std::string name;
                             for (const char* at = info.param.name; *at; ++at)
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             return name;
                         });

// A missing file in an existing folder and an empty name both give an empty path rather than an
// error.
TEST(CommandListPath, AFileThatCannotBeReadHasNoPath)
{
    QTemporaryDir dir;
    EXPECT_TRUE(commandListFilePath(dir.filePath("gone.dat")).isEmpty());
    EXPECT_TRUE(commandListFilePath(QString()).isEmpty());
}

TEST(CommandListPath, TheRunsLineFindsItsPoint)
{
    // Lines 2 and 4 are Moves, 3 a speed line between them, 5 a Pause.
    const PlanPath path =
        commandListPath({"Low, 10", "Move, 1, 0, 0", "High, 20", "Move, 2, 0, 0", "Pause "});
    // Asserted first, since the table below reads indexes into these three points.
    ASSERT_EQ(path.points.size(), 3);
    const struct {
        int line;
        qsizetype first;
    } table[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 3}};
    for (const auto& row : table)
        EXPECT_EQ(path.firstAtLine(row.line), row.first) << "line " << row.line;
}

}  // namespace
}  // namespace vorix
