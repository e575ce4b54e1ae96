// A command-list file into a program slot, and a slot's program into a file: the checks, the transfer
// and the outcome, shared by vorix-run and the stage window's control socket, so both say the same.
#pragma once

#include "ctrlprog/ProgramTransfers.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace vorix {
class ControllerCommands;
}

namespace vorix::cli {

struct ProgramFileOutcome {
    int exit = 0;        // vorix-run's exit status
    QString error;       // why, when exit is not 0 (or what to look at, with 0)
    QJsonObject fields;  // the JSON object's fields on success
};

// Downloads the list at `path` (named `shown` in messages) into `slot`, its Move and Pause lines taking
// `storedVelocityWord` until a speed line. Nothing is sent for a list outside the safe travel. `filler`
// hears the completion of a cut-off download with empty records, and stops it by answering false.
ProgramFileOutcome downloadProgramFile(ControllerCommands& commands, uint16_t storedVelocityWord, int slot,
                                       const QString& path, const QString& shown,
                                       const ProgramTransfers::Progress& progress,
                                       const ProgramTransfers::FillerProgress& filler = {});

// Uploads the program in `slot` into `file`, which is replaced only by a whole program.
ProgramFileOutcome uploadProgramFile(ControllerCommands& commands, int slot, const QString& file,
                                     const ProgramTransfers::Progress& progress);

}  // namespace vorix::cli
