// The settings file Vorix.ini: reading every shape of file a user may have, writing it back, and
// writing without ever losing the file that was there.
#include "TestFiles.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

namespace vorix {

using test::readFile;
using test::writeFile;

// gtest finds this PrintTo by argument-dependent lookup, so a failed EXPECT_EQ on two
// StageSettings shows each one as the line formatSettings would write.
void PrintTo(const StageSettings& s, std::ostream* os)
{
    *os << formatSettings(s).toStdString();
}

namespace {

// The twenty fields of a file in order: the port, then the Home, 1, 2, 3 and Previous presets as X
// Y Z each (fifteen numbers), then velocity, resolution word, step size and line settings word.
// Apart from preset 1 at fields 5 to 7, every value here is the default, as
// writesTwentyFieldsOnOneLine checks.
const char* const kExample = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

// ---- Reading ----

struct ReadCase {
    // Becomes the test name suffix through the lambda at INSTANTIATE_TEST_SUITE_P, so it must be
    // unique in the table and hold only letters, digits and underscores.
    const char* name;
    // The raw bytes handed to parseSettings; nothing touches the disk.
    QByteArray text;
    SettingsLoad status;
    // An empty function, as in the {} rows, means the defaults themselves are expected.
    std::function<void(StageSettings&)> expect;  // applied to the defaults
};

// Prints only the case name, so a failed row is identified without dumping its file text.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Positions 1..9 ascending over the first three presets, the rest given.
const QByteArray kNinePositions = "1 2 3 4 5 6 7 8 9";

// Fills the three presets that kNinePositions covers, for rows whose fields 2 to 10 are that
// string.
void ninePositions(StageSettings& s)
{
    s.presets[kPresetHome] = {1, 2, 3};
    s.presets[kPreset1] = {4, 5, 6};
    s.presets[kPreset2] = {7, 8, 9};
}

// Each row's expect starts from a default StageSettings, so it lists only the fields the file
// changes; a value equal to the default, such as resolution 1019 or step size 250, needs no line.
const ReadCase kReadCases[] = {
    {"exampleLine", kExample, SettingsLoad::Loaded,
     [](StageSettings& s) {
         s.presets[kPreset1] = {100, 200, -300};
     }},
    {"fieldsOverSeveralLinesWithTabs",
     "COM1\r\n0\t0 0\n100\t\t200\n-300 0 0 0\r\n0 0 0 0 0 0\n\t1000\n1019\n250\n9600,N,8,1\r\n",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // Line feeds, carriage returns, tabs and runs of spaces all separate fields alike, so
         // this text gives the same values as kExample.
         s.presets[kPreset1] = {100, 200, -300};
     }},
    {"everyFieldDifferent",
     "COM4 1 2 3 4 5 6 7 8 9 -10 -11 -12 2147483647 -2147483648 0 32767 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         s.port = "COM4";
         ninePositions(s);
         s.presets[kPreset3] = {-10, -11, -12};
         // Written as -2147483647 - 1 because the literal 2147483648 does not fit int, so
         // -2147483648 would negate a wider type.
         s.presets[kPresetPrevious] = {2147483647, -2147483647 - 1, 0};
         s.velocity = 32767;
         // The word 1021 in the file reads as kResolutionHigh.
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"com2", "COM2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) { s.port = "COM2"; }},
    {"resolutionAndLineSettingsTakenUnchecked", "COM3 " + kNinePositions + " 0 0 0 0 0 0 500 7 -20 fast,Q,9",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // Resolution 7, a negative step size and an unknown line settings word are all kept as
         // read: none of the three is checked against a list of allowed values.
         s.port = "COM3";
         ninePositions(s);
         s.velocity = 500;
         s.resolution = 7;
         s.stepSize = -20;
         s.lineSettings = "fast,Q,9";
     }},
    {"stepSizeWithFractionAndExponent", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 2.5e2 4800,N,8,1",
     SettingsLoad::Loaded, [](StageSettings& s) { s.lineSettings = "4800,N,8,1"; }},
    {"textAfterTheLastFieldIgnored", QByteArray(kExample) + " COM2 99 99\n", SettingsLoad::Loaded,
     [](StageSettings& s) {
         // Reading stops after the twentieth field, so the trailing "COM2 99 99" starts no second
         // record.
         s.presets[kPreset1] = {100, 200, -300};
     }},

