// The safe travel: a box the user sets inside the stage's travel, which no move leaves while it is on.
// Each axis has a minimum and a maximum in whole micrometres; the box is off until the user turns it on.
//
// It is kept in "VorixSafeTravel.ini" beside "Vorix.ini" (the settings file's own format is left as it
// is), four lines of text:
//   on 1              (1: the limits are on, 0: off)
//   X -2000 1000      (axis, minimum, maximum, in um)
//   Y -12700 12700
//   Z -2000 1000
// No file means off: the program moves as it did before anyone set limits. A file that is there but
// cannot be read, or whose text is anything other than the above with valid values, is taken as
// damaged: every move is refused until the user sets the safe travel again (which writes a good file).
// A damaged file may have been one that held the limits on, and guessing where the stage may go is not
// safe for a pipette beside a cell.
//
// Every program on the machine keeps to the same box: the file is read again before each move and each
// check of a list or a stored program, so a box changed by another window or by a script holds at once.
//
// Writing is done as for the settings file: a temporary file beside it renamed into place.
#pragma once

#include "geometry/Units.h"

#include <QString>
#include <array>
#include <optional>

namespace vorix {

inline const char* const kSafeTravelFileName = "VorixSafeTravel.ini";

struct AxisRange {
    int32_t minUm = -kTravelLimitUm;
    int32_t maxUm = kTravelLimitUm;
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

struct SafeTravel {
    bool enabled = false;
    std::array<AxisRange, 3> axes{};  // X, Y, Z
    friend bool operator==(const SafeTravel&, const SafeTravel&) = default;
};

enum class SafeTravelLoad {
    Loaded,   // read and valid
    Missing,  // no file: the limits are off
    Damaged   // the file is there but unreadable or not valid: every move is refused
};

// What could still be read from a damaged file: each axis's minimum and maximum (in that order), where
// its line names the axis and the value is a whole number within the travel.
struct SafeTravelSalvage {
    std::array<std::array<std::optional<int32_t>, 2>, 3> bounds{};
    friend bool operator==(const SafeTravelSalvage&, const SafeTravelSalvage&) = default;
};

struct SafeTravelLoadResult {
    SafeTravelLoad status = SafeTravelLoad::Missing;
    SafeTravel values;
    SafeTravelSalvage salvage;  // Damaged: the values that could be read
};

// QDir::currentPath() + "/VorixSafeTravel.ini", beside the settings file.
QString safeTravelFilePath();

SafeTravelLoadResult loadSafeTravelFile(const QString& path);
// Never Missing.
SafeTravelLoadResult parseSafeTravel(const QByteArray& text);
SafeTravelSalvage salvageSafeTravel(const QByteArray& text);
QByteArray formatSafeTravel(const SafeTravel& travel);
// Replaces the file; false when it cannot be written, and then the file that was there is left.
bool saveSafeTravelFile(const QString& path, const SafeTravel& travel);

// What is wrong with a box the user entered, as a sentence; nothing when it is valid. A minimum above
// its maximum, or a value outside the travel of -12700..12700 um, is refused.
std::optional<QString> safeTravelProblem(const SafeTravel& travel);

// The box once the controller's origin is moved to `originMicrosteps` (a position in the coordinates
// before): the same place on the stage in the new coordinates. Each bound is rounded inwards, so the
// box never grows, and held within the travel. Nothing when an axis of the box would lie wholly beyond
// the travel, or narrower than a micrometre: no box in the new coordinates fences that place.
std::optional<SafeTravel> travelAfterOriginMove(const SafeTravel& travel,
                                                const StagePosition& originMicrosteps);

// The check every move passes. Holds the box in force, or the state of a damaged file, and follows the
// file it was loaded from.
class SafeTravelGuard {
public:
    // In force from now, whatever a file says, until follow() or take(); a damaged state ends.
    void set(const SafeTravel& travel)
    {
        travel_ = travel;
        damagedPath_.clear();
        salvage_ = {};
        followed_.clear();
    }
    // The file at `path` was damaged: every move is refused until set() is called.
    void setDamaged(const QString& path) { damagedPath_ = path; }
    // Takes the result of loading the file at `path`, and follows that file from now on.
    void take(const SafeTravelLoadResult& loaded, const QString& path);
    // Follows the file at `path` without reading it now.
    void follow(const QString& path) { followed_ = path; }
    const QString& followedPath() const { return followed_; }
    // Reads the followed file again, so a box changed by another program holds here too. True when
    // what is in force changed.
    bool refresh();
    // Whether the followed file is there (after the last refresh): a box kept on disk, on or off.
    bool kept() const { return kept_; }

    const SafeTravel& travel() const { return travel_; }
    bool damaged() const { return !damagedPath_.isEmpty(); }
    // The values a damaged file still held.
    const SafeTravelSalvage& salvage() const { return salvage_; }
    // The limits are in force: on, or a damaged file.
    bool active() const { return damaged() || travel_.enabled; }
    // The limits are on (not damaged) and `microsteps` is outside the box.
    bool isOutside(const StagePosition& microsteps) const;

    // Nothing when a move to `targetMicrosteps` may go; otherwise the message that refuses it, naming
    // the first axis that leaves the box, its target and its bound. With `fromMicrosteps`, where the
    // stage stands, a stage outside the box may come back: a move goes when each axis ends inside the
    // box, does not move, or moves towards the box without passing it.
    std::optional<QString> refusal(const StagePosition& targetMicrosteps,
                                   const std::optional<StagePosition>& fromMicrosteps = std::nullopt) const;
    // The same finding as a phrase without the closing sentence ("Z 1500 um is outside the safe travel
    // (-2000 to 1000 um)"), for a list checked before it runs.
    std::optional<QString> outside(const StagePosition& targetMicrosteps,
                                   const std::optional<StagePosition>& fromMicrosteps = std::nullopt) const;

private:
    SafeTravel travel_;
    QString damagedPath_;
    SafeTravelSalvage salvage_;
    QString followed_;
    bool kept_ = false;
};

// A number as the safe travel's messages show it: a minus sign (U+2212) before a negative value.
QString signedUm(int64_t um);
// A position in microsteps as micrometres in the same way, with the decimals it needs: at most two (a
// microstep is 0.04 um), no trailing zeros, none for a whole micrometre: "1000", "1000.04", "-1000.4".
QString signedUmOfMicrosteps(int64_t microsteps);

}  // namespace vorix
