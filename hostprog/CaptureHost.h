// What the capture list needs from whoever owns the stage: the position, the velocity settings, the
// link for the status request, and where a saved or loaded list becomes a path's file.
#pragma once

#include "geometry/Units.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace vorix {

class ControllerCommands;

class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // Asks the controller where the stage is, shows it in the stage window and returns it in
    // whole micrometres.
    virtual UmPosition readPositionUm() = 0;
    virtual uint16_t velocity() const = 0;  // without the resolution bit
    virtual int resolution() const = 0;     // kResolutionLow or kResolutionHigh
    // The busy flag: a move started elsewhere is running, or a run left the flag set.
    virtual bool isBusy() const = 0;
    // A move is on its way, from its command to its read-back. Nothing that opens a question or a
    // file prompt may start then: it would stand between the user and Stop.
    virtual bool moveUnderWay() const { return false; }
    virtual ControllerCommands& commands() = 0;
    // The file becomes the file of the path the capture is defining (path 2, or path 1).
    virtual void assignPathFile(const QString& file) = 0;
    // The list as it stands after a change, for the owner's plan to draw.
    virtual void listChanged(const QStringList& items) { Q_UNUSED(items); }
};

}  // namespace vorix