    // The port decides whether anything of the file is used.
    {"portCom5", "COM5 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1", SettingsLoad::InvalidPort, {}},
    {"portCom12",
     "COM12 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1",
     SettingsLoad::InvalidPort,
     {}},
    {"portLowerCase",
     "com1 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1",
     SettingsLoad::InvalidPort,
     {}},
    {"portWithTail", "COM1x 1 2 3", SettingsLoad::InvalidPort, {}},
    {"portWordLongerThan15", "COM1COM1COM1COM1COM1 1 2 3", SettingsLoad::InvalidPort, {}},
    {"portMissingNumbersFirst", "1 2 3 COM1", SettingsLoad::InvalidPort, {}},
    {"emptyFile", "", SettingsLoad::InvalidPort, {}},
    {"onlyWhiteSpace", " \r\n\t ", SettingsLoad::InvalidPort, {}},

    // A file that ends early: what is there is used, the rest is default.
    {"onlyThePort", "COM2", SettingsLoad::Loaded, [](StageSettings& s) { s.port = "COM2"; }},
    {"endsInsideAPreset", "COM1 1 2 3 4", SettingsLoad::Loaded,
     [](StageSettings& s) {
         s.presets[kPresetHome] = {1, 2, 3};
         // The file ends after preset 1's X, so its Y and Z keep their defaults.
         s.presets[kPreset1].X = 4;
     }},
    {"endsBeforeLineSettings", "COM1 " + kNinePositions + " 0 0 0 0 0 0 500 1021 37", SettingsLoad::Loaded,
     [](StageSettings& s) {
         // No line settings word follows the step size, so lineSettings stays the default
         // 9600,N,8,1.
         ninePositions(s);
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
     }},

    // A field without a number: it and everything after it are default, however good the rest looks.
    {"wordWhereANumberBelongs", "COM1 1 2 x 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // Home's Z meets "x" and stays 0; from there on every field is default, even the valid
         // numbers 4 to 9 and the line settings.
         s.presets[kPresetHome] = {1, 2, 0};
     }},
    {"signWithoutDigits", "COM1 " + kNinePositions + " 0 0 0 0 0 0 - 1021 37 19200,N,8,1",
     SettingsLoad::Loaded, ninePositions},
    {"unreadableStepSize", "COM1 " + kNinePositions + " 0 0 0 0 0 0 500 1021 .e5 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // ".e5" has no digit, so the step size stays 250 and the line settings after it stay
         // default too.
         ninePositions(s);
         s.velocity = 500;
         s.resolution = kResolutionHigh;
     }},
    // A number ends at the first character that cannot continue it; the rest starts the next field.
    {"numberRunsIntoText", "COM1 1 2 3abc 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // "3abc" gives Z = 3; "abc" is then preset 1's X, which is not a number, so everything
         // from there on is default.
         s.presets[kPresetHome] = {1, 2, 3};
     }},
    {"numbersRunTogether", "COM1 1 2 3 4-5+6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) {
         ninePositions(s);
         // "4-5+6" splits at each sign into 4, -5 and +6, which fill preset 1; the fields after it
         // line up as usual.
         s.presets[kPreset1] = {4, -5, 6};
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"stepSizeRunsIntoLineSettings", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250.5x,N",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // "250.5x,N" gives 250.5 for the step size and leaves "x,N" as the line settings word.
         s.stepSize = 250.5f;
         s.lineSettings = "x,N";
     }},

    // A number out of its field's range: that field alone is default, reading goes on.
    // Bit 15 of the velocity word is the resolution's: a stored velocity never sets it.
    {"velocity32768WouldSetTheResolutionBit",
     "COM1 " + kNinePositions + " 0 0 0 0 0 0 32768 1019 37 19200,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 32768 is bit 15 alone: the velocity stays the default 1000 while the resolution 1019
         // (the default as well), step 37 and line settings are still read.
         ninePositions(s);
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"velocity65535WouldSetTheResolutionBit",
     "COM1 " + kNinePositions + " 0 0 0 0 0 0 65535 1019 37 19200,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) {
         ninePositions(s);
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"velocityAbove65535", "COM1 " + kNinePositions + " 0 0 0 0 0 0 65536 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 65536 does not fit 16 bits: the velocity is default, and the resolution word 1021 after
         // it is still read.
         ninePositions(s);
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"velocityNegative", "COM1 " + kNinePositions + " 0 0 0 0 0 0 -1 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // A negative velocity is refused the same way, and reading goes on.
         ninePositions(s);
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"velocityHuge", "COM1 " + kNinePositions + " 0 0 0 0 0 0 99999999999999999999999 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // A number far beyond any integer type is dropped as one field, without stopping the
         // read.
         ninePositions(s);
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"positionBeyond32Bits", "COM1 2147483648 -2147483649 3 4 5 6 7 8 9 0 0 0 0 0 0 500 1021 37 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 2147483648 and -2147483649 are each one past the ends of a 32-bit int, so Home's X and
         // Y stay 0 while its Z of 3 is read.
         ninePositions(s);
         s.presets[kPresetHome] = {0, 0, 3};
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.stepSize = 37;
         s.lineSettings = "19200,N,8,1";
     }},
    {"stepSizeBeyondFloat", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1021 1e39 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 1e39 is beyond the largest float (about 3.4e38), so the step size stays 250.
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.lineSettings = "19200,N,8,1";
     }},
    // The step-size box shows the step as a whole number: its whole part must be a 32-bit integer.
    {"stepSize1e20", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1021 1e20 19200,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 1e20 fits a float, but its whole part does not fit 32 bits, so it is refused.
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.lineSettings = "19200,N,8,1";
     }},
    {"stepSize2pow31", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1021 2147483648 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         // 2147483648 is one past the largest 32-bit int.
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.lineSettings = "19200,N,8,1";
     }},
    {"stepSizeFarBelow", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1021 -3e9 19200,N,8,1", SettingsLoad::Loaded,
     [](StageSettings& s) {
         // -3e9 is below the smallest 32-bit int.
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         s.lineSettings = "19200,N,8,1";
     }},
    {"stepSizeAtTheIntegerEnds", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1021 -2147483648 19200,N,8,1",
     SettingsLoad::Loaded,
     [](StageSettings& s) {
         s.velocity = 500;
         s.resolution = kResolutionHigh;
         // -2147483648 is exactly the smallest 32-bit int and, being minus 2 to the 31st, a float
         // holds it exactly, so it is accepted.
         s.stepSize = -2147483648.0f;
         s.lineSettings = "19200,N,8,1";
     }},

    // The line settings word: up to 15 characters it is kept as it is, beyond that it is default.
    {"lineSettings15Characters", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 115200,N,8,1.50",
     SettingsLoad::Loaded, [](StageSettings& s) { s.lineSettings = "115200,N,8,1.50"; }},
    {"lineSettings16Characters", "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 1019 250 115200,N,8,1.500",
     SettingsLoad::Loaded, [](StageSettings& s) { s.velocity = 500; }},
};

