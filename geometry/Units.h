// Units of the stage: the controller counts microsteps of 0.04 um, the user sees whole micrometres.
#pragma once

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

namespace vorix {

// Three signed 32-bit axis values in one unit. The controller counts microsteps (StagePosition, as
// they go on the wire); the user sees whole micrometres (UmPosition). They are different types, so one
// cannot be passed for the other: positionToUm and positionToMicrosteps say where the unit changes.
template <class Unit>
struct AxisValues {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    friend bool operator==(const AxisValues&, const AxisValues&) = default;
};
struct Microsteps;
struct Micrometres;
using StagePosition = AxisValues<Microsteps>;
using UmPosition = AxisValues<Micrometres>;

constexpr int32_t kMicrostepsPerUm = 25;
constexpr int32_t kTravelLimitUm = 12700;  // the travel is -12700..12700 um on each axis

// Micrometres to microsteps: exact, in 32-bit arithmetic (wraps like the controller's own counters).
constexpr int32_t umToMicrosteps(int32_t um)
{
    return static_cast<int32_t>(static_cast<uint32_t>(um) * static_cast<uint32_t>(kMicrostepsPerUm));
}

// Microsteps to the nearest whole micrometre; n * 0.04 is never halfway, so there are no ties.
int32_t microstepsToUm(int32_t microsteps);

StagePosition positionToMicrosteps(const UmPosition& um);
UmPosition positionToUm(const StagePosition& microsteps);

// Resolution choices as the program stores them (the ids of the resolution radio buttons).
constexpr int kResolutionLow = 1019;   // 0.20 um steps
constexpr int kResolutionHigh = 1021;  // 0.04 um steps
constexpr uint16_t kHighResolutionBit = 0x8000;

// The velocity word of the 'V' command: bits 0-14 the velocity in um/s, bit 15 set for high resolution.
constexpr uint16_t velocityWord(uint16_t velocity, bool highResolution)
{
    return static_cast<uint16_t>(highResolution ? velocity + kHighResolutionBit : velocity);
}

// Numbers typed by the user: leading white space skipped, an optional sign, decimal digits up to the
// first other character; 0 when there are none. Only the first 15 characters of a control's text
// count. Values beyond the 32-bit range stop at its ends.
int32_t leadingInteger(const QString& text);
constexpr int kControlTextLimit = 15;

// A number of a JSON file that is whole and within the signed 32-bit range (a value in a file of
// positions); nothing for anything else.
std::optional<int32_t> wholeInt32(const QJsonValue& value);

// The dialogs' integer entry: the whole text, blanks around it allowed, must be an optional sign and
// decimal digits. Values far beyond any range stop at +/-2^40 so a range check still refuses them.
std::optional<int64_t> wholeInteger(const QString& text);

}  // namespace vorix
