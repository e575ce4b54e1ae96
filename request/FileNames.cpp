#include "FileNames.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vorix::cli {

namespace {

// Names whose meaning depends on the process that opens them.
bool underProcessFolders(const QString& absolute)
{
    for (const char* folder : {"/dev", "/proc"}) {
        const QLatin1String root(folder);
        if (absolute == root || absolute.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The path with every link resolved; nothing when it cannot be resolved.
QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return {};
    return QFile::decodeName(buffer);
}

}  // namespace

StreamCopy copyStream(QFileDevice& from, QIODevice& to)
{
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = from.read(1 << 16);
        if (chunk.isEmpty())
            return from.error() == QFileDevice::NoError ? StreamCopy::Copied : StreamCopy::ReadFailed;
        // A device that never ends (/dev/zero) is no command list: the copy stops at its bound.
        copied += chunk.size();
        if (copied > kLargestCopiedStream)
            return StreamCopy::TooLong;
        if (to.write(chunk) != chunk.size())
            return StreamCopy::WriteFailed;
    }
}

bool namesSharedRegularFile(const QString& path, QString* canonical)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (underProcessFolders(absolute))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) == 0) {
        const QString real = resolved(absolute);
        if (real.isEmpty() || underProcessFolders(real) || !S_ISREG(info.st_mode))
            return false;
        if (canonical)
            *canonical = real;
        return true;
    }
    if (errno != ENOENT)
        return false;
    // Not there yet: its folder decides, and the name is kept as it is (a link that leads nowhere is
    // not followed).
    struct stat link {};
    if (::lstat(QFile::encodeName(absolute).constData(), &link) == 0)
        return false;
    const QFileInfo info2(absolute);
    const QString folder = resolved(info2.absolutePath());
    if (folder.isEmpty() || underProcessFolders(folder))
        return false;
    if (canonical)
        *canonical = QDir(folder).filePath(info2.fileName());
    return true;
}

}  // namespace vorix::cli
