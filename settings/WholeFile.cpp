#include "WholeFile.h"

#include <QSaveFile>

namespace vorix {

bool writeWholeFile(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    // A directory the user may not write still allows a writable file in it to be written in place,
    // without the safety of the replace.
    file.setDirectWriteFallback(true);
    // Unbuffered, so a short write (a full disk) shows in write()'s count: a buffered QSaveFile flushes
    // at commit() and does not notice when only part of the text got out.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        file.commit();  // discards the temporary file; the old one stays
        return false;
    }
    return file.commit();
}

}  // namespace vorix
