// The settings file "Vorix.ini" in the current directory: the serial port, the five preset positions,
// the velocity, the resolution, the step size and the serial line settings.
//
// The file is one line of 20 fields separated by single spaces, with no line end after the last:
//   port  HomeX HomeY HomeZ  P1X P1Y P1Z  P2X P2Y P2Z  P3X P3Y P3Z  PrevX PrevY PrevZ
//   velocity  resolution  stepSize  lineSettings
// for example
//   COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1
//
// Reading. Each field first skips white space of any kind (spaces, tabs, line ends: the line structure
// does not matter). A word runs up to the next white space; a number runs up to the first character
// that cannot continue it, and whatever follows is where the next field starts ("12abc" gives 12, and
// the next field starts at "abc"). Integers are an optional sign and decimal digits; the step size is
// a decimal number with an optional fraction and exponent ("250", "2.5e2").
//   - The port must be exactly "COM1".."COM4" (case matters). Anything else, an empty file included,
//     makes the whole file invalid: SettingsLoad::InvalidPort, and every value takes its default.
//   - A file that ends early, or a number field that holds no number at all ("abc", "-", "x12"): that
//     field and every field after it take their defaults. Once a field cannot be read there is no
//     telling where the following ones start, so nothing after it is trusted.
//   - A number that is well formed but does not fit its field takes that field's default alone, and
//     reading goes on after it: a velocity outside 0..32767 gives 1000 (the file never sets bit 15 of
//     the velocity word, which would switch the controller to high resolution behind the resolution
//     field's back), a position or resolution outside the signed 32-bit range gives 0 or 1019, and a
//     step size whose whole part is outside the signed 32-bit range (the step-size box shows it as a
//     whole number) gives 250.
//   - The line settings word (field 20) is taken as it is, without checking, up to 15 characters; a
//     longer word is not a settings text anything could have written, so it gives "9600,N,8,1".
//   - The resolution is taken as read (not checked against 1019/1021); so is the step size, whatever
//     its sign.
//   - Anything after field 20 is ignored.
//
// Writing replaces the file as a whole: the new text goes to a temporary file beside it, which then
// takes the old file's place (with the old file's permissions), so a crash or a full disk during the
// write leaves the old file intact. Where no file can be made beside it (a directory the user may not
// write, holding a file they may), the file is written in place instead.
#pragma once

#include "geometry/Units.h"

#include <QString>
#include <array>
#include <cstdint>

namespace vorix {

inline const char* const kSettingsFileName = "Vorix.ini";

// Index of each preset in StageSettings::presets.
enum PresetIndex : int { kPresetHome = 0, kPreset1 = 1, kPreset2 = 2, kPreset3 = 3, kPresetPrevious = 4 };
constexpr int kPresetCount = 5;

// A default-constructed StageSettings holds the defaults.
struct StageSettings {
    QString port = QStringLiteral("COM1");
    std::array<UmPosition, kPresetCount> presets{};  // Home, Position 1..3, Previous
    uint16_t velocity = 1000;                        // um/s
    int resolution = kResolutionLow;                 // 1019 low, 1021 high
    float stepSize = 250.0f;                         // um
    QString lineSettings = QStringLiteral("9600,N,8,1");
    friend bool operator==(const StageSettings&, const StageSettings&) = default;
};

enum class SettingsLoad {
    Loaded,      // the file was read; fields it lacked or could not give hold their defaults
    Missing,     // no file, or it cannot be opened: all defaults
    InvalidPort  // the first field is not COM1..COM4: all defaults
};

struct SettingsLoadResult {
    SettingsLoad status = SettingsLoad::Missing;
    StageSettings values;
};

// QDir::currentPath() + "/Vorix.ini", formed anew at each call.
QString settingsFilePath();

SettingsLoadResult loadSettingsFile(const QString& path);
// Reads the text of a settings file (the rules above); never Missing.
SettingsLoadResult parseSettings(const QByteArray& text);

// The 20 fields, separated by single spaces, without a line end.
QString formatSettings(const StageSettings& settings);
// Replaces the file with the formatted settings; false when it cannot be written, and then the file
// that was there is left as it was.
bool saveSettingsFile(const QString& path, const StageSettings& settings);

// The baud rate at the head of a line settings text: "19200" for "19200,N,8,1", and "9600" for the
// legacy short form "96,N,8,1" (baudOfModeField). Empty unless it is one of the communications dialog's
// choices 2400, 4800, 9600 or 19200.
QString baudFromLineSettings(const QString& lineSettings);

}  // namespace vorix
