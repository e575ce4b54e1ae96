// The pipette file: written and read back, missing (not set), damaged (not set, and said so), and the
// check of the values a user enters.
#include "TestFiles.h"
#include "settings/PipetteSettings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vorix;
using vorix::test::readFile;

namespace {

// Shared by the round trip and both parse tests. Its text form is the six lines checked after the
// loop: tilt 30, pointing -X, turn 12.5, tolerance 2, withdraw 300 and routes on.
const PipetteSettings kTilted{{30.0, PipettePointing::MinusX, 12.5}, 2.0, 300, true};

}  // namespace

TEST(PipetteFile, writtenFileReadsBackAsTheSamePipette)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kPipetteFileName);
    // A level pipette with no turn and a vertical one with turn -90, tolerance 1000 and
    // kMaxWithdrawUm take the saved values out to the edges of their ranges.
    const PipetteSettings level{{0.0, PipettePointing::PlusX, std::nullopt}, 0.5, 1, false};
    const PipetteSettings vertical{{90.0, PipettePointing::PlusX, -90.0}, 1000.0, kMaxWithdrawUm, true};
    // Each pipette overwrites the same file, so only kTilted, saved last, is left for the byte
    // check below.
    for (const PipetteSettings& pipette : {level, vertical, kTilted}) {
        // ASSERT stops the test if saving fails, since the load would otherwise read an earlier
        // pipette or no file at all.
        ASSERT_TRUE(savePipetteFile(path, pipette));
        const PipetteLoadResult loaded = loadPipetteFile(path);
        EXPECT_EQ(loaded.status, PipetteLoad::Loaded);
        EXPECT_EQ(loaded.values, pipette);
    }
    // The saved form is one "key value" line per field, in fixed order, each ended by a newline.
    // Whole numbers lose their decimals (30.0 becomes "30") and routes true is written as 1.
    EXPECT_EQ(readFile(path),
              QByteArray("tilt 30\npoints -X\nturn 12.5\ntolerance 2\nwithdraw 300\nroutes 1\n"));
}

TEST(PipetteFile, noFileMeansNotSetAndAFolderInItsPlaceIsDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kPipetteFileName);
    // Nothing has been written yet, so the result is Missing, not Damaged.
    EXPECT_EQ(loadPipetteFile(path).status, PipetteLoad::Missing);
    // A folder with the file's name stands where the file should be and cannot be read as one,
    // which counts as Damaged.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kPipetteFileName));
    EXPECT_EQ(loadPipetteFile(path).status, PipetteLoad::Damaged);
}

TEST(PipetteFile, sitsBesideTheSettingsFile)
{
    QTemporaryDir dir;
    // pipetteFilePath resolves against the working directory, so the test moves into the temporary
    // folder and compares absolute paths.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(QFileInfo(pipetteFilePath()).absoluteFilePath(),
              QFileInfo(dir.filePath("VorixPipette.ini")).absoluteFilePath());
    // EXPECT_EQ does not return early, so the old working directory is always restored for later
    // tests.
    QDir::setCurrent(previous);
}

TEST(PipetteFile, blanksAndOtherLineEndsAreRead)
{
    // Doubled blanks, a tab, CRLF endings and no final newline still give kTilted.
    const PipetteLoadResult parsed =
        parsePipette("tilt  30\r\npoints -X\r\nturn\t12.5\r\ntolerance 2\r\nwithdraw 300\r\nroutes 1");
    EXPECT_EQ(parsed.status, PipetteLoad::Loaded);
    EXPECT_EQ(parsed.values, kTilted);
}

TEST(PipetteFile, blankLinesAtTheEndAreNotDamage)
{
    const PipetteLoadResult parsed =
        parsePipette("tilt 30\npoints -X\nturn 12.5\ntolerance 2\nwithdraw 300\nroutes 1\n\n  \r\n\t\n\n");
    EXPECT_EQ(parsed.status, PipetteLoad::Loaded) << parsed.problem.toStdString();
    EXPECT_EQ(parsed.values, kTilted);
}

