/*
 * Builds each command as a leading byte, little-endian fields and a closing CR, and reads replies
 * by assembling little-endian integers at given offsets. The decoders check only the length: a
 * short record gives no value, or 19 zeros for the status record. endsReply is the separate check
 * on the closing byte.
 */
#include "Protocol.h"

namespace vorix::protocol {

namespace {

void appendLe16(QByteArray& out, uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void appendLe32(QByteArray& out, int32_t value)
{
    // Signed values go out in two's complement: -1 becomes FF FF FF FF, and 0x01020304 becomes 04
    // 03 02 01.
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

QByteArray letter(char command)
{
    return QByteArray{} + command + kCR;
}

QByteArray withSlot(char command, int slot)
{
    // The slot is cast to 16 bits, so only its low two bytes are sent.
    QByteArray out(1, command);
    appendLe16(out, static_cast<uint16_t>(slot));
    out.append(kCR);
    return out;
}

uint8_t byteAt(const QByteArray& bytes, int i)
{
    return static_cast<uint8_t>(bytes[i]);
}

}  // namespace

QByteArray positionRequest()
{
    return letter('c');
}
QByteArray continueCommand()
{
    return letter('e');
}
QByteArray interrupt()
{
    return letter(0x03);
}
QByteArray refreshDisplay()
{
    return letter('n');
}
QByteArray reset()
{
    return letter('r');
}
QByteArray setOrigin()
{
    return letter('o');
}
QByteArray absoluteMode()
{
    return letter('a');
}
QByteArray relativeMode()
{
    return letter('b');
}
QByteArray statusRequest()
{
    return letter('s');
}
QByteArray executeProgram(int slot)
{
    return withSlot('k', slot);
}
QByteArray uploadRequest(int slot)
{
    return withSlot('u', slot);
}

QByteArray move(const StagePosition& microsteps)
{
    // One letter, three 4-byte axes and CR make 1 + 12 + 1 = 14 bytes.
    QByteArray out(1, 'm');
    appendLe32(out, microsteps.X);
    appendLe32(out, microsteps.Y);
    appendLe32(out, microsteps.Z);
    out.append(kCR);
    return out;
}

QByteArray velocity(uint16_t word)
{
    QByteArray out(1, 'V');
    appendLe16(out, word);
    out.append(kCR);
    return out;
}

QByteArray downloadHeader(int slot, int16_t count)
{
    QByteArray out(1, 'd');
    appendLe16(out, static_cast<uint16_t>(slot));
    appendLe16(out, static_cast<uint16_t>(count));
    out.append(kCR);
    return out;
}

std::array<QByteArray, 4> downloadStep(const ProgramStep& step)
{
    std::array<QByteArray, 4> writes;
    // velocityWord is cut to its low 16 bits, so 300 goes out as 2C 01. The four pieces add up to
    // 2 + 4 + 4 + 4 = 14 bytes, kDownloadStepSize.
    appendLe16(writes[0], static_cast<uint16_t>(step.velocityWord));
    appendLe32(writes[1], step.X);
    appendLe32(writes[2], step.Y);
    appendLe32(writes[3], step.Z);
    return writes;
}

int16_t decodeInt16(const QByteArray& bytes, int offset)
{
    // Bytes FF FF give 0xFFFF, which the cast turns into -1; bytes 2C 01 give 300.
    return static_cast<int16_t>(byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8));
}

int32_t decodeInt32(const QByteArray& bytes, int offset)
{
    uint32_t v = 0;
    // Works from the highest byte down, so earlier bytes end up lower: 01 00 00 00 gives 1.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | byteAt(bytes, offset + i);
    return static_cast<int32_t>(v);
}

std::optional<StagePosition> decodePosition(const QByteArray& reply)
{
    if (reply.size() < 12)
        return std::nullopt;
    return StagePosition{decodeInt32(reply, 0), decodeInt32(reply, 4), decodeInt32(reply, 8)};
}

bool endsReply(const QByteArray& reply)
{
    return !reply.isEmpty() && reply.back() == kCR;
}

std::optional<ProgramStep> decodeUploadRecord(const QByteArray& record)
{
    if (record.size() < kUploadRecordSize)
        return std::nullopt;
    return ProgramStep{decodeInt32(record, 0), decodeInt32(record, 4), decodeInt32(record, 8),
                       decodeInt32(record, 12)};
}

std::array<int, 19> decodeStatusRecord(const QByteArray& record)
{
    std::array<int, 19> values{};
    if (record.size() < kStatusRecordSize)
        return values;
    int v = 0;
    for (int i = 0; i < 4; ++i)
        values[v++] = byteAt(record, i);
    // The record is four single bytes, five 16-bit values at 4..13, two bytes at 14 and 15, and
    // eight 16-bit values at 16..31: 4 + 5 + 2 + 8 = 19.
    for (int offset = 4; offset < 14; offset += 2)
        values[v++] = decodeInt16(record, offset);
    values[v++] = byteAt(record, 14);
    values[v++] = byteAt(record, 15);
    for (int offset = 16; offset < 32; offset += 2)
        values[v++] = decodeInt16(record, offset);
    return values;
}

}  // namespace vorix::protocol
