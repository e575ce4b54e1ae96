// The controller's byte protocol: every command the program sends and every reply it takes apart.
// Pure functions on bytes; multi-byte fields are little-endian and every command ends with CR.
#pragma once

#include "geometry/Units.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

namespace vorix::protocol {

constexpr char kCR = 0x0D;
constexpr int kPositionReplySize = 13;
constexpr int kStatusRecordSize = 32;
constexpr int kStatusReplySize = 33;
constexpr int kUploadRecordSize = 16;
constexpr int kDownloadStepSize = 14;
constexpr int kDownloadHeaderSize = 6;

// One step of a controller program: the velocity word and a target in microsteps.
// A pause step has all four fields 0.
struct ProgramStep {
    int32_t velocityWord = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    bool isPause() const { return velocityWord == 0 && X == 0 && Y == 0 && Z == 0; }
    friend bool operator==(const ProgramStep&, const ProgramStep&) = default;
};

QByteArray positionRequest();                        // 'c' CR
QByteArray move(const StagePosition& microsteps);    // 'm' X Y Z CR, 14 bytes
QByteArray velocity(uint16_t word);                  // 'V' lo hi CR
QByteArray continueCommand();                        // 'e' CR
QByteArray interrupt();                              // 0x03 CR
QByteArray refreshDisplay();                         // 'n' CR
QByteArray reset();                                  // 'r' CR
QByteArray setOrigin();                              // 'o' CR
QByteArray absoluteMode();                           // 'a' CR
QByteArray relativeMode();                           // 'b' CR
QByteArray executeProgram(int slot);                 // 'k' slot(16) CR
QByteArray statusRequest();                          // 's' CR
QByteArray uploadRequest(int slot);                  // 'u' slot(16) CR
QByteArray downloadHeader(int slot, int16_t count);  // 'd' slot(16) count(16) CR, 6 bytes
// The four writes of one download step: word (2 bytes), X, Y, Z (4 bytes each).
std::array<QByteArray, 4> downloadStep(const ProgramStep& step);

// Reads a position reply (at least 12 bytes; the closing byte is not looked at).
std::optional<StagePosition> decodePosition(const QByteArray& reply);
// Whether a fixed-size reply ends where it should, in CR. The controller ends every reply so; a reply
// that does not was garbled on the line, or is out of step with the requests.
bool endsReply(const QByteArray& reply);
// A 16-bit little-endian signed value at offset (the upload's step count).
int16_t decodeInt16(const QByteArray& bytes, int offset = 0);
int32_t decodeInt32(const QByteArray& bytes, int offset = 0);
// One 16-byte upload record: the velocity value comes sign-extended to 32 bits.
std::optional<ProgramStep> decodeUploadRecord(const QByteArray& record);

// The 19 values of the 32-byte status record, in record order.
std::array<int, 19> decodeStatusRecord(const QByteArray& record);

}  // namespace vorix::protocol
