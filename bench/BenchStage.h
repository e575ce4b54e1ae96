// Where the benchmarks of moves and runs start: the tests' stage fixture on a controller that keeps real
// time and paces its replies at the line's speed, with the settings a lab starts from. Messages are
// printed and answered No, so a run that goes wrong ends instead of waiting for a person.
#pragma once

#include "StageFixture.h"

#include <QApplication>
#include <cstdio>

namespace vorix::bench {

// Velocity 1000 um/s at low resolution, 9600 baud.
inline const char* const kDefaultSettings = "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1";

// The same settings at another baud rate.
inline QByteArray settingsAtBaud(int baud)
{
    return "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 " + QByteArray::number(baud) + ",N,8,1";
}

class BenchStage : public test::StageFixture {
public:
    explicit BenchStage(sim::SimulatedController::Options options = {1.0, true, 0},
                        const QByteArray& settingsLine = kDefaultSettings)
        : StageFixture(options)
    {
        writeSettings(settingsLine);
        prompter.onMessage([](const test::ShownPrompt& shown) {
            std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
        });
    }

    // Builds the window on the controller; false when the controller's line could not be opened.
    bool open()
    {
        if (!device.running())
            return false;
        start();
        QApplication::processEvents();
        return true;
    }
};

}  // namespace vorix::bench
