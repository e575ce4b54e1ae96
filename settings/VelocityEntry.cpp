/*
 * Checks a typed velocity in three steps and stops at the first one that fails; a rejection
 * carries velocity 0.
 */
#include "VelocityEntry.h"

#include "geometry/Units.h"

#include <optional>

namespace vorix {

VelocityCheck checkVelocityEntry(const QString& text, int resolution)
{
    const std::optional<int64_t> value = wholeInteger(text);
    if (!value)
        return {VelocityEntry::NotInteger, 0};
    if (*value < 0 || *value > kVelocityMax)
        return {VelocityEntry::OutOfRange, 0};
    // This is checked after the range, so 7000 at resolution 1021 gives OutOfRange, while 2000 at
    // 1021 gives TooFastForHighResolution.
    if (resolution == kResolutionHigh && *value > kHighResolutionVelocityMax)
        return {VelocityEntry::TooFastForHighResolution, 0};
    return {VelocityEntry::Accepted, static_cast<uint16_t>(*value)};
}

}  // namespace vorix
