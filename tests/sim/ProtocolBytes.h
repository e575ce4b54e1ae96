// Builders for the bytes a host sends to the controller, and decoders for its replies.
#pragma once

#include "ControllerModel.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vorix::sim::test {

using Bytes = std::vector<uint8_t>;

// Carriage return: it ends every command built here and the position reply; download records go
// without it.
constexpr uint8_t kCr = 0x0D;

// Little-endian, low byte first: 0x1234 goes out as 0x34, 0x12.
inline void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// The two's-complement bits, low byte first: -2 goes out as 0xFE, 0xFF, 0xFF, 0xFF.
inline void put32(Bytes& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        b.push_back(static_cast<uint8_t>((u >> shift) & 0xFF));
}

// Reads the low byte first and reinterprets the result as signed, so 0xFF, 0xFF gives -1; at()
// throws std::out_of_range on a reply that is too short instead of reading past it.
inline int16_t get16(const Bytes& b, size_t at)
{
    return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline int32_t get32(const Bytes& b, size_t at)
{
    // Each byte is widened to uint32_t before shifting, so the shift by 24 stays in unsigned
    // range.
    return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
                                (static_cast<uint32_t>(b.at(at + 2)) << 16) |
                                (static_cast<uint32_t>(b.at(at + 3)) << 24));
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes raw(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A command with no arguments: 'c', 'e', 'n', 'r', 'o', 's', 'a', 'b' or 0x03.
inline Bytes cmd(uint8_t command)
{
    return {command, kCr};
}

// 'm', then x, y and z as 32-bit words, then CR: 14 bytes.
inline Bytes move(Position p)
{
    Bytes b{'m'};
    put32(b, p.x);
    put32(b, p.y);
    put32(b, p.z);
    b.push_back(kCr);
    return b;
}

inline Bytes velocity(uint16_t word)
{
    Bytes b{'V'};
    put16(b, word);
    b.push_back(kCr);
    return b;
}

// 'k' (execute) or 'u' (upload) with a slot.
inline Bytes slotCmd(uint8_t command, int16_t slot)
{
    Bytes b{command};
    put16(b, static_cast<uint16_t>(slot));
    b.push_back(kCr);
    return b;
}

// 'd', slot, step count and CR make 6 bytes; the records follow with no CR of their own.
inline Bytes downloadHeader(int16_t slot, int16_t count)
{
    Bytes b{'d'};
    put16(b, static_cast<uint16_t>(slot));
    put16(b, static_cast<uint16_t>(count));
    b.push_back(kCr);
    return b;
}

// 14 bytes per step: the 16-bit velocity word, then x, y and z.
inline Bytes downloadRecord(const StoredStep& s)
{
    Bytes b;
    put16(b, static_cast<uint16_t>(s.velocityWord));
    put32(b, s.x);
    put32(b, s.y);
    put32(b, s.z);
    return b;
}

// What the device answers to 'c': 13 bytes.
inline Bytes positionReply(Position p)
{
    Bytes b;
    put32(b, p.x);
    put32(b, p.y);
    put32(b, p.z);
    b.push_back(kCr);
    return b;
}

}  // namespace vorix::sim::test
