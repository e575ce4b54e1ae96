// The safe travel box: its file (read, written, damaged), the check of values a user enters, and the
// check of move targets against the box with the message that names axis, target and bound.
#include "TestFiles.h"
#include "link/SafeTravel.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vorix;
using vorix::test::readFile;

namespace {

SafeTravel box(AxisRange x, AxisRange y, AxisRange z, bool on = true)
{
    return SafeTravel{on, {x, y, z}};
}

const SafeTravel kBox = box({-100, 200}, {0, 0}, {-2000, 1000});

}  // namespace

TEST(SafeTravelFile, WrittenFileReadsBackAsTheSameBox)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kSafeTravelFileName);
    for (const SafeTravel& travel : {kBox, box({-12700, 12700}, {5, 5}, {-1, 0}, false), SafeTravel{}}) {
        ASSERT_TRUE(saveSafeTravelFile(path, travel));
        const SafeTravelLoadResult loaded = loadSafeTravelFile(path);
        EXPECT_EQ(loaded.status, SafeTravelLoad::Loaded);
        EXPECT_EQ(loaded.values, travel);
    }
    EXPECT_EQ(readFile(path), QByteArray("on 0\nX -12700 12700\nY -12700 12700\nZ -12700 12700\n"));
}

TEST(SafeTravelFile, NoFileMeansOffAndEveryMoveGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kSafeTravelFileName);
    const SafeTravelLoadResult loaded = loadSafeTravelFile(path);
    EXPECT_EQ(loaded.status, SafeTravelLoad::Missing);
    SafeTravelGuard guard;
    guard.take(loaded, path);
    EXPECT_FALSE(guard.active());
    EXPECT_EQ(guard.refusal({INT32_MAX, INT32_MIN, 0}), std::nullopt);
}

TEST(SafeTravelFile, FileSitsBesideTheSettingsFile)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(QFileInfo(safeTravelFilePath()).absoluteFilePath(),
              QFileInfo(dir.filePath("VorixSafeTravel.ini")).absoluteFilePath());
    QDir::setCurrent(previous);
}

TEST(SafeTravelFile, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/" + QString::fromLatin1(kSafeTravelFileName));
    EXPECT_FALSE(saveSafeTravelFile(path, kBox));
    const QString good = dir.filePath(kSafeTravelFileName);
    ASSERT_TRUE(saveSafeTravelFile(good, kBox));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(good, QFileDevice::ReadOwner);
    if (QFileInfo(good).isWritable())
        GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(saveSafeTravelFile(good, SafeTravel{}));
    EXPECT_EQ(loadSafeTravelFile(good).values, kBox);
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Text that is not a box the dialog could have written: taken as damaged, never as "off".
class DamagedSafeTravelText : public testing::TestWithParam<std::string> {};

TEST_P(DamagedSafeTravelText, IsDamagedAndRefusesEveryMove)
{
    const SafeTravelLoadResult parsed = parseSafeTravel(QByteArray::fromStdString(GetParam()));
    EXPECT_EQ(parsed.status, SafeTravelLoad::Damaged);
    SafeTravelGuard guard;
    guard.take(parsed, QStringLiteral("/lab/VorixSafeTravel.ini"));
    EXPECT_TRUE(guard.active());
    const std::optional<QString> refusal = guard.refusal({0, 0, 0});
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains("/lab/VorixSafeTravel.ini")) << refusal->toStdString();
    EXPECT_TRUE(refusal->endsWith("Nothing was moved.")) << refusal->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedSafeTravelText,
    testing::Values(std::string(),                                      // emptied (a full disk)
                    "on 1\nX -100 200\nY 0 0\n",                        // cut short
                    "on 1\nX -100 200\nY 0 0\nZ -2000 1000\nW 0 0\n",   // a line too many
                    "on 2\nX -100 200\nY 0 0\nZ -2000 1000\n",          // the switch neither 0 nor 1
                    "on 1\nY -100 200\nX 0 0\nZ -2000 1000\n",          // axes out of order
                    "on 1\nX -100 2O0\nY 0 0\nZ -2000 1000\n",          // a letter in a number
                    "on 1\nX -100 200 7\nY 0 0\nZ -2000 1000\n",        // a field too many
                    "on 1\nX 300 200\nY 0 0\nZ -2000 1000\n",           // minimum above maximum
                    "on 1\nX -100 200\nY 0 0\nZ -12701 1000\n",         // beyond the travel
                    "on 1\nX -100 99999999999\nY 0 0\nZ -2000 1000\n",  // beyond 32 bits
                    std::string("on 1\nX -100 200\nY 0 0\nZ -2000 1000\0\0\0\0\n",
                                39)));  // zero bytes after a crash

