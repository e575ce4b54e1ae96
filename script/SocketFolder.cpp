#include "SocketFolder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace vorix::script {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

SocketFolder socketFolder(bool create)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = QDir::isAbsolutePath(runtime)
                             ? QDir(runtime).filePath(QStringLiteral("vorix"))
                             : QDir(QDir::tempPath()).filePath(QStringLiteral("vorix-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return {{}, QStringLiteral("cannot look at %1: %2").arg(path, systemError())};
        if (!create)
            return {{}, QStringLiteral("%1 does not exist").arg(path)};
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {{}, QStringLiteral("cannot make %1: %2").arg(path, systemError())};
        if (::lstat(native.constData(), &info) != 0)
            return {{}, QStringLiteral("cannot look at %1: %2").arg(path, systemError())};
    }
    // lstat: a symbolic link is refused as it stands, wherever it points.
    if (!S_ISDIR(info.st_mode))
        return {{}, QStringLiteral("%1 is not a folder").arg(path)};
    if (info.st_uid != ::getuid())
        return {{}, QStringLiteral("%1 belongs to another user").arg(path)};
    if ((info.st_mode & 077) != 0) {
        if (!create || ::chmod(native.constData(), 0700) != 0)
            return {{}, QStringLiteral("%1 can be entered by other users").arg(path)};
    }
    return {path, {}};
}

QString socketPath(const QString& folder, const QString& portName)
{
    QString name;
    for (const QChar c : portName)
        name += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

}  // namespace vorix::script
