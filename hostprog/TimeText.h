// Times as the progress of runs and transfers shows them: minutes and seconds, "1:30".
#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace vorix {

// "m:ss" of a time in milliseconds, the seconds cut down; 0:00 for a negative time.
inline QString minutesText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "about 1:30 left", rounded up: work that still goes on never shows 0:00 left.
inline QString timeLeftText(qint64 leftMs)
{
    return QStringLiteral("about %1 left").arg(minutesText(leftMs + 999));
}

}  // namespace vorix
