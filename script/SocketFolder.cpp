#include "SocketFolder.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vorix::script {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether `path` is a folder (not a link to one) of this user's that nobody else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The home folder the user database names, whatever HOME says.
QString homeFolder()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return QFile::decodeName(found->pw_dir);
    return {};
}

// The folder that holds the "vorix" folder, and whether it is a runtime folder (which exists already
// and is private) rather than one under the home folder (made as needed).
QString parentFolder(bool* runtime)
{
    *runtime = true;
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(fromEnvironment))
        return fromEnvironment;
    const QString userRuntime = QStringLiteral("/run/user/%1").arg(::getuid());
    if (isPrivateFolder(userRuntime))
        return userRuntime;
    *runtime = false;
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".local/state"));
}

// Removes (when `remove`) or finds the entries of `path` that belong to other users; the problem, or
// empty.
QString othersFiles(const QString& path, bool remove)
{
    QDir folder(path);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString entry = folder.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(entry).constData(), &info) != 0 || info.st_uid == ::getuid())
            continue;
        if (!remove || ::unlink(QFile::encodeName(entry).constData()) != 0)
            return QStringLiteral("%1 holds %2, which belongs to another user").arg(path, name);
    }
    return {};
}

}  // namespace

SocketFolder socketFolder(bool create)
{
    bool runtime = true;
    const QString parent = parentFolder(&runtime);
    if (parent.isEmpty())
        return {{}, QStringLiteral("there is no runtime folder and no home folder for the sockets"), false};
    const QString path = QDir(parent).filePath(QStringLiteral("vorix"));
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return {{}, QStringLiteral("cannot look at %1: %2").arg(path, systemError()), false};
        if (!create)
            return {{}, QStringLiteral("%1 does not exist").arg(path), true};
        // Under the home folder, the folders above are made as a desktop would make them.
        if (!runtime && !QDir().mkpath(parent))
            return {{}, QStringLiteral("cannot make %1").arg(parent), false};
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return {{}, QStringLiteral("cannot make %1: %2").arg(path, systemError()), false};
        if (::lstat(native.constData(), &info) != 0)
            return {{}, QStringLiteral("cannot look at %1: %2").arg(path, systemError()), false};
    }
    // lstat: a symbolic link is refused as it stands, wherever it points.
    if (!S_ISDIR(info.st_mode))
        return {{}, QStringLiteral("%1 is not a folder").arg(path), false};
    if (info.st_uid != ::getuid())
        return {{}, QStringLiteral("%1 belongs to another user").arg(path), false};
    if ((info.st_mode & 077) != 0) {
        if (!create || ::chmod(native.constData(), 0700) != 0)
            return {{}, QStringLiteral("%1 can be entered by other users").arg(path), false};
    }
    // Left there while the folder was open to others: a socket of theirs would answer the user's scripts.
    if (const QString others = othersFiles(path, create); !others.isEmpty())
        return {{}, others, false};
    return {path, {}, false};
}

QString socketPath(const QString& folder, const QString& portName, bool simulated)
{
    QString name;
    for (const QChar c : portName)
        name += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return QDir(folder).filePath(
        name + (simulated ? QStringLiteral(".simulated.socket") : QStringLiteral(".socket")));
}

QString movedPointerPath(const QString& folder, const QString& portName, bool simulated)
{
    QString path = socketPath(folder, portName, simulated);
    path.chop(int(qstrlen(".socket")));
    return path + QStringLiteral(".moved");
}

namespace {
std::optional<unsigned> takenAsUser;
}  // namespace

void takeAsUserForTests(std::optional<unsigned> uid)
{
    takenAsUser = uid;
}

bool peerIsUser(qintptr fd)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const uid_t user = takenAsUser ? uid_t(*takenAsUser) : ::getuid();
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == user;
}

QString peerProgram(qintptr fd)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer || peer.pid <= 0)
        return {};
    QFile name(QStringLiteral("/proc/%1/comm").arg(peer.pid));
    const QString program =
        name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.read(64)).trimmed() : QString();
    return program.isEmpty() ? QStringLiteral("process %1").arg(peer.pid)
                             : QStringLiteral("%1, process %2").arg(program).arg(peer.pid);
}

bool peerHasHungUp(qintptr fd)
{
    if (fd < 0)
        return true;
    // Both directions shut: the script closed its end (one that only stopped writing still waits for its
    // reply).
    struct pollfd look {
        static_cast<int>(fd), 0, 0
    };
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace vorix::script
