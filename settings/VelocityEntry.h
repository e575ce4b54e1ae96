// The velocity a user enters, judged for the resolution in use: 0..6550 um/s, and at most 1310 in
// high resolution. The velocity dialog and the command-line runner take velocities by the same rule.
#pragma once

#include <QString>
#include <cstdint>

namespace vorix {

constexpr int kVelocityMax = 6550;                // um/s
constexpr int kHighResolutionVelocityMax = 1310;  // um/s, the most the controller runs at 0.04 um

enum class VelocityEntry { Accepted, NotInteger, OutOfRange, TooFastForHighResolution };
struct VelocityCheck {
    VelocityEntry result = VelocityEntry::NotInteger;
    uint16_t velocity = 0;  // when Accepted
};

// The typed velocity judged for the resolution in use (1019 low, 1021 high). The text must be a whole
// number: blanks around it and a sign are allowed, nothing else.
VelocityCheck checkVelocityEntry(const QString& text, int resolution);

}  // namespace vorix
