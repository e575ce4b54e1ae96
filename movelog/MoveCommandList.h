// A span of the log as a command list, so that a path that worked once can be run again: the text of
// a file in the window's own command-list format (hostprog/HostCommandFile.h), one "Move, X, Y, Z" line
// in micrometres for each move that completed, in their order, every line ending CR LF. Moves that
// were stopped, refused or lost their line are left out, and so is every record without a target (a
// halt, a stop). The list holds only Move lines: it does not set a velocity or a resolution, so it
// runs at the velocity the stage has when it is run.
//
// The format's own reader and writer live with the command lists in hostprog/, a floor above this
// one; the lines are built here as that writer writes them (Latin-1, CR LF), and the tests read them
// back with its reader.
#pragma once

#include "MoveRecord.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace vorix {

// The list's lines, without their line ends ("Move, 10, -20, 30").
QStringList commandListLines(const QList<MoveRecord>& records);
// The file's text.
QByteArray commandListText(const QList<MoveRecord>& records);
// Writes the file whole (or leaves the old one): false when it cannot be written.
bool saveMovesAsCommandList(const QString& path, const QList<MoveRecord>& records);

}  // namespace vorix
