// Bytes written as hex in a test's tables: "6D FF 0D" (spaces are for reading only).
#pragma once

#include <QByteArray>

namespace vorix::test {

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

}  // namespace vorix::test