TEST(PipetteFile, whatIsWrongNamesTheLineAndItsValue)
{
    const char* const rest = "points +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n";
    const struct {
        QByteArray text;
        const char* problem;
    } rows[] = {
        {QByteArray("tilt 200\n") + rest,
         "line 1, \"tilt 200\": the angle to the horizontal must lie between 0 and 90 degrees"},
        {QByteArray("tilt x\n") + rest, "line 1, \"tilt x\": not a plain decimal number"},
        {"tilt 30\npoints +Y\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",
         "line 2, \"points +Y\": the tip points along +X or -X"},
        {"tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 2.5\nroutes 1\n",
         "line 5, \"withdraw 2.5\": not a whole number of micrometres"},
        {"tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes yes\n",
         "line 6, \"routes yes\": routes are 1 (on) or 0 (off)"},
        {"tilt 30\npoints +X\n", "it ends after line 2, before the \"turn\" line"},
        {QByteArray("tilt 30\n") + rest + "more 1\n",
         "line 7, \"more 1\": the file ends after the \"routes\" line"},
        {"", "the file is empty"},
        {QByteArray("tilt 30\npoints +X\0\n", 20), "line 2 holds a byte that is not text (0x00)"},
    };
    for (const auto& row : rows) {
        const PipetteLoadResult parsed = parsePipette(row.text);
        // The expected text labels the failure if only the status is wrong.
        EXPECT_EQ(parsed.status, PipetteLoad::Damaged) << row.problem;
        EXPECT_EQ(parsed.problem.toStdString(), std::string(row.problem));
    }
}

// The parameter is a std::string so that embedded zero bytes survive. The last case gives its
// length, 64, so the two zeros after "routes 1" are kept.
class DamagedPipetteText : public testing::TestWithParam<std::string> {};

TEST_P(DamagedPipetteText, leavesThePipetteUnset)
{
    EXPECT_EQ(parsePipette(QByteArray::fromStdString(GetParam())).status, PipetteLoad::Damaged);
}

// Each text is its own test case. They cover values just past their ranges (tilt 91 and -1, turn
// 95, tolerance 0, withdraw 0, routes 2), a letter O in place of a zero, exponent notation, and
// lines out of order.
INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedPipetteText,
    testing::Values(std::string(),                                                                // emptied
                    "tilt 30\npoints -X\nturn none\ntolerance 2\nwithdraw 300\n",                 // cut short
                    "tilt 30\npoints -X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\nx 1\n",  // too long
                    "tilt 91\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",       // too steep
                    "tilt -1\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",
                    "tilt 30\npoints +Y\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",  // not an X way
                    "tilt 30\npoints +X\nturn 95\ntolerance 2\nwithdraw 300\nroutes 1\n",
                    "tilt 30\npoints +X\nturn none\ntolerance 0\nwithdraw 300\nroutes 1\n",
                    "tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 0\nroutes 1\n",
                    "tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 2.5\nroutes 1\n",
                    "tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 2\n",
                    "tilt 3O\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",  // a letter
                    "tilt 1e1\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",
                    "points +X\ntilt 30\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\n",  // out of order
                    std::string("tilt 30\npoints +X\nturn none\ntolerance 2\nwithdraw 300\nroutes 1\0\0\n",
                                64)));  // zero bytes after a crash

TEST(PipetteValues, problemsAreNamed)
{
    struct Case {
        PipetteSettings pipette;
        // pipetteProblem returns no value for a valid pipette, else one sentence naming the first
        // problem it finds.
        const char* problem;  // nullptr: valid
    };
    const Case cases[] = {
        {kTilted, nullptr},
        {{{90.0, PipettePointing::PlusX, 90.0}, 0.1, 1, false}, nullptr},
        {{{90.5, PipettePointing::PlusX, std::nullopt}, 2.0, 200, false},
         "The angle to the horizontal must lie between 0 and 90 degrees."},
        {{{30.0, PipettePointing::PlusX, -91.0}, 2.0, 200, false},
         "The angle in the X\u2013Y plane must lie between \u221290 and 90 degrees."},
        {{{30.0, PipettePointing::PlusX, std::nullopt}, 0.05, 200, false},
         "The tolerance must lie between 0.1 and 1000 \u00b5m."},
        {{{30.0, PipettePointing::PlusX, std::nullopt}, 2.0, 25401, false},
         "The withdraw distance must lie between 1 and 25400 \u00b5m."},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = pipetteProblem(c.pipette);
        if (!c.problem)
            EXPECT_EQ(problem, std::nullopt);
        else
            EXPECT_EQ(problem.value_or("<none>"), QString::fromUtf8(c.problem));
    }
}
