// Where each port name of the settings ("COM1".."COM4") leads on this system.
// On Linux the names map to devices, /dev/ttyS0../dev/ttyS3 by default, and any name can be sent
// elsewhere (a USB adapter, or the simulated controller's pseudo-terminal). On Windows the names
// go to the system unchanged.
#pragma once

#include <QMap>
#include <QString>

namespace vorix {

class PortMap {
public:
    PortMap();  // the system defaults

    // Takes "COMn=DEVICE" as given on the command line; false when the text is not of that form.
    bool addMapping(const QString& assignment);
    void map(const QString& portName, const QString& device);
    QString deviceFor(const QString& portName) const;

private:
    QMap<QString, QString> devices_;
};

}  // namespace vorix
