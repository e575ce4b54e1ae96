// The five-line example command list, which the download, upload and run tests share: two speed lines,
// two moves and a pause give three program steps. Here with its steps, the records they make on the
// wire, and the text an upload writes back.
#pragma once

#include "HexBytes.h"
#include "link/Protocol.h"
#include "sim/ControllerModel.h"

#include <QByteArray>
#include <vector>

namespace vorix::test {

inline const QByteArray kFiveLines =
    "Low, 500\r\nMove, 10, -20, 30\r\nPause \r\nHigh, 200\r\nMove, 0, 0, 1\r\n";

// Its steps: velocity word (0x8000 for high resolution), then X, Y, Z in microsteps.
inline const std::vector<protocol::ProgramStep> kFiveLineSteps = {
    {500, 250, -500, 750}, {0, 0, 0, 0}, {0x8000 + 200, 0, 0, 25}};
// The same steps as the controller stores them.
inline const std::vector<sim::StoredStep> kFiveLineStored = {
    {500, 250, -500, 750}, {0, 0, 0, 0}, {0x8000 + 200, 0, 0, 25}};
// The download's records of those steps, after its header.
inline const QByteArray kFiveLineRecords = hexBytes(
    "F4 01  FA 00 00 00  0C FE FF FF  EE 02 00 00"
    "00 00  00 00 00 00  00 00 00 00  00 00 00 00"
    "C8 80  00 00 00 00  00 00 00 00  19 00 00 00");
// The list an upload of those steps writes.
inline const QByteArray kFiveLinesUploaded =
    "Low,  500\r\nMove, 10, -20, 30\r\nPause  \r\nHigh,  200\r\nMove, 0, 0, 1\r\n";

}  // namespace vorix::test
