// A stage window started on the simulated controller in a temporary working directory, with the
// settings file a test writes, a scripted prompter and a recorded communications choice.
#pragma once

#include "ExitTrap.h"
#include "HexBytes.h"
#include "FakeLinkClock.h"
#include "ScriptedPrompter.h"
#include "link/Protocol.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace vorix::test {

// The move command the window sent last, taken apart.
inline StagePosition lastMove(const QByteArray& wire)
{
    const qsizetype at = wire.lastIndexOf('m');
    if (at < 0 || wire.size() < at + 14)
        return {INT32_MIN, INT32_MIN, INT32_MIN};
    return *protocol::decodePosition(wire.mid(at + 1, 12));
}

class StageFixture {
public:
    explicit StageFixture(double speedFactor = 0)
        : device({speedFactor, false, 0}), previousDir(QDir::currentPath())
    {
        device.start();
        QDir::setCurrent(dir.path());
    }
    ~StageFixture()
    {
        frame.reset();
        QDir::setCurrent(previousDir);
    }

    void writeSettings(const QByteArray& content)
    {
        QFile file(dir.filePath("Vorix.ini"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

    QByteArray settingsOnDisk() const
    {
        QFile file(dir.filePath("Vorix.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Builds the window as the program does: construction, then its bars and first exchanges.
    CMainFrame* start()
    {
        CMainFrame::Setup setup;
        for (int n = 1; n <= 4; ++n)
            setup.ports.map(QStringLiteral("COM%1").arg(n), QString::fromStdString(device.devicePath()));
        setup.commChoice = [this](LinkSettings& chosen) {
            ++commChoices;
            recoveryFlagDuringChoice = chosen.m_bRecoveryOpen;
            windowsShownDuringChoice = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                windowsShownDuringChoice += widget->isVisible() ? 1 : 0;
            if (onCommChoice)
                onCommChoice(chosen);
        };
        if (fakeClock)
            setup.clock = std::make_unique<FakeLinkClock>();
        frame = std::make_unique<CMainFrame>(settings, prompter, std::move(setup));
        frame->OnCreate();
        frame->show();
        return frame.get();
    }

    QByteArray wire() const { return bytesOf(device.receivedBytes()); }

    // Runs `check` once a modal dialog is up, then closes it; returns its title.
    static void whenModalOpens(std::function<void(QWidget*)> check)
    {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, check] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                check(modal);
            }
        });
        timer->start();
    }

    QTemporaryDir dir;
    sim::SimulatedController device;
    LinkSettings settings;
    ScriptedPrompter prompter;
    ExitTrap exitTrap;
    std::unique_ptr<CMainFrame> frame;
    std::function<void(LinkSettings&)> onCommChoice;
    bool fakeClock = false;  // reply time-outs in milliseconds, for tests of a silent controller
    int commChoices = 0;
    bool recoveryFlagDuringChoice = false;
    int windowsShownDuringChoice = -1;

private:
    QString previousDir;
};

inline const char* const kExampleLine = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

}  // namespace vorix::test
