// Why a serial device cannot be opened, in the words a person at a terminal can act on: the system's
// reason, with what to do about it.
#pragma once

#include <QString>

namespace vorix::cli {

// The reason for an open that failed with the system error `error` (errno), "" when there is none to
// give. `holder` names the program that has the device open ("minicom (pid 812)"), when known.
QString portFailureReason(int error, const QString& holder);

// Looks at the device now: another program holding it open, or the error an open of it gives.
QString diagnosePortFailure(const QString& device);

}  // namespace vorix::cli
