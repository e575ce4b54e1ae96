// The safe travel box: its file (read, written, damaged), the check of values a user enters, and the
// check of move targets against the box with the message that names axis, target and bound.
#include "TestFiles.h"
#include "ctrlprog/ProgramTravel.h"
#include "settings/SafeTravel.h"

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
         "Y 0.04 \u00b5m is outside the safe travel (0 to 0 \u00b5m). Nothing was moved."},  // 0.04 um past
        {{200 * 25 + 1, 0, 0},
         "X 200.04 \u00b5m is outside the safe travel (\u2212100 to 200 \u00b5m). Nothing was moved."},
        // Two axes outside: the first is named.
        {{INT32_MAX, 0, INT32_MIN},
         "X 85899345.88 \u00b5m is outside the safe travel (\u2212100 to 200 \u00b5m). Nothing was moved."},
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

// A target a fraction of a micrometre past a bound is shown with the decimals it needs, so the sentence
// stays true: a microstep is 0.04 um, so two at most, trailing zeros dropped, none when whole.
TEST(SafeTravelGuard, ARefusedTargetShowsTheDecimalsThatPutItOutside)
{
    struct Case {
        StagePosition microsteps;
        const char* shown;  // the sentence up to the box
    };
    const Case cases[] = {
        {{25001, 0, 0}, "X 1000.04 \u00b5m"},         // a microstep above the maximum
        {{-25001, 0, 0}, "X \u22121000.04 \u00b5m"},  // a microstep below the minimum
        {{-25010, 0, 0}, "X \u22121000.4 \u00b5m"},   // ten microsteps: 0.40, its zero dropped
        {{25025, 0, 0}, "X 1001 \u00b5m"},            // a whole micrometre, as before
        {{0, -1, 0}, "Y \u22120.04 \u00b5m"},         // the sign of a value under one micrometre
        {{0, 0, -50 * 25 - 3}, "Z \u221250.12 \u00b5m"},
        {{0, 0, INT32_MIN}, "Z \u221285899345.92 \u00b5m"},
    };
    SafeTravelGuard guard;
    guard.set(box({-1000, 1000}, {0, 0}, {-50, 50}));
    for (const Case& c : cases) {
        const std::optional<QString> refusal = guard.refusal(c.microsteps);
        ASSERT_TRUE(refusal) << c.shown;
        EXPECT_TRUE(
            refusal->startsWith(QString::fromUtf8(c.shown) + QStringLiteral(" is outside the safe travel (")))
            << refusal->toStdString();
    }
    EXPECT_EQ(guard.refusal({25001, 0, 0}),
              QString::fromUtf8("X 1000.04 \u00b5m is outside the safe travel (\u22121000 to 1000 \u00b5m). "
                                "Nothing was moved."));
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

// A stage outside the box on one axis, on either side of it, may come back: the axis stays put, comes
// closer, or ends inside, up to the far bound; it is refused when it goes further out, by as little as a
// microstep, or past the box. The box is X -1000..1000, Y -500..700, Z -2000..1000; the stage stands
// 3000 um beyond one bound, its other axes at 0. A stored program's step from there keeps to the same
// rule (it names the axis by a rule of its own).
struct OutsideSide {
    int axis;  // 0 X, 1 Y, 2 Z
    int side;  // +1 above the maximum, -1 below the minimum
};

void PrintTo(const OutsideSide& p, std::ostream* out)
{
    *out << "XYZ"[p.axis] << (p.side > 0 ? " above its maximum" : " below its minimum");
}

class StageOutsideTheBoxOnOneSide : public testing::TestWithParam<OutsideSide> {};

TEST_P(StageOutsideTheBoxOnOneSide, ComesBackTowardsTheBoxAndGoesNoFurtherOut)
{
    const OutsideSide& p = GetParam();
    const SafeTravel travel = box({-1000, 1000}, {-500, 700}, {-2000, 1000});
    SafeTravelGuard guard;
    guard.set(travel);
    const AxisRange& range = travel.axes[static_cast<size_t>(p.axis)];
    const int32_t s = p.side;
    const int32_t nearBound = umToMicrosteps(s > 0 ? range.maxUm : range.minUm);
    const int32_t farBound = umToMicrosteps(s > 0 ? range.minUm : range.maxUm);
    const int32_t at = nearBound + s * umToMicrosteps(3000);
    auto on = [&](int32_t value) {
        StagePosition position{0, 0, 0};
        (p.axis == 0 ? position.X : p.axis == 1 ? position.Y : position.Z) = value;
        return position;
    };
    const struct {
        const char* name;
        int32_t target;  // on the axis, in microsteps
        bool goes;
    } moves[] = {
        {"stays where it is", at, true},
        {"a microstep further out", at + s, false},
        {"further out", at + s * umToMicrosteps(1000), false},
        {"a microstep back", at - s, true},
        {"closer, still outside", nearBound + s * umToMicrosteps(1500), true},
        {"onto the near bound", nearBound, true},
        {"into the box", (nearBound + farBound) / 2, true},
        {"onto the far bound", farBound, true},
        {"a microstep past the far bound", farBound - s, false},
    };
    const char axisName = "XYZ"[p.axis];
    for (const auto& move : moves) {
        const StagePosition from = on(at);
        const StagePosition target = on(move.target);
        const std::string where = std::string(1, axisName) + (s > 0 ? " above, " : " below, ") + move.name;
        const std::optional<QString> refusal = guard.refusal(target, from);
        EXPECT_EQ(!refusal, move.goes) << where << ": " << (refusal ? refusal->toStdString() : "goes");
        if (refusal) {
            EXPECT_TRUE(refusal->startsWith(QStringLiteral("%1 ").arg(QLatin1Char(axisName)))) << where;
            EXPECT_TRUE(refusal->contains("The stage is outside the safe travel")) << where;
        }
        const std::optional<ProgramTravelFinding> finding =
            ProgramTravel(guard, 3).firstStepLeaving({{1000, target.X, target.Y, target.Z}}, false, from);
        EXPECT_EQ(!finding, move.goes) << where << " (stored program)";
        if (finding) {
            EXPECT_TRUE(finding->text.contains(QStringLiteral("would take %1 to").arg(QLatin1Char(axisName))))
                << where << ": " << finding->text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SafeTravel, StageOutsideTheBoxOnOneSide,
                         testing::Values(OutsideSide{0, 1}, OutsideSide{0, -1}, OutsideSide{1, 1},
                                         OutsideSide{1, -1}, OutsideSide{2, 1}, OutsideSide{2, -1}),
                         [](const testing::TestParamInfo<OutsideSide>& info) {
                             return std::string(1, "XYZ"[info.param.axis]) +
                                    (info.param.side > 0 ? "_aboveItsMaximum" : "_belowItsMinimum");
                         });

// Two axes outside at once, or one leaving while another comes back: each axis keeps to the rule on
// its own. The box is X -1000..1000, Y whole, Z -2000..1000.
struct RetreatCase {
    const char* name;
    UmPosition fromUm;
    UmPosition targetUm;
    bool goes;
};

class StageOutsideTheBox : public testing::TestWithParam<RetreatCase> {};

TEST_P(StageOutsideTheBox, MovesBackAndNoFurther)
{
    const RetreatCase& c = GetParam();
    SafeTravelGuard guard;
    guard.set(box({-1000, 1000}, {-12700, 12700}, {-2000, 1000}));
    const auto steps = positionToMicrosteps;
    const std::optional<QString> refusal = guard.refusal(steps(c.targetUm), steps(c.fromUm));
    EXPECT_EQ(!refusal.has_value(), c.goes) << (refusal ? refusal->toStdString() : std::string("goes"));
    // Without the stage's position only the target counts, as before.
    if (guard.outside(steps(c.targetUm))) {
        EXPECT_TRUE(guard.refusal(steps(c.targetUm)).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    SafeTravel, StageOutsideTheBox,
    testing::Values(RetreatCase{"liftZAloneXStays", {5000, 0, 3000}, {5000, 0, 500}, true},
                    RetreatCase{"bothAxesBack", {5000, 0, 3000}, {500, 0, 500}, true},
                    RetreatCase{"zBackXStays", {5000, 0, 3000}, {5000, 0, 0}, true},
                    RetreatCase{"xCloserButStillOutside", {5000, 0, 3000}, {2000, 0, 3000}, true},
                    RetreatCase{"xOntoTheFarBound", {5000, 0, 3000}, {-1000, 0, 3000}, true},
                    RetreatCase{"xPastTheFarBound", {5000, 0, 3000}, {-1001, 0, 3000}, false},
                    RetreatCase{"zFurtherOut", {5000, 0, 3000}, {5000, 0, 3001}, false},
                    RetreatCase{"xFurtherOutWhileZComesBack", {5000, 0, 3000}, {5001, 0, 0}, false},
                    RetreatCase{"staysWhereItIs", {5000, 0, 3000}, {5000, 0, 3000}, true},
                    RetreatCase{"yInsideLeavesWhileXStays", {5000, 0, 3000}, {5000, 13000, 3000}, false},
                    RetreatCase{"insideToOutside", {0, 0, 0}, {1001, 0, 0}, false},
                    RetreatCase{"zFromBelowTheMinimumUp", {0, 0, -5000}, {0, 0, -2500}, true},
                    RetreatCase{"bothBackFromBelow", {-5000, 0, -5000}, {-3000, 0, 0}, true},
                    RetreatCase{
                        "zFurtherOutBelowWhileXComesBack", {-5000, 0, -5000}, {-3000, 0, -5001}, false},
                    RetreatCase{"xFurtherOutBelowWhileZComesBack", {-5000, 0, -5000}, {-5001, 0, 0}, false},
                    RetreatCase{"xFromBelowToAboveTheBox", {-5000, 0, -5000}, {1001, 0, -5000}, false}),
    [](const testing::TestParamInfo<RetreatCase>& info) { return std::string(info.param.name); });

TEST(SafeTravel, ARefusalOfAStageOutsideSaysHowItMayComeBack)
{
    SafeTravelGuard guard;
    guard.set(box({-1000, 1000}, {-12700, 12700}, {-2000, 1000}));
    const std::optional<QString> refusal =
        guard.refusal({umToMicrosteps(6000), 0, 0}, StagePosition{umToMicrosteps(5000), 0, 0});
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(
        refusal->startsWith(QString::fromUtf8("X 6000 µm is outside the safe travel (−1000 to 1000 µm). "
                                              "Nothing was moved. The stage is outside")))
        << refusal->toStdString();
}

// A damaged file keeps what can still be read, for the dialog to show.
TEST(SafeTravelFile, ADamagedFileKeepsTheValuesThatCanBeRead)
{
    struct Case {
        const char* text;
        SafeTravelSalvage salvage;
    };
    using B = std::array<std::optional<int32_t>, 2>;
    const Case cases[] = {
        {"on 1\nX -100 200\n", {{B{-100, 200}, B{}, B{}}}},
        {"on 1\nX -100 2x0\nY 5 6\nZ -2000 1000\n", {{B{-100, std::nullopt}, B{5, 6}, B{-2000, 1000}}}},
        {"on 2\nX -100 200\nY 0 0\nZ -99999 1000\n", {{B{-100, 200}, B{0, 0}, B{std::nullopt, 1000}}}},
        {"\x01\x02garbage", {}},
        {"on 1\nX -100 200\nX 5 6\nY 1\n", {{B{-100, 200}, B{1, std::nullopt}, B{}}}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(kSafeTravelFileName);
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const SafeTravelLoadResult loaded = loadSafeTravelFile(path);
        EXPECT_EQ(loaded.status, SafeTravelLoad::Damaged) << c.text;
        EXPECT_EQ(loaded.salvage, c.salvage) << c.text;
        SafeTravelGuard guard;
        guard.take(loaded, path);
        EXPECT_EQ(guard.salvage(), c.salvage);
    }
}

// Set Origin moves the box with the coordinates, so it fences the same place on the stage.
TEST(SafeTravel, TheBoxFollowsTheOriginToTheSamePlace)
{
    struct Case {
        const char* name;
        SafeTravel before;
        StagePosition originMicrosteps;
        std::optional<SafeTravel> after;
    };
    const SafeTravel whole = box({-12700, 12700}, {-12700, 12700}, {-12700, 12700});
    const Case cases[] = {
        {"the issue's box",
         box({-1000, 1000}, {-12700, 12700}, {-2000, 1000}),
         {900 * 25, 0, 0},
         box({-1900, 100}, {-12700, 12700}, {-2000, 1000})},
        {"negative origin",
         box({-1000, 1000}, {0, 50}, {-2000, 1000}),
         {0, -50 * 25, 300 * 25},
         box({-1000, 1000}, {50, 100}, {-2300, 700})},
        {"a fraction of a micrometre rounds inwards",
         box({-1000, 1000}, {-10, 10}, {0, 0}, false),
         {10, 0, 0},
         box({-1000, 999}, {-10, 10}, {0, 0}, false)},
        {"held within the travel",
         whole,
         {5000 * 25, 0, 0},
         box({-12700, 7700}, {-12700, 12700}, {-12700, 12700})},
        {"an axis wholly beyond the travel",
         box({-12700, -12000}, {0, 0}, {0, 0}),
         {1000 * 25, 0, 0},
         std::nullopt},
        {"a box narrower than a micrometre", box({5, 5}, {0, 0}, {0, 0}), {12, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(travelAfterOriginMove(c.before, c.originMicrosteps), c.after) << c.name;
}

// The guard follows its file: a box another program writes holds at the next check.
TEST(SafeTravel, TheGuardReadsItsFileAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kSafeTravelFileName);
    ASSERT_TRUE(saveSafeTravelFile(path, box({-1000, 1000}, {-12700, 12700}, {-12700, 12700})));
    SafeTravelGuard guard;
    guard.take(loadSafeTravelFile(path), path);
    const StagePosition x500{500 * 25, 0, 0};
    EXPECT_FALSE(guard.refusal(x500));
    EXPECT_FALSE(guard.refresh());  // nothing changed

    ASSERT_TRUE(saveSafeTravelFile(path, box({-100, 100}, {-12700, 12700}, {-12700, 12700})));
    EXPECT_TRUE(guard.refresh());
    EXPECT_TRUE(guard.refusal(x500));

    test::writeFile(path, "on 1\nX -100\n");
    EXPECT_TRUE(guard.refresh());
    EXPECT_TRUE(guard.damaged());

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(guard.refresh());
    EXPECT_FALSE(guard.active());
    EXPECT_FALSE(guard.kept());

    // A box set in memory (one that could not be saved) is not replaced by the file.
    guard.set(box({-100, 100}, {-12700, 12700}, {-12700, 12700}));
    EXPECT_FALSE(guard.refresh());
    EXPECT_TRUE(guard.refusal(x500));
}

// A stored program checked before it starts: Absolute steps are targets, Relative steps add up from
// where the stage stands; a pause step (velocity 0) moves nothing. Box: X -1000..1000, Z -2000..1000.
struct ProgramCase {
    const char* name;
    std::vector<protocol::ProgramStep> steps;  // velocity word and X, Y, Z in um (turned into microsteps)
    bool relative;
    UmPosition startUm;
    int leavingStep;     // 0: the run keeps to the box
    const char* phrase;  // a part of the refusal
};

class StoredProgramAgainstTheBox : public testing::TestWithParam<ProgramCase> {};

TEST_P(StoredProgramAgainstTheBox, FirstStepLeavingIsNamed)
{
    const ProgramCase& c = GetParam();
    SafeTravelGuard guard;
    guard.set(box({-1000, 1000}, {-12700, 12700}, {-2000, 1000}));
    std::vector<protocol::ProgramStep> steps = c.steps;
    for (protocol::ProgramStep& step : steps)
        step = {step.velocityWord, umToMicrosteps(step.X), umToMicrosteps(step.Y), umToMicrosteps(step.Z)};
    const StagePosition start = positionToMicrosteps(c.startUm);
    const std::optional<ProgramTravelFinding> finding =
        ProgramTravel(guard, 3).firstStepLeaving(steps, c.relative, start);
    EXPECT_EQ(finding ? finding->step : 0, c.leavingStep);
    if (finding) {
        EXPECT_TRUE(finding->text.contains(QString::fromUtf8(c.phrase))) << finding->text.toStdString();
    }
    // With the limits off nothing is refused.
    SafeTravel off = guard.travel();
    off.enabled = false;
    guard.set(off);
    EXPECT_FALSE(ProgramTravel(guard, 3).firstStepLeaving(steps, c.relative, start));
}

INSTANTIATE_TEST_SUITE_P(
    SafeTravel, StoredProgramAgainstTheBox,
    testing::Values(
        ProgramCase{"absoluteInside", {{1000, 500, 0, 0}, {1000, -1000, 0, 1000}}, false, {}, 0, ""},
        ProgramCase{
            "absoluteLeavingAtAMiddleStep",
            {{1000, 500, 0, 0}, {1000, 5000, 0, 3000}, {1000, 0, 0, 0}},
            false,
            {},
            2,
            "Step 2 of program 3 would take X to 5000 µm, 4000 µm past the safe travel (−1000 to 1000 µm)"},
        ProgramCase{
            "absolutePauseStepFieldsAreNoMove", {{0, 9000, 0, 9000}, {1000, 0, 0, 0}}, false, {}, 0, ""},
        ProgramCase{"relativeInside", {{1000, 400, 0, 0}, {1000, -800, 0, 0}}, true, {200, 0, 0}, 0, ""},
        ProgramCase{"relativeDriftsOutOnItsSecondRun",
                    {{1000, 400, 0, 0}},
                    true,
                    {800, 0, 0},
                    1,
                    "would take X to 1200 µm, 200 µm past"},
        ProgramCase{
            "relativeLeavingAtAMiddleStep",
            {{1000, 0, 0, 500}, {1000, 0, 0, 600}, {1000, 0, 0, -1100}},
            true,
            {},
            2,
            "Step 2 of program 3 would take Z to 1100 µm, 100 µm past the safe travel (−2000 to 1000 µm)"},
        ProgramCase{"relativeOutsideComingBack", {{1000, -4500, 0, 0}}, true, {5000, 0, 0}, 0, ""},
        ProgramCase{"absoluteFromOutsideStartsInside", {{1000, 0, 0, 0}}, false, {5000, 0, 3000}, 0, ""},
        ProgramCase{
            "relativeFromOutsideGoingFurther", {{1000, 0, 0, 100}}, true, {5000, 0, 3000}, 1, "Z to 3100"},
        ProgramCase{"relativeFromBelowComingBack", {{1000, 4500, 0, 0}}, true, {-5000, 0, 0}, 0, ""},
        ProgramCase{"relativeFromBelowGoingFurther",
                    {{1000, 0, 0, -100}},
                    true,
                    {0, 0, -3000},
                    1,
                    "Z to −3100 µm, 1100 µm past"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

TEST(SafeTravel, AStoredProgramStepAFractionPastIsNamedWithItsDecimals)
{
    SafeTravelGuard guard;
    guard.set(box({-1000, 1000}, {-12700, 12700}, {-2000, 1000}));
    // One microstep past the maximum: 1000.04 um, 0.04 um past (not "1000 um, 1 um past").
    const std::optional<ProgramTravelFinding> finding =
        ProgramTravel(guard, 3).firstStepLeaving({{1000, 25001, 0, 0}}, false, {0, 0, 0});
    ASSERT_TRUE(finding);
    EXPECT_TRUE(finding->text.contains(
        QString::fromUtf8("would take X to 1000.04 µm, 0.04 µm past the safe travel (−1000 to 1000 µm)")))
        << finding->text.toStdString();
}

TEST(SafeTravel, AStoredProgramIsRefusedByADamagedFile)
{
    SafeTravelGuard guard;
    guard.take({SafeTravelLoad::Damaged, {}, {}}, "/lab/VorixSafeTravel.ini");
    const std::optional<ProgramTravelFinding> finding =
        ProgramTravel(guard, 3).firstStepLeaving({{1000, 0, 0, 0}}, false, {});
    ASSERT_TRUE(finding);
    EXPECT_TRUE(finding->text.contains("cannot be read, so no program is run"))
        << finding->text.toStdString();
}
