// The command line of vorix-run: a subcommand with its arguments, and the options. Words that begin
// with "--" are options (with their value as the next word or after "="); every other word, a
// negative number included, is an argument, so "move -100 0 0" needs no escaping.
#pragma once

#include "link/Units.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vorix::cli {

enum class Subcommand { Run, Download, Upload, Execute, Position, Move, Status, Velocity, Help, Version };

// What a Pause line of a run does when nobody can be asked.
enum class OnPause { Ask, Continue, Halt };

struct CommandLine {
    Subcommand command = Subcommand::Help;

    // Arguments of the subcommand.
    QString file;            // run, download, upload
    int slot = 0;            // download, upload, execute: 1..10
    StagePosition targetUm;  // move
    uint16_t velocity = 0;   // velocity
    bool high = false;       // velocity --high
    int loop = 1;            // run --loop N: passes; 0 runs until halted
    bool relative = false;   // execute --relative

    // Options common to every subcommand.
    bool simulate = false;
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

// The help text.
QString usageText();

}  // namespace vorix::cli
