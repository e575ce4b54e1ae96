// Units, command bytes and reply decoding, as tables of bytes taken from the controller's command set.
#include "HexBytes.h"
#include "geometry/Units.h"
#include "link/LinkClock.h"
#include "link/PortMap.h"
#include "link/Protocol.h"
#include "settings/LinkSettings.h"

#include <gtest/gtest.h>

namespace vorix {
namespace {

using test::hexBytes;

// The rows set 25 microsteps to one micrometre, rounded to the nearest. 12 is 0.48 and gives 0, 13
// is 0.52 and gives 1, and 37 and 38 give 1 and 2. Negatives mirror this, so -13 gives -1 instead
// of truncating to 0.
TEST(Units, microstepsRoundToNearestMicrometre)
{
    const struct {
        int32_t microsteps;
        int32_t um;
    } rows[] = {{0, 0},
                {12, 0},
                {13, 1},
                {25, 1},
                {37, 1},
                {38, 2},
                {-12, 0},
                {-13, -1},
                {-38, -2},
                {12700 * 25, 12700},
                {-12700 * 25, -12700}};
    for (const auto& row : rows)
        EXPECT_EQ(microstepsToUm(row.microsteps), row.um) << row.microsteps;
}

// Every whole micrometre out to twice kTravelLimitUm each way must convert to microsteps and back
// unchanged. ASSERT stops at the first failure so the test does not report thousands of them.
TEST(Units, everyWholeMicrometreSurvivesTheRoundTrip)
{
    for (int32_t um = -2 * kTravelLimitUm; um <= 2 * kTravelLimitUm; ++um)
        ASSERT_EQ(microstepsToUm(umToMicrosteps(um)), um);
}

// The speed stays in the low bits and the flag only adds 0x8000, so a zero speed with the flag set
// is exactly 0x8000.
TEST(Units, velocityWordCarriesResolutionInBit15)
{
    EXPECT_EQ(velocityWord(1000, false), 1000);
    EXPECT_EQ(velocityWord(1000, true), 0x8000 + 1000);
    EXPECT_EQ(velocityWord(0, true), 0x8000);
}

// Reading stops at the first character that cannot continue the number, so "12.7" gives 12 and "
// -50abc" gives -50. Text with no digits, a sign parted from its digits, or the long run of spaces
// before 5 gives 0. Values beyond 32 bits clamp to INT32_MAX or INT32_MIN instead of wrapping.
TEST(Units, typedNumbersReadAsTheirLeadingInteger)
{
    const struct {
        const char* text;
        int32_t value;
    } rows[] = {{"100", 100},
                {"  -50abc", -50},
                {"12.7", 12},
                {"", 0},
                {"+7", 7},
                {"abc", 0},
                {"- 5", 0},
                {"99999999999999", INT32_MAX},
                {"-99999999999999", INT32_MIN},
                {"               5", 0},
                {"\t 42", 42}};
    for (const auto& row : rows)
        EXPECT_EQ(leadingInteger(QString::fromUtf8(row.text)), row.value) << row.text;
}

// Unlike leadingInteger, the whole text must be one signed integer, with spaces allowed only
// around it. A lone sign, a decimal point, letters or an inner space give an empty result.
// Over-long text is not refused; the test expects it capped at 1 << 40.
TEST(Units, dialogEntriesMustBeWholeIntegers)
{
    EXPECT_EQ(wholeInteger(" 12 "), 12);
    EXPECT_EQ(wholeInteger("-12700"), -12700);
    EXPECT_EQ(wholeInteger("+3"), 3);
    EXPECT_EQ(wholeInteger("99999999999999999999"), int64_t{1} << 40);
    for (const char* refused : {"", " ", "-", "1.5", "12a", "a12", "1 2"})
        EXPECT_FALSE(wholeInteger(refused)) << refused;
}

// Each command is a leading byte, its arguments low byte first, and a closing 0D. For example,
// 1000 is E8 03 and 256 is 00 01, and bit 15 of a velocity word shows as 0x80 in its second byte.
// Move takes three signed 32-bit values, so -1 is FFFFFFFF and 12700 * 25 = 317500 is 3C D8 04 00.
TEST(Protocol, commandsAreByteExact)
{
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } rows[] = {
        {"velocity 1000", protocol::velocity(1000), "56 E8 03 0D"},
        {"velocity 256", protocol::velocity(256), "56 00 01 0D"},
        {"velocity 0 high", protocol::velocity(0x8000), "56 00 80 0D"},
        {"velocity 1000 high", protocol::velocity(1000 + 0x8000), "56 E8 83 0D"},
        {"halt velocity", protocol::velocity(1), "56 01 00 0D"},
        {"stored velocity 2000", protocol::velocity(2000), "56 D0 07 0D"},
        {"move to end of travel", protocol::move({-1, 0, 12700 * 25}), "6D FFFFFFFF 00000000 3CD80400 0D"},
        {"position request", protocol::positionRequest(), "63 0D"},
        {"continue", protocol::continueCommand(), "65 0D"},
        {"interrupt", protocol::interrupt(), "03 0D"},
        {"refresh", protocol::refreshDisplay(), "6E 0D"},
        {"reset", protocol::reset(), "72 0D"},
        {"set origin", protocol::setOrigin(), "6F 0D"},
        {"absolute", protocol::absoluteMode(), "61 0D"},
        {"relative", protocol::relativeMode(), "62 0D"},
        {"status", protocol::statusRequest(), "73 0D"},
        {"execute 3", protocol::executeProgram(3), "6B 03 00 0D"},
        {"upload 10", protocol::uploadRequest(10), "75 0A 00 0D"},
        {"download header slot 4, 3 steps", protocol::downloadHeader(4, 3), "64 04 00 03 00 0D"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.bytes.toHex(' '), hexBytes(row.expected).toHex(' ')) << row.what;
}

// A step goes out as the 16-bit velocity word and then three signed 32-bit values, 2 + 4 + 4 + 4 =
// 14 bytes, each low byte first. So 0x8000 + 200 is C8 80 and -500 is 0C FE FF FF.
TEST(Protocol, downloadStepIsFourWritesOfFourteenBytes)
{
    const auto writes = protocol::downloadStep({0x8000 + 200, 250, -500, 750});
    EXPECT_EQ(writes[0], hexBytes("C8 80"));
    EXPECT_EQ(writes[1], hexBytes("FA 00 00 00"));
    EXPECT_EQ(writes[2], hexBytes("0C FE FF FF"));
    EXPECT_EQ(writes[3], hexBytes("EE 02 00 00"));
}

// A reply is three signed 32-bit little-endian values and one closing byte, 13 bytes in all, and
// each value divides by 25 to give the micrometre row, e.g. 317500 becomes 12700. The third row
// ends in 00 instead of 0D and still decodes.
TEST(Protocol, positionRepliesDecodeAsSignedLittleEndian)
{
    const struct {
        const char* reply;
        StagePosition microsteps;
        UmPosition um;
    } rows[] = {
        {"19000000 E7FFFFFF 00000000 0D", {25, -25, 0}, {1, -1, 0}},
        {"00010000 00000000 00000000 0D", {256, 0, 0}, {10, 0, 0}},
        {"3CD80400 C427FBFF 00000000 00", {317500, -317500, 0}, {12700, -12700, 0}},
    };
    for (const auto& row : rows) {
        const auto decoded = protocol::decodePosition(hexBytes(row.reply));
        ASSERT_TRUE(decoded) << row.reply;
        EXPECT_EQ(*decoded, row.microsteps) << row.reply;
        EXPECT_EQ(positionToUm(*decoded), row.um) << row.reply;
    }
    EXPECT_FALSE(protocol::decodePosition(hexBytes("19000000 E7FFFF")));
}

// An upload record is four 32-bit little-endian fields, and the first holds the 16-bit velocity
// word sign-extended. E8 83 has bit 15 set, so the upper bytes fill with FF and the value reads
// negative, while masking with 0x7FFF recovers the speed 1000.
TEST(Protocol, uploadRecordVelocityComesSignExtended)
{
    const auto step = protocol::decodeUploadRecord(hexBytes("E883FFFF 00000000 00000000 19000000"));
    ASSERT_TRUE(step);
    EXPECT_LT(step->velocityWord, 0);
    EXPECT_EQ(step->velocityWord & 0x7FFF, 1000);
    EXPECT_EQ(step->Z, 25);
    EXPECT_EQ(protocol::decodeInt16(hexBytes("0001")), 256);
    EXPECT_EQ(protocol::decodeInt16(hexBytes("FFFF")), -1);
}

TEST(Protocol, statusRecordSplitsIntoNineteenValues)
{
    // The single bytes (values 1 to 4, 10 and 11) are unsigned: 0x80 and above stay positive; the
    // 16-bit values are signed.
    const struct {
        const char* record;
        std::array<int, 19> values;
    } cases[] = {
        {"01020304 FFFF 0200 0300 0400 0500 0607 F6FF 0800 0900 0A00 0B00 0C00 0D00 0E00",
         {1, 2, 3, 4, -1, 2, 3, 4, 5, 6, 7, -10, 8, 9, 10, 11, 12, 13, 14}},
        {"80FF7F81 0080 FF7F 0000 0000 0000 90FE 0100 0000 0000 0000 0000 0000 0000 0000",
         {128, 255, 127, 129, -32768, 32767, 0, 0, 0, 144, 254, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const QByteArray record = hexBytes(c.record);
        // A status record is 6 single bytes and 13 signed 16-bit values, 6 + 26 = 32 bytes.
        // Checking the size first keeps a slip in the hex text from passing as a wrong decode.
        ASSERT_EQ(record.size(), 32);
        EXPECT_EQ(protocol::decodeStatusRecord(record), c.values);
    }
}

// The default settings select the radios 1023 and 1029, and 1029 = 1027 + 2 maps back to "9600",
// matching the default mode string. The loop checks that both four-long runs of identifiers map
// both ways.
TEST(LinkSettings, defaultsAndRadioMappings)
{
    const LinkSettings fresh;
    EXPECT_EQ(fresh.m_strPort, "COM1");
    EXPECT_EQ(fresh.m_strSettings, "9600,N,8,1");
    EXPECT_EQ(fresh.m_nPortRadio, 1023);
    EXPECT_EQ(fresh.m_nBaudRadio, 1029);
    EXPECT_FALSE(fresh.m_bRecoveryOpen);
    const char* ports[] = {"COM1", "COM2", "COM3", "COM4"};
    const char* bauds[] = {"2400", "4800", "9600", "19200"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(portNameForRadio(1023 + i), ports[i]);
        EXPECT_EQ(radioForPortName(ports[i]), 1023 + i);
        EXPECT_EQ(baudTextForRadio(1027 + i), bauds[i]);
        EXPECT_EQ(modeStringForBaud(bauds[i]), QString(bauds[i]) + ",N,8,1");
    }
    // Port lookups are case-sensitive and limited to the four names. Anything else maps to 0, and
    // 0 maps back to an empty name.
    EXPECT_EQ(radioForPortName("com1"), 0);
    EXPECT_EQ(radioForPortName("COM5"), 0);
    EXPECT_TRUE(portNameForRadio(0).isEmpty());
}

// Parity is accepted in either case, and 7 or 8 data bits with 1 or 2 stop bits pass, as does a
// bare rate. Nine data bits, three stop bits, an unknown parity letter, a non-numeric or zero
// rate, and empty text are refused.
TEST(LinkSettings, modeStringsThePortCanTakeAndCannot)
{
    const struct {
        const char* text;
        bool ok;
        int baud;
    } rows[] = {{"9600,N,8,1", true, 9600},
                {"19200,n,8,1", true, 19200},
                {"2400,E,7,2", true, 2400},
                {"4800", true, 4800},
                {"fast,N,8,1", false, 0},
                {"9600,X,8,1", false, 0},
                {"9600,N,9,1", false, 0},
                {"", false, 0},
                {"9600,N,8,3", false, 0},
                // The classic two-digit short forms stand for the rates they abbreviate; other
                // numbers are the rate as written.
                {"96,N,8,1", true, 9600},
                {"11,N,8,1", true, 110},
                {"15,N,8,1", true, 150},
                {"30,N,8,1", true, 300},
                {"60,N,8,1", true, 600},
                {"12,N,8,1", true, 1200},
                {"24,N,8,1", true, 2400},
                {"48,N,8,1", true, 4800},
                {"19,N,8,1", true, 19200},
                {"110,N,8,1", true, 110},
                {"20,N,8,1", true, 20},
                {"0,N,8,1", false, 0}};
    for (const auto& row : rows) {
        LineMode mode;
        EXPECT_EQ(LineMode::parse(row.text, &mode), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(mode.baud, row.baud) << row.text;
        }
    }
}

// Without mappings each COMn leads to /dev/ttyS(n-1). A mapping is written NAME=device; text
// without '=', with an empty name, or naming something other than a COM port is refused.
TEST(PortMap, namesLeadToDevicesAndCanBeRemapped)
{
    PortMap map;
    EXPECT_EQ(map.deviceFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(map.deviceFor("COM4"), "/dev/ttyS3");
    EXPECT_TRUE(map.addMapping("COM2=/dev/ttyUSB0"));
    EXPECT_EQ(map.deviceFor("COM2"), "/dev/ttyUSB0");
    EXPECT_FALSE(map.addMapping("COM2"));
    EXPECT_FALSE(map.addMapping("=/dev/ttyUSB0"));
    EXPECT_FALSE(map.addMapping("LPT1=/dev/lp0"));
}

// mapUnassignedTo also replaces the built-in default devices. Only COM3, which was mapped through
// addMapping, keeps its own device.
TEST(PortMap, theSimulatorTakesEveryNameTheCommandLineLeftFree)
{
    PortMap map;
    ASSERT_TRUE(map.addMapping("COM3=/dev/ttyUSB1"));
    map.mapUnassignedTo("/dev/pts/7");
    EXPECT_EQ(map.deviceFor("COM1"), "/dev/pts/7");
    EXPECT_EQ(map.deviceFor("COM2"), "/dev/pts/7");
    EXPECT_EQ(map.deviceFor("COM3"), "/dev/ttyUSB1");
    EXPECT_EQ(map.deviceFor("COM4"), "/dev/pts/7");
}

// Start and now are ticks on a clock that wraps at 60, so elapsed time counts across the wrap. 57
// to 3 is 6 ticks and still waiting, while 57 to 4 and 59 to 6 are 7 ticks and time out. Equal
// values count as no time passed, not a full minute.
TEST(LinkClock, replyTimesOutOnTheSeventhTickAcrossMinuteBoundaries)
{
    const struct {
        int start;
        int now;
        bool timedOut;
    } rows[] = {{0, 6, false},   {0, 7, true},  {57, 3, false}, {57, 4, true},
                {10, 15, false}, {59, 6, true}, {30, 30, false}};
    for (const auto& row : rows)
        EXPECT_EQ(replyTimedOut(row.start, row.now), row.timedOut) << row.start << " -> " << row.now;
}

}  // namespace
}  // namespace vorix
