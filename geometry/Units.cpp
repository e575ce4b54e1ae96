/*
 * Converts between the controller's microsteps and whole micrometres, and reads integers from
 * typed text and JSON values; each reader bounds its value or refuses it instead of overflowing.
 */
#include "Units.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vorix {

int32_t microstepsToUm(int32_t microsteps)
{
    // Adding half away from zero before the cast truncates rounds to nearest: 38 microsteps give
    // 1.52 + 0.5 = 2.02, so 2 um; -37 give -1.48 - 0.5 = -1.98, so -1 um.
    const double sign = microsteps >= 0 ? 1.0 : -1.0;
    return static_cast<int32_t>(microsteps * 0.04 + sign * 0.5);  // truncation toward zero
}

StagePosition positionToMicrosteps(const UmPosition& um)
{
    return {umToMicrosteps(um.X), umToMicrosteps(um.Y), umToMicrosteps(um.Z)};
}

UmPosition positionToUm(const StagePosition& microsteps)
{
    return {microstepsToUm(microsteps.X), microstepsToUm(microsteps.Y), microstepsToUm(microsteps.Z)};
}

int32_t leadingInteger(const QString& text)
{
    const QString limited = text.left(kControlTextLimit);
    qsizetype i = 0;
    while (i < limited.size() && limited[i].isSpace())
        ++i;
    bool negative = false;
    if (i < limited.size() && (limited[i] == QLatin1Char('-') || limited[i] == QLatin1Char('+')))
        negative = limited[i++] == QLatin1Char('-');
    int64_t value = 0;
    for (; i < limited.size() && limited[i] >= QLatin1Char('0') && limited[i] <= QLatin1Char('9'); ++i)
        value = std::min<int64_t>(value * 10 + (limited[i].unicode() - '0'), int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::optional<int64_t> wholeInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    // The sign is noted before it is skipped; text that is empty or only a sign after trimming
    // gives nothing.
    const bool negative = i < trimmed.size() && trimmed[i] == QLatin1Char('-');
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+')))
        ++i;
    if (i == trimmed.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), int64_t{1} << 40);
    }
    return negative ? -value : value;
}

std::optional<int32_t> wholeInt32(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A fraction such as 3.5, or a whole number past the range such as 2147483648, is refused.
    if (std::floor(number) != number || number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

}  // namespace vorix
