// Where each port name of the settings ("COM1".."COM4") leads on this system.
// On Linux the names map to devices, /dev/ttyS0../dev/ttyS3 by default, and any name can be sent
// elsewhere (a USB adapter, or the simulated controller's pseudo-terminal). On Windows the names
// go to the system unchanged.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace vorix {

class PortMap {
public:
    PortMap();  // the system defaults

    // Takes "COMn=DEVICE" as given on the command line; false when the text is not of that form.
    bool addMapping(const QString& assignment);
    void map(const QString& portName, const QString& device);
    // Sends COM1 to COM4 to `device`, except the names a command-line mapping has sent elsewhere
    // (the simulated controller: any choice in the communications dialog finds it).
    void mapUnassignedTo(const QString& device);
    QString deviceFor(const QString& portName) const;

private:
    QMap<QString, QString> devices_;
    QStringList assigned_;  // names given by addMapping
};

}  // namespace vorix
