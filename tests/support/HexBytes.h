// Bytes in tests: written as hex in a table ("6D FF 0D", spaces for reading only), or taken from the
// simulated controller's record.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace vorix::test {

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray bytesOf(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace vorix::test
