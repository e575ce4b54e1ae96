/*
 * Builds the objects that --json prints and the control socket answers with. The put* helpers
 * write named values into a caller's QJsonObject, and bookEntryObject makes the whole object for
 * one book position. putMarked copies that object's keys into the caller's fields, so a marked
 * position and a listed one use the same keys. A caller fills its fields first and hands them to
 * endObject last. endObject writes "version", "command", "exit" and possibly "error", replacing
 * any field of those names that is already there.
 */
#include "JsonReplies.h"

#include "ExitStatus.h"
#include "RequestWords.h"

#include <QJsonArray>
#include <QStringList>

namespace vorix::cli {

const char* subcommandName(Subcommand command)
{
    return requestWord(command).name;
}

QString statusMeaning(int status)
{
    switch (status) {
        case kExitHalted:
            return QStringLiteral("the run halted at a Pause line");
        case kExitInterrupted:
            return QStringLiteral("interrupted: the stage was halted");
        case kExitCheckFound:
            return QStringLiteral("the list has lines to look at");
        case kExitSafeTravel:
            return QStringLiteral("a target is outside the safe travel; nothing was sent for it");
        case kExitBusy:
            return QStringLiteral("the window is busy; nothing was done");
        default:
            return QStringLiteral("failed");
    }
}

void putPosition(QJsonObject& fields, const UmPosition& um)
{
    fields[QStringLiteral("x")] = um.X;
    fields[QStringLiteral("y")] = um.Y;
    fields[QStringLiteral("z")] = um.Z;
}

QJsonObject bookEntryObject(const BookEntry& entry)
{
    QJsonObject object;
    object[QStringLiteral("name")] = entry.name;
    putPosition(object, entry.um);
    object[QStringLiteral("note")] = entry.note;
    // The time is converted to UTC before it is formatted, so the same moment gives the same text
    // whatever the process's time zone.
    object[QStringLiteral("marked")] = entry.marked.toUTC().toString(Qt::ISODateWithMs);
    return object;
}

void putMarked(QJsonObject& fields, const BookEntry& entry)
{
    const QJsonObject object = bookEntryObject(entry);
    for (auto it = object.begin(); it != object.end(); ++it)
        fields[it.key()] = it.value();
}

void putStatus(QJsonObject& fields, const QString& line)
{
    QJsonArray values;
    // section(',', 1) drops the keyword and keeps everything after the first comma. Each piece
    // becomes a number through toInt, which gives 0 for text that is not a number. For example,
    // "Status, 1, 2 ,x" gives [1, 2, 0], and a line without a comma gives [0].
    for (const QString& value : line.section(QLatin1Char(','), 1).split(QLatin1Char(',')))
        values.append(value.trimmed().toInt());
    fields[QStringLiteral("status")] = values;
    fields[QStringLiteral("line")] = line;
}

void putVelocity(QJsonObject& fields, int velocity, bool high)
{
    fields[QStringLiteral("velocity")] = velocity;
    fields[QStringLiteral("high")] = high;
}

QJsonObject endObject(Subcommand command, QJsonObject fields, int status, const QString& error)
{
    fields[QStringLiteral("version")] = kJsonVersion;
    fields[QStringLiteral("command")] = QLatin1String(subcommandName(command));
    fields[QStringLiteral("exit")] = status;
    // An empty error text falls back to the status's general meaning, so a failure always carries
    // an "error" field and a success never does.
    if (status != kExitOk)
        fields[QStringLiteral("error")] = error.isEmpty() ? statusMeaning(status) : error;
    return fields;
}

}  // namespace vorix::cli
