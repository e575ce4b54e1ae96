#pragma once

// Reading and writing the files a test sets up or checks. A file that cannot be opened, read or
// written is a broken set-up, not a product fault, so it stops the test binary with the path and
// the reason instead of passing an empty result on.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace vorix::test {

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.flush())
        qFatal("test set-up: cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test check: cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return file.readAll();
}

}  // namespace vorix::test
