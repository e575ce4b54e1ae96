/*
 * Turns a MoveRecord into one compact JSON line and back again. moveRecordLine writes the version,
 * the UTC time with milliseconds, the source, the command and the outcome. It adds the positions
 * and the reason only when they are present. moveRecordFromLine rejects anything that is not a
 * JSON object of this version with a zoned time, a non-empty kind, command and outcome, and
 * well-formed positions. A line cut short therefore gives nothing rather than part of a record.
 * Both directions bring times to UTC, and an absent reason reads back as the empty string the
 * writer leaves out.
 */
#include "MoveRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>

namespace vorix {

namespace {

QJsonObject positionObject(const UmPosition& um)
{
    return QJsonObject{{QStringLiteral("x"), um.X}, {QStringLiteral("y"), um.Y}, {QStringLiteral("z"), um.Z}};
}

std::optional<int32_t> axis(const QJsonObject& object, const char* key)
{
    return wholeInt32(object.value(QLatin1String(key)));
}

// The position under `key`: nothing when absent; false when it is there but not a position.
bool readPosition(const QJsonObject& record, const char* key, std::optional<UmPosition>* position)
{
    const QJsonValue value = record.value(QLatin1String(key));
    // Absent or null means no position and leaves *position as it was; an object that lacks any of
    // x, y or z fails the whole record.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    const std::optional<int32_t> x = axis(object, "x"), y = axis(object, "y"), z = axis(object, "z");
    if (!x || !y || !z)
        return false;
    *position = UmPosition{*x, *y, *z};
    return true;
}

}  // namespace

QString moveTimeText(const QDateTime& time)
{
    // Converting to UTC first makes the text end in "Z", whatever the time's own zone, with
    // milliseconds kept.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray moveRecordLine(const MoveRecord& record)
{
    QJsonObject object{
        {QStringLiteral("version"), kMoveRecordVersion},
        {QStringLiteral("time"), moveTimeText(record.time)},
        {QStringLiteral("source"), QJsonObject{{QStringLiteral("kind"), record.sourceKind},
                                               {QStringLiteral("detail"), record.sourceDetail}}},
        {QStringLiteral("command"), record.command},
        {QStringLiteral("outcome"), record.outcome},
    };
    if (record.targetUm)
        object.insert(QStringLiteral("target_um"), positionObject(*record.targetUm));
    if (record.positionUm)
        object.insert(QStringLiteral("position_um"), positionObject(*record.positionUm));
    if (!record.reason.isEmpty())
        object.insert(QStringLiteral("reason"), record.reason);
    // Compact output puts the object on one line, because JSON escapes any line break inside a
    // string; the appended '\n' ends the record.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<MoveRecord> moveRecordFromLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing version reads as 0, so a line without one is refused, as is "version":2.
    if (object.value(QLatin1String("version")).toDouble() != kMoveRecordVersion)
        return std::nullopt;
    MoveRecord record;
    record.time = QDateTime::fromString(object.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    // A time without a zone designator parses as local time and is refused, because its instant
    // would depend on the reader's zone; "+02:00" or "Z" is accepted and then converted.
    if (!record.time.isValid() || record.time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    record.time = record.time.toUTC();
    // A missing or non-object "source" gives an empty object, so sourceKind is empty and the line
    // fails the check below.
    const QJsonObject source = object.value(QLatin1String("source")).toObject();
    record.sourceKind = source.value(QLatin1String("kind")).toString();
    record.sourceDetail = source.value(QLatin1String("detail")).toString();
    record.command = object.value(QLatin1String("command")).toString();
    record.outcome = object.value(QLatin1String("outcome")).toString();
    record.reason = object.value(QLatin1String("reason")).toString();
    if (record.sourceKind.isEmpty() || record.command.isEmpty() || record.outcome.isEmpty())
        return std::nullopt;
    // Both positions are read into the record directly; a malformed one rejects the line even if
    // the other was fine.
    if (!readPosition(object, "target_um", &record.targetUm) ||
        !readPosition(object, "position_um", &record.positionUm))
        return std::nullopt;
    return record;
}

}  // namespace vorix
