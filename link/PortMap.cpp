/*
 * Keeps a table from port names to device paths. The constructor fills in the non-Windows
 * defaults, and addMapping and map overwrite entries. mapUnassignedTo fills only the COM1–COM4
 * names that addMapping has not claimed, so it must run after the command-line mappings.
 */
#include "PortMap.h"

#include <QRegularExpression>

namespace vorix {

PortMap::PortMap()
{
#ifndef Q_OS_WIN
    for (int n = 1; n <= 4; ++n)
        devices_.insert(QStringLiteral("COM%1").arg(n), QStringLiteral("/dev/ttyS%1").arg(n - 1));
#endif
}

bool PortMap::addMapping(const QString& assignment)
{
    static const QRegularExpression form(QStringLiteral("^(COM[1-9][0-9]*)=(.+)$"));
    const auto match = form.match(assignment);
    if (!match.hasMatch())
        return false;
    map(match.captured(1), match.captured(2));
    if (!assigned_.contains(match.captured(1)))
        assigned_ << match.captured(1);
    return true;
}

void PortMap::mapUnassignedTo(const QString& device)
{
    for (int n = 1; n <= 4; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (!assigned_.contains(name))
            map(name, device);
    }
}

void PortMap::map(const QString& portName, const QString& device)
{
    devices_.insert(portName, device);
}

QString PortMap::deviceFor(const QString& portName) const
{
    // A name that was never mapped comes back as itself, which is how Windows, with an empty
    // table, gets every name unchanged.
    return devices_.value(portName, portName);
}

}  // namespace vorix
