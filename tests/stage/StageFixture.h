// A stage window started on the simulated controller in a temporary working directory, with the
// settings file a test writes, a scripted prompter and a recorded communications choice.
#pragma once

#include "ExitTrap.h"
#include "FakeLinkClock.h"
#include "HexBytes.h"
#include "ModalWatcher.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "link/Protocol.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QApplication>
// A fixture problem fails the test in the test's own framework; a benchmark that borrows the fixture
// defines VORIX_FIXTURE_OUTSIDE_TESTS and has it printed.
#if defined(VORIX_FIXTURE_OUTSIDE_TESTS)
#include <cstdio>
#elif __has_include(<QTest>)
#include <QTest>
#else
#include <gtest/gtest.h>
#endif
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace vorix::test {

// The commands on the wire, framed one by one: the command byte, its fields and CR. Bytes that do
// not frame end the list as one entry of their own, which no command compares equal to.
inline QList<QByteArray> commandsOnWire(const QByteArray& wire)
{
    QList<QByteArray> commands;
    qsizetype at = 0;
    while (at < wire.size()) {
        qsizetype size = 2;  // a command byte and CR
        switch (wire[at]) {
            case 'm':
                size = 14;
                break;  // X, Y, Z
            case 'V':
                size = 4;
                break;  // the velocity word
            case 'k':
            case 'u':
                size = 4;
                break;  // a program slot
            case 'd':
                size = 6;
                break;  // a slot and a step count
            default:
                break;
        }
        if (at + size > wire.size() || wire[at + size - 1] != protocol::kCR) {
            commands << wire.mid(at);
            break;
        }
        commands << wire.mid(at, size);
        at += size;
    }
    return commands;
}

// The targets of the move commands on the wire, in order.
inline QList<StagePosition> movesOnWire(const QByteArray& wire)
{
    QList<StagePosition> moves;
    for (const QByteArray& command : commandsOnWire(wire))
        if (command.size() == 14 && command[0] == 'm')
            moves << *protocol::decodePosition(command.mid(1, 12));
    return moves;
}

// The move command the window sent last, taken apart.
inline StagePosition lastMove(const QByteArray& wire)
{
    const QList<StagePosition> moves = movesOnWire(wire);
    return moves.isEmpty() ? StagePosition{INT32_MIN, INT32_MIN, INT32_MIN} : moves.last();
}

// The push button of a window by its control id.
inline QPushButton* button(QWidget* window, int id)
{
    return window->findChild<QPushButton*>(QString::number(id));
}

// The pointer moves to a point of a widget, with no button held.
inline void hover(QWidget* widget, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), widget->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

class StageFixture {
public:
    explicit StageFixture(double speedFactor = 0)
        : StageFixture(sim::SimulatedController::Options{speedFactor, false, 0})
    {
    }
    explicit StageFixture(sim::SimulatedController::Options options)
        : device(options), previousDir(QDir::currentPath())
    {
        device.start();
        QDir::setCurrent(dir.path());
    }
    // Every test on the fixture ends with each modal window it expected seen and none it did not.
    ~StageFixture()
    {
        const QString modalProblems = modals.problems();
        frame.reset();
        QDir::setCurrent(previousDir);
        if (!modalProblems.isEmpty())
            failTest(modalProblems);
    }

    void writeSettings(const QByteArray& content) { writeFile(dir.filePath("Vorix.ini"), content); }

    // Empty when the window has not written one.
    QByteArray settingsOnDisk() const
    {
        const QString path = dir.filePath("Vorix.ini");
        return QFile::exists(path) ? readFile(path) : QByteArray();
    }

    // Builds the window as the program does: construction, then its bars and first exchanges.
    CMainFrame* start()
    {
        CMainFrame::Setup setup;
        const QString devicePath =
            portDevice.isEmpty() ? QString::fromStdString(device.devicePath()) : portDevice;
        for (int n = 1; n <= 4; ++n)
            setup.ports.map(QStringLiteral("COM%1").arg(n), devicePath);
        setup.commChoice = [this](LinkSettings& chosen) {
            ++commChoices;
            recoveryFlagDuringChoice = chosen.m_bRecoveryOpen;
            windowsShownDuringChoice = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                windowsShownDuringChoice += widget->isVisible() ? 1 : 0;
            if (onCommChoice)
                onCommChoice(chosen);
        };
        if (fakeClock) {
            auto clock = std::make_unique<FakeLinkClock>();
            if (deviceOnLinkClock)
                clock->onTick = [this](int) { device.skipAhead(std::chrono::seconds(1)); };
            setup.clock = std::move(clock);
        }
        frame = std::make_unique<CMainFrame>(settings, prompter, std::move(setup));
        frame->OnCreate();
        frame->show();
        return frame.get();
    }

    // Ports lead to `portDevice`, a link that this points at the simulator's current device: the name
    // stays while the device comes and goes, as a USB adapter's /dev/serial/by-id name does.
    void pointPortAtDevice()
    {
        portDevice = dir.filePath(QStringLiteral("ttyStage"));
        QFile::remove(portDevice);
        QFile::link(QString::fromStdString(device.devicePath()), portDevice);
    }

    QByteArray wire() const { return bytesOf(device.receivedBytes()); }

    // The stage travels on a move the window waits for: where a test acts during a move.
    bool travelling() const { return frame && frame->isBusy() && device.moving(); }

    QTemporaryDir dir;
    sim::SimulatedController device;
    LinkSettings settings;
    ScriptedPrompter prompter;
    ExitTrap exitTrap;
    ModalWatcher modals;  // armed for the fixture's whole life
    std::unique_ptr<CMainFrame> frame;
    std::function<void(LinkSettings&)> onCommChoice;
    // Reply time-outs in milliseconds, for tests of a silent controller: the link's seconds pass at
    // each of its waits for data.
    bool fakeClock = false;
    // With fakeClock, for tests of a late controller: each second the link's clock steps, the device's
    // steps too, so a reply two seconds late is two ticks late. The device's moves then end sooner as
    // well, wherever the link waits.
    bool deviceOnLinkClock = false;
    QString portDevice;  // where the ports lead; empty: the simulator's device
    int commChoices = 0;
    bool recoveryFlagDuringChoice = false;
    int windowsShownDuringChoice = -1;

private:
    static void failTest(const QString& why)
    {
#if defined(VORIX_FIXTURE_OUTSIDE_TESTS)
        std::fprintf(stderr, "%s\n", qPrintable(why));
#elif __has_include(<QTest>)
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
#else
        ADD_FAILURE() << qPrintable(why);
#endif
    }

    QString previousDir;
};

inline const char* const kExampleLine = "COM1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

}  // namespace vorix::test