// Runs givesTheValuesOfTheFile once for each row of kReadCases.
class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, givesTheValuesOfTheFile)
{
    const ReadCase& c = GetParam();
    StageSettings expected;
    // Rows with an empty expect want the defaults unchanged.
    if (c.expect)
        c.expect(expected);
    const SettingsLoadResult result = parseSettings(c.text);
    EXPECT_EQ(result.status, c.status);
    // On a mismatch both sides print through the StageSettings PrintTo above.
    EXPECT_EQ(result.values, expected);
}

// The lambda gives test names such as Files/SettingsRead.givesTheValuesOfTheFile/portCom5.
INSTANTIATE_TEST_SUITE_P(Files, SettingsRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own QTemporaryDir, which Qt removes with its contents when the fixture is
// destroyed.
class SettingsFileOnDisk : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before it touches any path if the directory could not be
    // made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name = QStringLiteral("Vorix.ini")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(SettingsFileOnDisk, fileIsReadFromDisk)
{
    // Preset 1 is fields 5 to 7, so it reads as {1, 2, 3}; velocity 2000 and resolution 1021 are
    // read too but not checked here.
    writeFile(path(), "COM2 0 0 0 1 2 3 0 0 0 0 0 0 0 0 0 2000 1021 37 19200,N,8,1");
    const SettingsLoadResult result = loadSettingsFile(path());
    EXPECT_EQ(result.status, SettingsLoad::Loaded);
    EXPECT_EQ(result.values.port, "COM2");
    EXPECT_EQ(result.values.presets[kPreset1], (UmPosition{1, 2, 3}));
    EXPECT_EQ(result.values.stepSize, 37.0f);
    EXPECT_EQ(result.values.lineSettings, "19200,N,8,1");
}

TEST_F(SettingsFileOnDisk, noFileOrNoReadableFileIsMissing)
{
    // Two kinds of missing: a name that does not exist, and the temp directory itself, which
    // exists but cannot be read as a file; both give Missing with defaults.
    for (const QString& missing : {path("absent.ini"), dir.path()}) {
        SCOPED_TRACE(missing.toStdString());
        const SettingsLoadResult result = loadSettingsFile(missing);
        EXPECT_EQ(result.status, SettingsLoad::Missing);
        EXPECT_EQ(result.values, StageSettings{});
    }
}

TEST_F(SettingsFileOnDisk, pathFollowsTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is restored before any check and
    // later tests do not run inside a directory that is removed with this fixture.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString inTemp = settingsFilePath();
    ASSERT_TRUE(QDir::setCurrent(before));
    // The current directory comes back with links resolved, so the temp path is compared in its
    // canonical form.
    EXPECT_EQ(inTemp, QDir(dir.path()).canonicalPath() + "/Vorix.ini");
    // settingsFilePath follows the current directory at each call, so after the restore it names
    // the file in the old directory.
    EXPECT_EQ(settingsFilePath(), before + "/Vorix.ini");
}

// ---- Writing ----

StageSettings unusualSettings()
{
    // Values at the edges of what a file holds: both ends of a 32-bit position, negative
    // coordinates, velocity 32767 (the largest without bit 15) and the high resolution.
    StageSettings s;
    s.port = "COM4";
    s.presets = {{{1, -2, 3}, {-12700, 12700, 0}, {2147483647, -2147483647 - 1, 5}, {0, 0, -1}, {7, 8, 9}}};
    s.velocity = 32767;
    s.resolution = kResolutionHigh;
    s.stepSize = 37;
    s.lineSettings = "19200,N,8,1";
    return s;
}

TEST(SettingsFormat, writesTwentyFieldsOnOneLine)
{
    StageSettings example;
    example.presets[kPreset1] = {100, 200, -300};
    // Default settings plus preset 1 {100, 200, -300} format to exactly kExample, with single
    // spaces and no line end.
    EXPECT_EQ(formatSettings(example), kExample);
    EXPECT_EQ(formatSettings(unusualSettings()),
              "COM4 1 -2 3 -12700 12700 0 2147483647 -2147483648 5 0 0 -1 7 8 9 32767 1021 37 19200,N,8,1");
}

TEST(SettingsFormat, stepSizeInGeneralFormWithSixDigits)
{
    // Step sizes are expected as printf's %g gives them: at most six significant digits, no
    // trailing zeros, and exponent form once seven digits would be needed, e.g. 1234567 becomes
    // 1.23457e+06.
    const struct {
        float step;
        const char* text;
    } cases[] = {{250, "250"},
                 {37, "37"},
                 {1, "1"},
                 {0, "0"},
                 {-20, "-20"},
                 {123456, "123456"},
                 {1234567, "1.23457e+06"},
                 {12.5f, "12.5"}};
    for (const auto& c : cases) {
        StageSettings s;
        s.stepSize = c.step;
        // Field 18, counting from 0, is the step size: port 0, presets 1 to 15, velocity 16,
        // resolution 17.
        EXPECT_EQ(formatSettings(s).section(' ', 18, 18), c.text) << c.step;
    }
}

TEST_F(SettingsFileOnDisk, saveThenLoadGivesTheSameSettings)
{
    // A longer file was there: nothing of it may remain after the new, shorter text.
    writeFile(path(), QByteArray(300, '9'));
    const StageSettings saved = unusualSettings();
    ASSERT_TRUE(saveSettingsFile(path(), saved));
    // The file holds exactly the formatted bytes, so the 300 nines were all removed rather than
    // partly overwritten.
    EXPECT_EQ(readFile(path()), formatSettings(saved).toLatin1());
    const SettingsLoadResult loaded = loadSettingsFile(path());
    EXPECT_EQ(loaded.status, SettingsLoad::Loaded);
    // Loading gives back every field that was saved, including both 32-bit ends and velocity
    // 32767.
    EXPECT_EQ(loaded.values, saved);
}

TEST_F(SettingsFileOnDisk, unwritablePlaceIsReported)
{
    // A plain file stands where the directory should be, so no file can be created under it.
    writeFile(path("plain"), "not a directory");
    EXPECT_FALSE(saveSettingsFile(path("plain") + "/Vorix.ini", unusualSettings()));
    // The failed save leaves the blocking file as it was.
    EXPECT_EQ(readFile(path("plain")), "not a directory");
}

// Runs `save` in a child process that may not write the test's directory. Root may write any
// directory, so as root the child first becomes the unprivileged user "nobody". The child's verdict:
// 0 saved, 1 not saved, 3 could not drop its privileges.
int saveUnprivileged(const std::function<bool()>& save)
{
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user: once the process is no longer root, setgid would
        // be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // _exit ends the forked copy of the test process without running its exit handlers or
        // static destructors.
        _exit(save() ? 0 : 1);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child that did not exit normally, and cannot be
    // mistaken for the verdicts 0, 1 and 3.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // Keeps the permission bits together with the set-id and sticky bits; gives 0 if stat fails.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(SettingsFileOnDisk, directoryTheUserMayNotWriteIsWrittenInPlace)
{
    const struct {
        const char* name;
        mode_t fileMode;
        bool saved;
    } cases[] = {{"writable file", 0666, true}, {"read-only file", 0444, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), kExample);
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), c.fileMode), 0);
        // With the directory at 0555 the child can create no file beside Vorix.ini, so a save can
        // only rewrite the existing file, and the read-only case must fail.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        const int verdict = saveUnprivileged([this] { return saveSettingsFile(path(), unusualSettings()); });
        // Restored before any check, so the directory is writable again and can be removed at the
        // end even if a check fails.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        // The skip comes after the restore so the directory is not left read-only.
        if (verdict == 3)
            GTEST_SKIP() << "cannot run as an unprivileged user";
        EXPECT_EQ(verdict, c.saved ? 0 : 1);
        // A refused save leaves the old text untouched.
        EXPECT_EQ(readFile(path()),
                  c.saved ? formatSettings(unusualSettings()).toLatin1() : QByteArray(kExample));
        EXPECT_EQ(modeOf(path()), c.fileMode);
        // Hidden is included so a leftover whose name starts with a dot is caught too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Vorix.ini"});
        // Makes the file writable again so the next case's writeFile can replace it.
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    }
}

