/*
 * Turns move records into Move lines, those lines into Latin-1 text with CR LF after each, and
 * that text into a file. Each step calls the one before it.
 */
#include "MoveCommandList.h"

#include "settings/WholeFile.h"

namespace vorix {

QStringList commandListLines(const QList<MoveRecord>& records)
{
    QStringList lines;
    for (const MoveRecord& record : records) {
        // A record needs both a completed outcome and a target; either one alone is skipped.
        if (record.outcome != QLatin1String(move_outcome::kCompleted) || !record.targetUm)
            continue;
        const UmPosition& um = *record.targetUm;
        // As the capture window writes a Move line.
        lines.append(QStringLiteral("Move, %1, %2, %3").arg(um.X).arg(um.Y).arg(um.Z));
    }
    return lines;
}

QByteArray commandListText(const QList<MoveRecord>& records)
{
    QByteArray text;
    for (const QString& line : commandListLines(records))
        text += line.toLatin1() + "\r\n";
    return text;
}

bool saveMovesAsCommandList(const QString& path, const QList<MoveRecord>& records)
{
    return writeWholeFile(path, commandListText(records));
}

}  // namespace vorix
