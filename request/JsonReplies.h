// The JSON objects vorix-run writes with --json, built in one place: vorix-run prints them, and the
// stage window's control socket answers a script's request with the very same objects.
#pragma once

#include "CommandLine.h"
#include "book/PositionBook.h"
#include "geometry/Units.h"

#include <QJsonObject>
#include <QString>

namespace vorix::cli {

// The subcommand's name as the command line takes it ("move", "goto"...).
const char* subcommandName(Subcommand command);

// What an exit status means, for the object of a failure that said nothing itself.
QString statusMeaning(int status);

// The position reached, in micrometres: "x", "y", "z".
void putPosition(QJsonObject& fields, const UmPosition& um);
// The controller's status as the capture window's Parameters line gives it: "status" (the values)
// and "line".
void putStatus(QJsonObject& fields, const QString& line);
// A position of the book: "name", "x", "y", "z" (micrometres), "note" and "marked" (UTC, ISO 8601).
QJsonObject bookEntryObject(const BookEntry& entry);
// The position marked: "name", "note", "marked", and "x", "y", "z" where the stage stood.
void putMarked(QJsonObject& fields, const BookEntry& entry);
// The velocity sent: "velocity" in um/s and "high" for high resolution.
void putVelocity(QJsonObject& fields, int velocity, bool high);

// The object of a subcommand's end: its fields with "version", "command", "exit" and, when the
// status is not 0, "error" (the text given, else what the status means).
QJsonObject endObject(Subcommand command, QJsonObject fields, int status, const QString& error = {});

}  // namespace vorix::cli