TEST_F(SettingsFileOnDisk, replacedFileKeepsItsPermissions)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        writeFile(path(), kExample);
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), mode), 0);
        ASSERT_TRUE(saveSettingsFile(path(), unusualSettings()));
        EXPECT_EQ(readFile(path()), formatSettings(unusualSettings()).toLatin1());
        // The replaced file keeps the mode the old one had rather than the mode a newly created
        // file would get.
        EXPECT_EQ(modeOf(path()), mode);
    }
}

// Files may grow only to a few bytes: the write of the new text fails part way, as on a full disk.
// This holds for root as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old soft and hard limits are kept for the destructor to put back.
        getrlimit(RLIMIT_FSIZE, &previous_);
        // By default SIGXFSZ ends a process that writes past the limit; with it ignored the write
        // fails with EFBIG instead, which the save can report.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit is kept, since a process without
        // privilege could not raise it again.
        const rlimit limited{bytes, previous_.rlim_max};
        // If setrlimit fails, active_ stays false and the test asserts on it rather than passing
        // without a limit.
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // Runs when the test's inner scope closes, so readFile and the checks after it are not
        // limited.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
    bool active_ = false;
};

TEST_F(SettingsFileOnDisk, writeFailingPartWayKeepsTheOldFile)
{
    writeFile(path(), kExample);
    bool saved = true;
    {
        // 16 bytes is well under the length of the new text, so its write fails part way.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        saved = saveSettingsFile(path(), unusualSettings());
    }
    EXPECT_FALSE(saved);
    // The old file must still be there, whole.
    EXPECT_EQ(readFile(path()), kExample);
    // No temporary file from the failed save may be left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Vorix.ini"});
}

