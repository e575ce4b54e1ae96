// The command line of vorix-run: a subcommand with its arguments, and the options. Words that begin
// with "--" are options (with their value as the next word or after "="), as are -h and -v; "--" ends
// the options; every other word, a negative number and "-" (standard input) included, is an argument,
// so "move -100 0 0" needs no escaping. The subcommands, their arguments and the options are those of
// the table in RequestWords.h, which the parser and the usage read.
#pragma once

#include "geometry/Units.h"
#include "rig/GotoWay.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vorix::cli {

enum class Subcommand {
    Run,
    Download,
    Upload,
    Execute,
    Position,
    Move,
    Step,
    Goto,
    Halt,
    Status,
    Velocity,
    Mark,
    Positions,
    Check,
    Help,
    Version
};

// The version of the JSON objects vorix-run writes: it grows when keys are added, and changes its
// meaning only with a new number.
constexpr int kJsonVersion = 1;

// The file name that stands for standard input.
inline const char* const kStandardInputName = "-";

// What a Pause line of a run does when nobody can be asked.
enum class OnPause { Ask, Continue, Halt };

// The ways a step can go: along one axis, or along the pipette, "advance" towards the sample and
// "withdraw" back.
enum class StepWay { X, Y, Z, Advance, Withdraw };
// The word a request names it by: "X", "Y", "Z", "advance", "withdraw".
const char* stepWayName(StepWay way);

// How goto gets to its position: as the pipette file says (its safe routes on or off), or the route
// (--route) or the one move (--no-route) whatever it says.
using vorix::RouteChoice;

struct CommandLine {
    Subcommand command = Subcommand::Help;

    // Arguments of the subcommand.
    QString file;                  // run, download, upload, check
    int slot = 0;                  // download, upload, execute: 1..10
    UmPosition targetUm;           // move
    StepWay stepWay = StepWay::X;  // step
    int32_t stepUm = 0;            // step
    int preset = 0;                // goto: the index of the stored position (home, 1, 2, 3, previous)
    QString positionName;          // goto: a position of the book instead (empty: the stored one); mark
    QString note;                  // mark --note
    RouteChoice route = RouteChoice::AsSet;  // goto --route, --no-route
    uint16_t velocity = 0;                   // velocity
    bool high = false;                       // velocity --high
    int loop = 1;                            // run --loop N: passes; 0 runs until halted
    bool relative = false;                   // execute --relative
    double timeoutSeconds = 0;  // --timeout: the longest a move (execute: the program) may take; 0: reckoned

    // Options common to every subcommand.
    bool simulate = false;
    bool direct = false;       // --direct: never through a window that holds the port
    double speedFactor = 1.0;  // with --simulate
    QStringList portMappings;  // --port COMn=DEVICE, in order
    QString device;            // --device PATH: the configured port leads here
    QString baud;              // --baud RATE: replaces the baud rate of the line settings
    QString traceFile;         // --trace FILE
    bool json = false;
    OnPause onPause = OnPause::Ask;
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    QString error;  // one line, when commandLine is empty
};

// `arguments` without the program's name.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// Whether a step goes along the pipette (advance, withdraw) rather than along one axis.
inline bool stepsAlongPipette(const CommandLine& line)
{
    return line.stepWay == StepWay::Advance || line.stepWay == StepWay::Withdraw;
}
// The distance of a step along the pipette in micrometres: positive advances, negative withdraws.
inline double pipetteStepUm(const CommandLine& line)
{
    return line.stepWay == StepWay::Advance ? double(line.stepUm) : -double(line.stepUm);
}

// The target of a step along one axis (X, Y or Z; not along the pipette): that axis of the position
// (microsteps) moved by `um`, kept within the 32-bit counters.
StagePosition stepTarget(StagePosition microsteps, StepWay axis, int32_t um);

// The help text, lines within 80 columns.
QString usageText();

// Whether the words ask for JSON output (before any "--"), for a command line that cannot be parsed.
bool wantsJson(const QStringList& arguments);

// The baud rates the communications dialog offers.
inline const char* const kBaudRates[] = {"2400", "4800", "9600", "19200"};

// The names of the stored positions, as goto takes them, in the settings file's order.
inline const char* const kPresetNames[] = {"home", "1", "2", "3", "previous"};

}  // namespace vorix::cli
