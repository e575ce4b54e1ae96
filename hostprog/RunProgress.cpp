#include "RunProgress.h"

namespace vorix {

QString runProgressText(const RunProgress& progress)
{
    if (progress.line <= 0)
        return {};
    // A file that grew after its lines were counted still reads sensibly.
    QString text = QStringLiteral("Line %1 of %2").arg(progress.line).arg(std::max(progress.line, progress.lines));
    if (progress.pass > 0)
        text += QStringLiteral(", pass %1").arg(progress.pass);
    const qint64 seconds = std::max<qint64>(0, progress.elapsedMs) / 1000;
    text += QStringLiteral(", %1:%2 taken").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace vorix
