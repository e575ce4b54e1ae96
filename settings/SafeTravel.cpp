/*
 * Reads, checks, writes and applies the safe travel box. loadSafeTravelFile reads at most 4096
 * bytes. parseSafeTravel accepts only the exact four-line form with valid values; when it does
 * not, salvageSafeTravel keeps the bounds it still can. SafeTravelGuard::take stores a load result
 * and the path to follow, and refresh loads that path again. refusal and outside then judge each
 * target, in microsteps, against the box in force. travelAfterOriginMove rewrites the box for new
 * coordinates, rounding each bound inwards.
 */
#include "SafeTravel.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>

#include <QStringList>
#include <cmath>

namespace vorix {

namespace {

const char kAxisNames[3] = {'X', 'Y', 'Z'};

// Takes int64_t so that any int32_t bound, and sums beyond it, can be tested without overflow.
bool inTravel(int64_t um)
{
    return um >= -kTravelLimitUm && um <= kTravelLimitUm;
}

// Fails on an empty word, any non-digit or a value outside int; the words reaching it come from
// simplified() splits, so they hold no spaces.
std::optional<int32_t> strictInteger(const QString& word)
{
    bool ok = false;
    const int value = word.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

QString safeTravelFilePath()
{
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(kSafeTravelFileName);
}

QString signedUm(int64_t um)
{
    if (um < 0)
        return QChar(0x2212) + QString::number(-um);
    return QString::number(um);
}

// With 25 microsteps per micrometre, each microstep is 4 hundredths: 25010 gives 100040, shown as
// "1000.4"; 25001 gives 100004, shown as "1000.04"; -25 gives -100, shown as "−1".
QString signedUmOfMicrosteps(int64_t microsteps)
{
    // A microstep is four hundredths of a micrometre: the value in hundredths is exact.
    static_assert(100 % kMicrostepsPerUm == 0);
    const int64_t hundredths = microsteps * (100 / kMicrostepsPerUm);
    // The size is negated as an unsigned value, so the sign is handled once, in the final line.
    const uint64_t size =
        hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    QString text = QString::number(size / 100);
    if (const auto fraction = static_cast<int>(size % 100); fraction % 10 != 0)
        text += QStringLiteral(".%1").arg(fraction, 2, 10, QLatin1Char('0'));
    else if (fraction != 0)
        text += QLatin1Char('.') + QString::number(fraction / 10);
    return hundredths < 0 ? QChar(0x2212) + text : text;
}

// The result it returns always has an empty salvage; loadSafeTravelFile fills that in.
SafeTravelLoadResult parseSafeTravel(const QByteArray& text)
{
    const SafeTravelLoadResult damaged{SafeTravelLoad::Damaged, SafeTravel{}, {}};
    // Only printable text and line ends: zero bytes left by a crash would otherwise end a number early.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte >= 0x7f)
            return damaged;
    }
    // Lines ending "\r\n" keep their '\r' here; simplified() removes it below.
    QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // Only the one empty piece left by a final newline is dropped, so a second blank line at the
    // end makes five lines, and the file is damaged.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() != 4)
        return damaged;
    SafeTravel travel;
    const QStringList head = lines[0].simplified().split(QLatin1Char(' '));
    if (head.size() != 2 || head[0] != QLatin1String("on") ||
        (head[1] != QLatin1String("0") && head[1] != QLatin1String("1")))
        return damaged;
    travel.enabled = head[1] == QLatin1String("1");
    for (int axis = 0; axis < 3; ++axis) {
        const QStringList words = lines[axis + 1].simplified().split(QLatin1Char(' '));
        // The axes must appear in the order X, Y, Z, each letter alone as the first word.
        if (words.size() != 3 || words[0] != QLatin1Char(kAxisNames[axis]))
            return damaged;
        const std::optional<int32_t> minUm = strictInteger(words[1]);
        const std::optional<int32_t> maxUm = strictInteger(words[2]);
        if (!minUm || !maxUm)
            return damaged;
        travel.axes[static_cast<size_t>(axis)] = {*minUm, *maxUm};
    }
    // Bounds outside the travel, or a minimum above its maximum, are caught by the same check as
    // values the user types in.
    if (safeTravelProblem(travel))
        return damaged;
    return {SafeTravelLoad::Loaded, travel, {}};
}

// Each value is kept or dropped on its own, and a minimum above its maximum is not checked: "X
// -2000 abc" gives X a minimum of -2000 and no maximum.
SafeTravelSalvage salvageSafeTravel(const QByteArray& text)
{
    SafeTravelSalvage salvage;
    bool seen[3] = {};
    for (const QByteArray& line : text.split('\n')) {
        const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        for (int axis = 0; axis < 3; ++axis) {
            // The first line that names the axis is its line; a repeated one is not trusted over it.
            if (words[0] != QLatin1Char(kAxisNames[axis]) || seen[axis])
                continue;
            seen[axis] = true;
            // Only the first two words after the axis name are looked at; any further words are
            // ignored.
            for (int bound = 0; bound < 2 && bound + 1 < words.size(); ++bound) {
                const std::optional<int32_t> value = strictInteger(words[bound + 1]);
                if (value && inTravel(*value))
                    salvage.bounds[static_cast<size_t>(axis)][static_cast<size_t>(bound)] = value;
            }
        }
    }
    return salvage;
}

SafeTravelLoadResult loadSafeTravelFile(const QString& path)
{
    QFile file(path);
    // Missing is the only status that leaves the limits off without a refusal; an existing file
    // that cannot be opened counts as damaged.
    if (!file.exists())
        return {SafeTravelLoad::Missing, SafeTravel{}, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {SafeTravelLoad::Damaged, SafeTravel{}, {}};
    // A file longer than 4096 bytes is not at its end after this read, so it is damaged, and its
    // salvage comes from the first 4096 bytes.
    const QByteArray text = file.read(4096);
    if (file.error() != QFileDevice::NoError || !file.atEnd())
        return {SafeTravelLoad::Damaged, SafeTravel{}, salvageSafeTravel(text)};
    SafeTravelLoadResult loaded = parseSafeTravel(text);
    if (loaded.status == SafeTravelLoad::Damaged)
        loaded.salvage = salvageSafeTravel(text);
    return loaded;
}

// Writes exactly the form parseSafeTravel accepts, so a saved box loads back unchanged.
QByteArray formatSafeTravel(const SafeTravel& travel)
{
    QByteArray text = travel.enabled ? "on 1\n" : "on 0\n";
    for (int axis = 0; axis < 3; ++axis) {
        const AxisRange& range = travel.axes[static_cast<size_t>(axis)];
        text += kAxisNames[axis];
        text += ' ' + QByteArray::number(range.minUm) + ' ' + QByteArray::number(range.maxUm) + '\n';
    }
    return text;
}

bool saveSafeTravelFile(const QString& path, const SafeTravel& travel)
{
    return writeWholeFile(path, formatSafeTravel(travel));
}

std::optional<QString> safeTravelProblem(const SafeTravel& travel)
{
    for (int axis = 0; axis < 3; ++axis) {
        const AxisRange& range = travel.axes[static_cast<size_t>(axis)];
        const QChar name = QLatin1Char(kAxisNames[axis]);
        if (!inTravel(range.minUm) || !inTravel(range.maxUm))
            return QStringLiteral("The %1 limits must lie within the travel of %2 to %3 \u00b5m.")
                .arg(name)
                .arg(signedUm(-kTravelLimitUm), signedUm(kTravelLimitUm));
        if (range.minUm > range.maxUm)
            return QStringLiteral("The %1 minimum (%2 \u00b5m) is above its maximum (%3 \u00b5m).")
                .arg(name)
                .arg(signedUm(range.minUm), signedUm(range.maxUm));
    }
    return std::nullopt;
}

std::optional<SafeTravel> travelAfterOriginMove(const SafeTravel& travel,
                                                const StagePosition& originMicrosteps)
{
    SafeTravel moved = travel;
    const int32_t origin[3] = {originMicrosteps.X, originMicrosteps.Y, originMicrosteps.Z};
    for (int axis = 0; axis < 3; ++axis) {
        const AxisRange& range = travel.axes[static_cast<size_t>(axis)];
        // In microsteps, then inwards to whole micrometres: the place fenced never grows.
        const int64_t minSteps = int64_t{range.minUm} * kMicrostepsPerUm - origin[axis];
        const int64_t maxSteps = int64_t{range.maxUm} * kMicrostepsPerUm - origin[axis];
        // Example: X from -2000 to 1000 µm with the origin moved 12 microsteps. The minimum
        // becomes -50012 / 25 = -2000.48, which ceil takes to -2000. The maximum becomes 24988 /
        // 25 = 999.52, which floor takes to 999.
        const int64_t minUm = static_cast<int64_t>(std::ceil(double(minSteps) / kMicrostepsPerUm));
        const int64_t maxUm = static_cast<int64_t>(std::floor(double(maxSteps) / kMicrostepsPerUm));
        // A one-micrometre axis at 5 µm, with a shift of 12 microsteps, gives ceil(4.52) = 5 and
        // floor(4.52) = 4; the minimum is above the maximum, so nothing is returned.
        if (minUm > maxUm || minUm > kTravelLimitUm || maxUm < -kTravelLimitUm)
            return std::nullopt;
        moved.axes[static_cast<size_t>(axis)] = {
            static_cast<int32_t>(std::max<int64_t>(minUm, -kTravelLimitUm)),
            static_cast<int32_t>(std::min<int64_t>(maxUm, kTravelLimitUm))};
    }
    return moved;
}

void SafeTravelGuard::take(const SafeTravelLoadResult& loaded, const QString& loadedFrom)
{
    const QString path = loadedFrom;  // a copy: `loadedFrom` may be the path followed, which set() clears
    // A damaged load leaves travel_ as it was; only damagedPath_ and the salvage change.
    if (loaded.status == SafeTravelLoad::Damaged) {
        setDamaged(path);
        salvage_ = loaded.salvage;
    } else {
        set(loaded.values);
    }
    // Set after set(), which clears followed_. Damaged and Loaded both count as kept.
    followed_ = path;
    kept_ = loaded.status != SafeTravelLoad::Missing;
}

bool SafeTravelGuard::refresh()
{
    // Nothing is followed after set(), so there is nothing to read again.
    if (followed_.isEmpty())
        return false;
    const SafeTravel before = travel_;
    const bool wasDamaged = damaged();
    const bool wasKept = kept_;
    take(loadSafeTravelFile(followed_), followed_);
    // Counts as a change if the box, the damaged state or whether the file exists differs from
    // before the reload.
    return before != travel_ || wasDamaged != damaged() || wasKept != kept_;
}

bool SafeTravelGuard::isOutside(const StagePosition& microsteps) const
{
    return !damaged() && outside(microsteps).has_value();
}

std::optional<QString> SafeTravelGuard::refusal(const StagePosition& targetMicrosteps,
                                                const std::optional<StagePosition>& fromMicrosteps) const
{
    if (damaged())
        return QStringLiteral(
                   "The safe travel file %1 cannot be read, so no move is sent until the safe "
                   "travel is set again (Setup > Safe Travel). Nothing was moved.")
            .arg(QDir::toNativeSeparators(damagedPath_));
    if (const std::optional<QString> where = outside(targetMicrosteps, fromMicrosteps)) {
        QString text = *where + QStringLiteral(". Nothing was moved.");
        // Without a starting position this tests nothing extra; with one, the hint is added only
        // when the stage itself stands outside the box.
        if (fromMicrosteps && outside(*fromMicrosteps))
            text += QStringLiteral(
                " The stage is outside the safe travel: a move that brings each axis back into it, or "
                "towards it, or leaves the axis where it is, is allowed.");
        return text;
    }
    return std::nullopt;
}

std::optional<QString> SafeTravelGuard::outside(const StagePosition& targetMicrosteps,
                                                const std::optional<StagePosition>& fromMicrosteps) const
{
    if (damaged())
        return QStringLiteral("the safe travel file cannot be read, so every move is refused");
    if (!travel_.enabled)
        return std::nullopt;
    // The zeros used when no starting position is given are never read, because the test that uses
    // them needs fromMicrosteps.
    const int32_t targets[3] = {targetMicrosteps.X, targetMicrosteps.Y, targetMicrosteps.Z};
    const int32_t from[3] = {fromMicrosteps ? fromMicrosteps->X : 0, fromMicrosteps ? fromMicrosteps->Y : 0,
                             fromMicrosteps ? fromMicrosteps->Z : 0};
    for (int axis = 0; axis < 3; ++axis) {
        const AxisRange& range = travel_.axes[static_cast<size_t>(axis)];
        // Compared in microsteps: a target a fraction of a micrometre beyond a bound is outside it.
        const int64_t target = targets[axis];
        const int64_t low = int64_t{range.minUm} * kMicrostepsPerUm;
        const int64_t high = int64_t{range.maxUm} * kMicrostepsPerUm;
        // Both bounds are inclusive: with a maximum of 1000 µm (25000 microsteps), 25001
        // microsteps (1000.04 µm) is refused.
        if (target >= low && target <= high)
            continue;
        if (fromMicrosteps) {
            // A stage already outside may stay there on this axis, or come closer without passing the
            // box: every point on the way is then no further out than where it stands.
            const int64_t at = from[axis];
            // Example: the box is -50000 to 25000 microsteps and the stage stands at 30000. A
            // target of 27000 or -50000 passes. A target of -60000 overshoots the box and is
            // refused, as is 31000.
            if (target == at || (at < low && target > at && target <= high) ||
                (at > high && target < at && target >= low))
                continue;
        }
        // Axes are checked X, Y, Z, so only the first failing axis is named.
        return QStringLiteral("%1 %2 \u00b5m is outside the safe travel (%3 to %4 \u00b5m)")
            .arg(QLatin1Char(kAxisNames[axis]))
            .arg(signedUmOfMicrosteps(targets[axis]), signedUm(range.minUm), signedUm(range.maxUm));
    }
    return std::nullopt;
}

}  // namespace vorix
