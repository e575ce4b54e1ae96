// Command lists read into controller program steps, and uploaded records written back as lines:
// the conversions on their own, without a window or a controller.
#include "FiveLineExample.h"
#include "TestFiles.h"
#include "ctrlprog/ProgramSteps.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace vorix {
namespace {

constexpr uint16_t kHigh = 0x8000;

class StepFiles : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        test::writeFile(path, text);
        return path;
    }
    QTemporaryDir dir;
};

using test::kFiveLines;
using test::kFiveLineSteps;

TEST_F(StepFiles, fiveLineExampleGivesThreeSteps)
{
    std::vector<ProgramStep> steps;
    EXPECT_EQ(appendProgramStepsFromFile(write("five.dat", kFiveLines), 1000, &steps), StepFileRead::Read);
    EXPECT_EQ(steps, kFiveLineSteps);
}

TEST_F(StepFiles, moveBeforeAnySpeedLineCarriesTheStoredSetting)
{
    const QString path = write(
        "moves.dat", "Status, 1,2,3\r\nMove, 1, 2, 3\r\nmove, 9, 9, 9\r\nLowest, 5\r\nMove, 0, 0, 0\r\n");
    struct Case {
        uint16_t stored;
        int32_t first;
    };
    for (const Case& c : {Case{1000, 1000}, Case{kHigh + 1000, kHigh + 1000}, Case{0, 0}}) {
        std::vector<ProgramStep> steps;
        appendProgramStepsFromFile(path, c.stored, &steps);
        // Status and lower-case lines are skipped; "Lowest" is a Low line, which governs what follows.
        EXPECT_EQ(steps, (std::vector<ProgramStep>{{c.first, 25, 50, 75}, {5, 0, 0, 0}})) << c.stored;
    }
}

TEST_F(StepFiles, eachFileAppendsAndStartsFromTheStoredSetting)
{
    std::vector<ProgramStep> steps;
    appendProgramStepsFromFile(write("a.dat", kFiveLines), 1000, &steps);
    // The second file does not inherit the first one's High line.
    appendProgramStepsFromFile(write("b.dat", "Move, 4, 5, 6\n"), 1000, &steps);
    std::vector<ProgramStep> expected = kFiveLineSteps;
    expected.push_back({1000, 100, 125, 150});
    EXPECT_EQ(steps, expected);
}

TEST_F(StepFiles, aFileThatCannotBeOpenedLeavesTheList)
{
    std::vector<ProgramStep> steps = kFiveLineSteps;
    EXPECT_EQ(appendProgramStepsFromFile(dir.filePath("missing.dat"), 1000, &steps),
              StepFileRead::CannotOpen);
    EXPECT_EQ(steps, kFiveLineSteps);
}

TEST_F(StepFiles, aFileThatWouldPassTheLimitIsRefusedWhole)
{
    std::vector<ProgramStep> steps(kMaxProgramSteps - 2, ProgramStep{1000, 1, 2, 3});
    const QString three = write("three.dat", "Move, 1, 1, 1\r\nPause\r\nMove, 2, 2, 2\r\n");
    EXPECT_EQ(appendProgramStepsFromFile(three, 1000, &steps), StepFileRead::TooManySteps);
    EXPECT_EQ(steps.size(), size_t(kMaxProgramSteps - 2));
    const QString two = write("two.dat", "Move, 1, 1, 1\r\nPause\r\n");
    EXPECT_EQ(appendProgramStepsFromFile(two, 1000, &steps), StepFileRead::Read);
    EXPECT_EQ(steps.size(), size_t(kMaxProgramSteps));
}

TEST(UploadLines, exampleProgramReadsBackAsItsLines)
{
    // The velocity of a high-resolution step comes back sign-extended: 0x8000 + 200 reads as negative.
    const std::vector<ProgramStep> records = {
        {500, 250, -500, 750}, {0, 99, 99, 99}, {static_cast<int16_t>(kHigh + 200), 0, 0, 25}};
    EXPECT_EQ(uploadedProgramText(records), test::kFiveLinesUploaded);
}

TEST(UploadLines, speedLineOnlyWhenTheVelocityChanges)
{
    const int32_t high1000 = static_cast<int16_t>(kHigh + 1000);
    const std::vector<ProgramStep> records = {
        {high1000, 25, 0, 0}, {high1000, 50, 0, 0}, {0, 0, 0, 0}, {high1000, 75, 0, 0}, {700, 0, 0, 0}};
    // A pause does not make the next step repeat the speed it already had.
    EXPECT_EQ(uploadedProgramText(records),
              QByteArray("High,  1000\r\nMove, 1, 0, 0\r\nMove, 2, 0, 0\r\nPause  \r\n"
                         "Move, 3, 0, 0\r\nLow,  700\r\nMove, 0, 0, 0\r\n"));
}

TEST_F(StepFiles, firstStepAtWordFFFFKeepsItsSpeedLine)
{
    // The word 0xFFFF (high resolution, 32767 um/s) comes back as -1. The first step must still get
    // its speed line, or the file would run it at whatever velocity the controller has then.
    const std::vector<ProgramStep> records = {{-1, 25, 0, 0}, {-1, 50, 0, 0}, {0, 0, 0, 0}, {-1, 75, 0, 0}};
    const QByteArray text = uploadedProgramText(records);
    EXPECT_EQ(text,
              QByteArray("High,  32767\r\nMove, 1, 0, 0\r\nMove, 2, 0, 0\r\nPause  \r\nMove, 3, 0, 0\r\n"));
    std::vector<ProgramStep> again;
    appendProgramStepsFromFile(write("ffff.dat", text), 1000, &again);
    EXPECT_EQ(again,
              (std::vector<ProgramStep>{{0xFFFF, 25, 0, 0}, {0xFFFF, 50, 0, 0}, {}, {0xFFFF, 75, 0, 0}}));
}

TEST(UploadLines, microstepsAreDividedBy25TowardZero)
{
    struct Case {
        int32_t microsteps;
        const char* um;
    };
    for (const Case& c : {Case{-26, "-1"}, Case{26, "1"}, Case{37, "1"}, Case{-37, "-1"}, Case{24, "0"},
                          Case{-24, "0"}, Case{INT32_MIN, "-85899345"}}) {
        const QByteArray text = uploadedProgramText({{1, c.microsteps, c.microsteps, c.microsteps}});
        EXPECT_EQ(text, "Low,  1\r\nMove, " + QByteArray(c.um) + ", " + c.um + ", " + c.um + "\r\n")
            << c.microsteps;
    }
}

TEST_F(StepFiles, uploadedLinesReadBackIntoTheSameSteps)
{
    // Word 0 would read back as a pause: the controller cannot tell such a move from one either.
    const std::vector<ProgramStep> program = {{kHigh + 1310, -317500, 317500, 25},
                                              {0, 0, 0, 0},
                                              {1, 0, 0, 0},
                                              {6550, 1000, 2000, 3000},
                                              {6550, -25, 0, 0}};
    std::vector<ProgramStep> records = program;
    for (ProgramStep& record : records)
        record.velocityWord = static_cast<int16_t>(record.velocityWord);  // as the upload returns them
    std::vector<ProgramStep> again;
    appendProgramStepsFromFile(write("back.dat", uploadedProgramText(records)), 1000, &again);
    EXPECT_EQ(again, program);
}

}  // namespace
}  // namespace vorix
