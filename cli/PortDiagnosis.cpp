/*
 * Explains why a serial device would not open. diagnosePortFailure opens the device itself,
 * non-blocking, only to get errno. When that open works or reports EBUSY, it searches /proc for
 * another process that holds the same device. portFailureReason then names a found holder first;
 * otherwise it maps errno to advice or falls back to strerror.
 */
#include "PortDiagnosis.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vorix::cli {

namespace {

// The first other process that has `device` open, as "name (pid N)"; empty when none can be seen.
QString deviceHolder(const QString& device)
{
    // The path is resolved so that it compares equal to the /proc fd links, which point at the
    // real node; a path that does not exist gives empty and no search.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QString self = QString::number(::getpid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        // Non-numeric /proc entries give 0 from toInt and are skipped.
        if (pid == self || pid.toInt() <= 0)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() != target)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            // E.g. comm "minicom" for pid 812 gives "minicom (pid 812)"; an unreadable or empty
            // comm gives "pid 812".
            return name.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                                  : QStringLiteral("%1 (pid %2)").arg(name, pid);
        }
    }
    return {};
}

}  // namespace

QString portFailureReason(int error, const QString& holder)
{
    if (!holder.isEmpty())
        return QStringLiteral("it is in use by another program, %1").arg(holder);
    switch (error) {
        case 0:
            // No error and no holder means the device opened, so there is no reason to give.
            return {};
        case EACCES:
        case EPERM:
            return QStringLiteral(
                "permission denied; a user of serial ports is usually in the group dialout "
                "(sudo usermod -aG dialout $USER, then log in again)");
        case EBUSY:
            return QStringLiteral("it is in use by another program");
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return QStringLiteral(
                "no such device; the serial adapters present are listed by "
                "ls /dev/serial/by-id/");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString diagnosePortFailure(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    // A device that opens here, or is busy, failed for the program that holds it (its lock).
    if (error == 0 || error == EBUSY)
        return portFailureReason(error, deviceHolder(device));
    return portFailureReason(error, {});
}

}  // namespace vorix::cli
