/*
 * Builds the run's status text and estimates the time left. RunEstimate::start opens the file
 * twice. One reader costs every line at once, from the starting position and velocity word. The
 * other reader is kept so that each line's cost can be subtracted as the run reaches it.
 * lineCostMs both prices a line and moves on the position and velocity word it is given, so lines
 * must be costed in file order.
 */
#include "RunProgress.h"

#include "TimeText.h"
#include "link/ControllerCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorix {

QString runProgressText(const RunProgress& progress)
{
    if (progress.line <= 0)
        return {};
    // A file that grew after its lines were counted still reads sensibly.
    QString text =
        QStringLiteral("Line %1 of %2").arg(progress.line).arg(std::max(progress.line, progress.lines));
    if (progress.pass > 0)
        text += QStringLiteral(", pass %1").arg(progress.pass);
    text += QStringLiteral(", %1 taken").arg(minutesText(progress.elapsedMs));
    if (progress.leftMs >= 0)
        text += QStringLiteral(", ") + timeLeftText(progress.leftMs);
    return text;
}

qint64 lineCostMs(const HostLine& line, StagePosition& position, uint16_t& velocityWord)
{
    switch (line.kind) {
        case HostLineKind::Move: {
            const StagePosition& to = line.microsteps;
            const int64_t steps =
                std::max({std::llabs(int64_t{to.X} - position.X), std::llabs(int64_t{to.Y} - position.Y),
                          std::llabs(int64_t{to.Z} - position.Z)});
            // Only the low 15 bits give the speed, and the floor of 1 keeps the division defined.
            // For example, 2500 microsteps at a word of 100 take 2500 * 1000 / 25 / 100 = 1000 ms,
            // plus kSettleMs.
            const int velocity = std::max(1, velocityWord & 0x7FFF);
            position = to;
            // 25 microsteps to the micrometre.
            return static_cast<qint64>(std::llround(double(steps) * 1000.0 / 25.0 / velocity)) + kSettleMs;
        }
        case HostLineKind::High:
        case HostLineKind::Low:
            // A speed line costs only its settle time, but it sets the word that later moves are
            // priced at.
            velocityWord = line.velocityWord;
            return kSettleMs;
        case HostLineKind::Pause:
            return kSettleMs;
        case HostLineKind::Other:
            return 0;
    }
    return 0;
}

bool RunEstimate::start(const QString& path, StagePosition position, uint16_t velocityWord)
{
    HostCommandReader whole;
    // If either open fails, left_ is set to -1. leftAtLine then returns -1, and runProgressText
    // leaves out the time left.
    if (!whole.open(path) || !reader_.open(path)) {
        left_ = -1;
        return false;
    }
    position_ = position;
    velocityWord_ = velocityWord;
    done_ = 0;
    left_ = 0;
    StagePosition at = position;
    uint16_t word = velocityWord;
    while (!whole.isEmpty() && !whole.atEnd())
        left_ += lineCostMs(whole.next(), at, word);
    return true;
}

qint64 RunEstimate::leftAtLine(int line)
{
    if (left_ < 0)
        return -1;
    while (done_ < line - 1 && !reader_.isEmpty() && !reader_.atEnd()) {
        left_ -= lineCostMs(reader_.next(), position_, velocityWord_);
        ++done_;
    }
    return std::max<qint64>(0, left_);
}

}  // namespace vorix
