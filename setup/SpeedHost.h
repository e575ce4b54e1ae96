// What the velocity and resolution dialogs change: the stage window's velocity and resolution, the
// two status-bar panes that show them, the note bar, and the velocity command to the controller.
#pragma once

#include <QString>
#include <cstdint>

namespace vorix {

class SpeedHost {
public:
    virtual ~SpeedHost() = default;
    virtual uint16_t velocity() const = 0;  // m_wVelocity, um/s, without the resolution bit
    virtual void setVelocity(uint16_t velocity) = 0;
    virtual int resolution() const = 0;  // m_nResolution: 1019 low, 1021 high
    virtual void setResolution(int resolution) = 0;
    virtual QString velocityLabel() const = 0;                // m_strVelocityLabel, "Velocity:   "
    virtual void setResolutionText(const QString& text) = 0;  // m_strResolution
    // Status pane 0 (resolution) or 1 (velocity); a leading tab centres the text.
    virtual void setStatusPaneText(int pane, const QString& text) = 0;
    // Draws a note once on the note bar, dark red on light grey; the next repaint of the bar clears it.
    virtual void drawNote(const QString& text) = 0;
    virtual void SendVelocity(uint16_t word) = 0;
};

}  // namespace vorix
