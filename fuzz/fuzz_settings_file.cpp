// The settings file "Vorix.ini" as anyone may have left it in the working directory: whatever its
// text, reading it gives settings within their fields' ranges, and what the program would save from
// them reads back as the same settings.
#include "FuzzCheck.h"
#include "settings/SettingsFile.h"

#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using vorix::SettingsLoad;
using vorix::StageSettings;

void requireWithinRanges(const StageSettings& values)
{
    static const QStringList ports = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                                      QStringLiteral("COM4")};
    FUZZ_REQUIRE(ports.contains(values.port));
    // Bit 15 would be the resolution, which has its own field.
    FUZZ_REQUIRE(values.velocity <= 0x7FFF);
    FUZZ_REQUIRE(std::isfinite(values.stepSize));
    FUZZ_REQUIRE(values.stepSize >= -2147483648.0f && values.stepSize < 2147483648.0f);
    // A word: not empty, no blanks, short enough for the communications dialog's field.
    FUZZ_REQUIRE(!values.lineSettings.isEmpty() && values.lineSettings.size() <= 15);
    FUZZ_REQUIRE(!values.lineSettings.contains(QLatin1Char(' ')));
    static const QStringList bauds = {QString(), QStringLiteral("2400"), QStringLiteral("4800"),
                                      QStringLiteral("9600"), QStringLiteral("19200")};
    FUZZ_REQUIRE(bauds.contains(vorix::baudFromLineSettings(values.lineSettings)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const vorix::SettingsLoadResult read = vorix::parseSettings(text);
    FUZZ_REQUIRE(read.status != SettingsLoad::Missing);
    if (read.status == SettingsLoad::InvalidPort) {
        FUZZ_REQUIRE(read.values == StageSettings{});
        return 0;
    }
    requireWithinRanges(read.values);

    // Saved, the settings are one line of 20 fields; read again they are the same settings, but for
    // the step size, which is written to 6 significant digits; saved again, the text does not change.
    const QByteArray saved = vorix::formatSettings(read.values).toLatin1();
    FUZZ_REQUIRE(saved.count(' ') == 19 && !saved.contains('\n'));
    const vorix::SettingsLoadResult again = vorix::parseSettings(saved);
    FUZZ_REQUIRE(again.status == SettingsLoad::Loaded);
    StageSettings expected = read.values;
    expected.stepSize = again.values.stepSize;
    FUZZ_REQUIRE(again.values == expected);
    FUZZ_REQUIRE(vorix::formatSettings(again.values).toLatin1() == saved);
    return 0;
}
