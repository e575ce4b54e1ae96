// What check reports for each kind of line: the ones a run would not take as written, and the ones
// it takes as written (nothing to report).
#include "request/ListCheck.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace vorix::cli;

namespace {

// One table row: a line of the command list and the problems check must report for it.
struct LineCase {
    const char* line;
    std::vector<const char*> problems;  // in order; empty: clean
};

// Names a failing row by its line, in quotes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << '"' << c.line << '"';
}

class ListCheckLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListCheckLine, reportsWhatARunWouldNotTakeAsWritten)
{
    // The line comes second, so the line number shows too.
    const QByteArray list = QByteArray("Low, 1000\r\n") + GetParam().line + "\r\n";
    const std::vector<ListFinding> findings = checkCommandList(list);
    ASSERT_EQ(findings.size(), GetParam().problems.size());
    for (size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].line, 2);
        EXPECT_EQ(findings[i].problem, QString::fromUtf8(GetParam().problems[i]));
    }
}

// Spaces around commas, trailing spaces after Pause and an empty line are taken as written. One
// field can bring two findings: 99999999999 is reported as reading 2147483647, and then that value
// is reported as outside the travel. A keyword that starts like a known one is read as that
// keyword ("Lowest" as Low), while a wrong case or a shorter word skips the line.
INSTANTIATE_TEST_SUITE_P(
    Table, ListCheckLine,
    ::testing::Values(
        LineCase{"Move, 10, -20, 30", {}}, LineCase{"Move,10,20,30", {}}, LineCase{"Move,  10 ,20, 30", {}},
        LineCase{"High, 1310", {}}, LineCase{"Low,  6550", {}}, LineCase{"Pause ", {}},
        LineCase{"Pause  ", {}}, LineCase{"Pause", {}}, LineCase{"Status, 1,2,3", {}}, LineCase{"", {}},
        LineCase{"Move, 12700, -12700, 0", {}},
        LineCase{"Move, abc, 2, 3", {"X \"abc\" is not a number and reads as 0"}},
        LineCase{"Move, 1.9, -2, 3", {"X \"1.9\" is not a whole number and reads as 1"}},
        LineCase{"Move, 10, 20", {"Z is missing and reads as 0"}},
        LineCase{"Move, 10, , 30", {"Y is empty and reads as 0"}},
        LineCase{"Move, 12701, 0, -20000",
                 {"X 12701 is outside the travel of -12700 to 12700 um",
                  "Z -20000 is outside the travel of -12700 to 12700 um"}},
        LineCase{"Move, 99999999999, 0, 0",
                 {"X 99999999999 is beyond the 32-bit range and reads as 2147483647",
                  "X 2147483647 is outside the travel of -12700 to 12700 um"}},
        LineCase{"Move, 1, 2, 3, 4", {"the fields after Z are ignored"}},
        LineCase{"High, 2000", {"the velocity 2000 is outside 0 to 1310 um/s at high resolution"}},
        LineCase{"Low, 7000", {"the velocity 7000 is outside 0 to 6550 um/s"}},
        LineCase{"Low, -5", {"the velocity -5 is outside 0 to 6550 um/s"}},
        LineCase{"High", {"the velocity is missing and reads as 0"}},
        LineCase{"Low, fast", {"the velocity \"fast\" is not a number and reads as 0"}},
        LineCase{"Lowest, 5", {"the keyword \"Lowest\" is read as Low"}},
        LineCase{"Pauses", {"the keyword \"Pauses\" is read as Pause"}},
        LineCase{"move, 1, 2, 3",
                 {"the keyword \"move\" is unknown and the line is skipped (keywords are written Move)"}},
        LineCase{"Mov, 1, 2, 3", {"the keyword \"Mov\" is unknown and the line is skipped"}},
        LineCase{"Go, 1, 2, 3", {"the keyword \"Go\" is unknown and the line is skipped"}}));

TEST(ListCheck, numbersEveryLineAsTheReaderSplitsThem)
{
    // LF alone ends a line too, and a last line without one is read.
    const std::vector<ListFinding> findings = checkCommandList("Move, 1, 2, 3\n\nJump\nMove, x, 0, 0");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0], (ListFinding{3, "the keyword \"Jump\" is unknown and the line is skipped"}));
    EXPECT_EQ(findings[1], (ListFinding{4, "X \"x\" is not a number and reads as 0"}));
    // An empty list has no lines and so nothing to report.
    EXPECT_TRUE(checkCommandList("").empty());
}

}  // namespace
