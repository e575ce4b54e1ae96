// The pipette as the user set it up: its direction on the stage, how straight a move along it must be,
// and whether moves between positions take a safe route (withdraw, travel, approach).
//
// It is kept in "VorixPipette.ini" beside "Vorix.ini" (whose own format is left as it is), six lines of
// text:
//   tilt 30           (degrees to the horizontal in the X-Z plane, 0 to 90)
//   points +X         (+X or -X: the way along X the tip points)
//   turn none         (degrees in the X-Y plane from that X direction towards +Y, -90 to 90; none: 0)
//   tolerance 2       (um the tip may stray from a straight line)
//   withdraw 200      (um along the pipette a route backs out before travelling)
//   routes 1          (1: moves between positions take the route, 0: one move as always)
// No file means the pipette is not set: Advance and Withdraw are off, and every move is as it always
// was. A file that cannot be read, or holds anything else, leaves the pipette unset too, and the user is
// told once: a guess at the pipette's direction would drive the tip sideways through the tissue.
//
// Writing is done as for the settings file: a temporary file beside it renamed into place.
#pragma once

#include "geometry/PipetteGeometry.h"

#include <QString>
#include <optional>

namespace vorix {

inline const char* const kPipetteFileName = "VorixPipette.ini";

struct PipetteSettings {
    PipetteDirection direction;
    double toleranceUm = 2.0;
    int32_t withdrawUm = 200;
    bool routes = false;
    friend bool operator==(const PipetteSettings&, const PipetteSettings&) = default;
};

// The ranges the values must lie in.
constexpr double kMaxTurnDeg = 90.0;
constexpr double kMinToleranceUm = 0.1;
constexpr double kMaxToleranceUm = 1000.0;
constexpr int32_t kMaxWithdrawUm = 2 * kTravelLimitUm;

enum class PipetteLoad {
    Loaded,   // read and valid: the pipette is set
    Missing,  // no file: not set
    Damaged   // there but unreadable or not valid: not set, and the user is told
};

struct PipetteLoadResult {
    PipetteLoad status = PipetteLoad::Missing;
    PipetteSettings values;
    // For a damaged file: what is wrong, naming the line and the value ("line 1, \"tilt 200\": the angle
    // to the horizontal must lie between 0 and 90 degrees").
    QString problem;
};

// QDir::currentPath() + "/VorixPipette.ini", beside the settings file.
QString pipetteFilePath();

PipetteLoadResult loadPipetteFile(const QString& path);
// Never Missing.
PipetteLoadResult parsePipette(const QByteArray& text);
QByteArray formatPipette(const PipetteSettings& pipette);
// Replaces the file; false when it cannot be written, and then the file that was there is left.
bool savePipetteFile(const QString& path, const PipetteSettings& pipette);

// What is wrong with values the user entered, as a sentence; nothing when they are valid.
std::optional<QString> pipetteProblem(const PipetteSettings& pipette);

// A line along the pipette as the stage last went along it: where it started, the direction it took and
// how far along it the stage has gone. A step that starts where such a line ended continues it (its end
// worked out from the line's start), so rounding to whole microsteps never adds up over many steps, and
// a withdrawal of the same total comes back to the start. Any other move starts a new line.
struct PipetteLine {
    StagePosition start;  // microsteps
    PipetteDirection direction;
    double um = 0.0;    // along the pipette from start: advancing is positive
    StagePosition end;  // microsteps: start + um along the direction, rounded, where the last step ended
    friend bool operator==(const PipetteLine&, const PipetteLine&) = default;
};

// How far, in microsteps on each axis, the stage may stand from a line's end and still continue it: one
// step of the controller's low resolution (0.2 um).
constexpr int32_t kLineHoldMicrosteps = 5;

// The line, when a step from `from` along `direction` continues it.
bool continuesLine(const std::optional<PipetteLine>& line, const StagePosition& from,
                   const PipetteDirection& direction);

// vorix-run keeps the line between its runs in "VorixPipetteLine.ini" beside the pipette file, with the
// port it was drawn on; the window keeps its own while it runs.
inline const char* const kPipetteLineFileName = "VorixPipetteLine.ini";
QString pipetteLineFilePath();
// The line kept for `port`; nothing when there is none, it was kept for another port, or it cannot be
// read (a new line then starts, which is always safe).
std::optional<PipetteLine> loadPipetteLine(const QString& path, const QString& port);
bool savePipetteLine(const QString& path, const QString& port, const PipetteLine& line);
void forgetPipetteLine(const QString& path);

// The sentence that tells the user a pipette file could not be used, and why.
QString pipetteDamagedText(const QString& path, const QString& problem = {});

// The sentence that refuses a move to a stored position while the pipette file cannot be used: whether
// the move should take the safe route cannot be told.
QString pipetteUnknownRouteText(const QString& path, const QString& problem);

}  // namespace vorix
