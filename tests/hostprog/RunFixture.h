// A stage window on the simulated controller with command-list files in its working folder, and the
// bytes that runs of such files put on the wire.
#pragma once

#include "StageFixture.h"
#include "WhenReady.h"
#include "link/Protocol.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace vorix::test {

class RunFixture : public StageFixture {
public:
    explicit RunFixture(double speedFactor = 0) : StageFixture(speedFactor)
    {
        writeSettings(kExampleLine);  // stored velocity 1000 um/s, low resolution
        start();
        device.clearReceived();
    }

    QString writeFile(const QByteArray& content, const QString& name = QStringLiteral("list.dat"))
    {
        const QString file = dir.filePath(name);
        vorix::test::writeFile(file, content);
        return file;
    }

    bool moving() const { return frame->stage().busy() && device.moving(); }
};

// The bytes of one Move line as a run sends them: the move and the two position requests after it.
inline QByteArray moveWire(int32_t xUm, int32_t yUm = 0, int32_t zUm = 0)
{
    return protocol::move({xUm * 25, yUm * 25, zUm * 25}) + protocol::positionRequest() +
           protocol::positionRequest();
}

inline QByteArray storedVelocityWire()
{
    return protocol::velocity(1000);  // the example settings: 1000 um/s, low resolution
}

inline QByteArray haltWire()
{
    return protocol::velocity(1) + protocol::continueCommand() + protocol::interrupt();
}

}  // namespace vorix::test