TEST(SafeTravelFile, BlanksAndLineEndsOfOtherSystemsAreRead)
{
    const SafeTravelLoadResult parsed = parseSafeTravel("on 1\r\nX  -100\t200\r\nY 0 0\r\nZ -2000 1000");
    EXPECT_EQ(parsed.status, SafeTravelLoad::Loaded);
    EXPECT_EQ(parsed.values, kBox);
}

TEST(SafeTravelFile, UnreadableFileIsDamaged)
{
    QTemporaryDir dir;
    // A folder where the file should be: it exists but cannot be read as a file.
    const QString path = dir.filePath(kSafeTravelFileName);
    ASSERT_TRUE(QDir(dir.path()).mkdir(kSafeTravelFileName));
    EXPECT_EQ(loadSafeTravelFile(path).status, SafeTravelLoad::Damaged);
}

TEST(SafeTravelValues, ProblemsAreNamed)
{
    struct Case {
        SafeTravel travel;
        const char* problem;  // nullptr: valid
    };
    const Case cases[] = {
        {kBox, nullptr},
        {box({-12700, 12700}, {-12700, 12700}, {-12700, 12700}), nullptr},
        {box({5, 5}, {0, 0}, {0, 0}), nullptr},  // a single point is a box
        {box({0, 0}, {10, -10}, {0, 0}),
         "The Y minimum (10 \u00b5m) is above its maximum (\u221210 \u00b5m)."},
        {box({0, 0}, {0, 0}, {-12701, 0}),
         "The Z limits must lie within the travel of \u221212700 to 12700 \u00b5m."},
        {box({0, 12701}, {0, 0}, {0, 0}),
         "The X limits must lie within the travel of \u221212700 to 12700 \u00b5m."},
        // Checked even while off: the box is kept for when it is turned on.
        {box({1, 0}, {0, 0}, {0, 0}, false), "The X minimum (1 \u00b5m) is above its maximum (0 \u00b5m)."},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = safeTravelProblem(c.travel);
        if (!c.problem)
            EXPECT_EQ(problem, std::nullopt);
        else
            EXPECT_EQ(problem.value_or("<none>"), QString::fromUtf8(c.problem));
    }
}

TEST(SafeTravelGuard, TargetsAgainstTheBox)
{
    struct Case {
        StagePosition microsteps;
        const char* refusal;  // nullptr: the move goes
    };
    const Case cases[] = {
        {{0, 0, 0}, nullptr},
        {{-100 * 25, 0, -2000 * 25}, nullptr},  // on the lower bounds
        {{200 * 25, 0, 1000 * 25}, nullptr},    // on the upper bounds
        {{0, 0, 1500 * 25},
         "Z 1500 \u00b5m is outside the safe travel (\u22122000 to 1000 \u00b5m). Nothing was moved."},
        {{-101 * 25, 0, 0},
         "X \u2212101 \u00b5m is outside the safe travel (\u2212100 to 200 \u00b5m). Nothing was moved."},
        {{0, 1, 0},
         "Y 0 \u00b5m is outside the safe travel (0 to 0 \u00b5m). Nothing was moved."},  // 0.04 um past
        {{200 * 25 + 1, 0, 0},
         "X 200 \u00b5m is outside the safe travel (\u2212100 to 200 \u00b5m). Nothing was moved."},
        // Two axes outside: the first is named.
        {{INT32_MAX, 0, INT32_MIN},
         "X 85899346 \u00b5m is outside the safe travel (\u2212100 to 200 \u00b5m). Nothing was moved."},
    };
    SafeTravelGuard guard;
    guard.set(kBox);
    for (const Case& c : cases) {
        const std::optional<QString> refusal = guard.refusal(c.microsteps);
        if (!c.refusal)
            EXPECT_EQ(refusal, std::nullopt)
                << c.microsteps.X << ' ' << c.microsteps.Y << ' ' << c.microsteps.Z;
        else
            EXPECT_EQ(refusal.value_or("<goes>"), QString::fromUtf8(c.refusal));
    }
    guard.set(SafeTravel{false, kBox.axes});
    EXPECT_EQ(guard.refusal({0, 0, 1500 * 25}), std::nullopt);
}

TEST(SafeTravelGuard, SettingTheBoxClearsADamagedFile)
{
    SafeTravelGuard guard;
    guard.setDamaged("x");
    ASSERT_TRUE(guard.refusal({0, 0, 0}));
    guard.set(kBox);
    EXPECT_FALSE(guard.damaged());
    EXPECT_EQ(guard.refusal({0, 0, 0}), std::nullopt);
}
