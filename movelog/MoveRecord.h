// One move as the log keeps it: when, who asked (a button, a key, a click on the plan, a run of a
// command list, a stored program, a script, the recovery after a lost line), what was asked, where to,
// where the stage stood after it and how it ended. A record is one line of JSON in the day's file:
//   {"version":1,"time":"2026-12-18T01:02:03.456Z","source":{"kind":"run","detail":"cells.dat:12"},
//    "command":"run-line","target_um":{"x":10,"y":20,"z":30},"position_um":{"x":10,"y":20,"z":30},
//    "outcome":"completed"}
// "target_um" and "position_um" are left out when there is none; "reason" follows a refusal (and may
// follow any other outcome), "detail" may be empty.
#pragma once

#include "geometry/Units.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vorix {

// Who asked for the move. The kinds a reader can expect; a newer program may add others.
namespace move_source {
inline const char* const kButton = "button";         // detail: the button's name
inline const char* const kKey = "key";               // detail: the key
inline const char* const kPlanClick = "plan-click";  //
inline const char* const kRun = "run";               // detail: the command-list file and line
inline const char* const kProgram = "program";       // detail: the controller's program slot
inline const char* const kScript = "script";         // detail: the script's process id
inline const char* const kRecovery = "recovery";     // after a lost line
}  // namespace move_source

// What was asked.
namespace move_command {
inline const char* const kMove = "move";
inline const char* const kStep = "step";
inline const char* const kLeg = "leg";
inline const char* const kRoute = "route";
inline const char* const kRunLine = "run-line";
inline const char* const kExecute = "execute";
inline const char* const kHalt = "halt";
inline const char* const kStop = "stop";
inline const char* const kInterrupt = "interrupt";
}  // namespace move_command

// How it ended.
namespace move_outcome {
inline const char* const kCompleted = "completed";
inline const char* const kStopped = "stopped";
inline const char* const kRefused = "refused";  // with the reason
inline const char* const kLineLost = "line-lost";
}  // namespace move_outcome

constexpr int kMoveRecordVersion = 1;

struct MoveRecord {
    QDateTime time;  // UTC, kept to the millisecond
    QString sourceKind;
    QString sourceDetail;
    QString command;
    std::optional<UmPosition> targetUm;
    std::optional<UmPosition> positionUm;  // read from the controller after the move
    QString outcome;
    QString reason;
    friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

// The record's line: compact JSON and a line end.
QByteArray moveRecordLine(const MoveRecord& record);
// A line back as its record; nothing when it is not a whole record of this version (a line cut short by
// a crash, or written by a program whose records this one does not know).
std::optional<MoveRecord> moveRecordFromLine(QByteArrayView line);

// The time as records keep it: "2026-12-18T01:02:03.456Z".
QString moveTimeText(const QDateTime& time);

}  // namespace vorix