// ---- The baud choice from the line settings ----

TEST(BaudFromLineSettings, onlyTheDialogsChoices)
{
    // Each line settings word with the baud expected for it; an empty baud means none of the
    // dialog's choices.
    const struct {
        const char* lineSettings;
        const char* baud;
    } cases[] = {{"2400,N,8,1", "2400"},
                 {"4800,N,8,1", "4800"},
                 {"9600,N,8,1", "9600"},
                 {"19200,N,8,1", "19200"},
                 {"19200,E,7,2", "19200"},
                 {"9600", "9600"},
                 {"1200,N,8,1", ""},
                 {"115200,N,8,1", ""},
                 {"96000,N,8,1", ""},
                 {"960,N,8,1", ""},
                 {"fast,N,8,1", ""},
                 {"", ""},
                 // The legacy short forms name the rate they stand for.
                 {"96,N,8,1", "9600"},
                 {"24,N,8,1", "2400"},
                 {"19,N,8,1", "19200"},
                 {"12,N,8,1", ""}};
    // The rate comes from the text before the first comma; only 2400, 4800, 9600 and 19200 count,
    // while 96, 24 and 19 stand for 9600, 2400 and 19200.
    for (const auto& c : cases)
        EXPECT_EQ(baudFromLineSettings(c.lineSettings), QString(c.baud)) << c.lineSettings;
}

}  // namespace
}  // namespace vorix
