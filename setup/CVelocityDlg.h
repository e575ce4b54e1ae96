// The velocity dialog: the stage's velocity in um/s, 0..6550, and at most 1310 in high resolution.
// OK shows the new velocity in the status bar, keeps it and sends it to the controller; Cancel, which
// is also what Enter does, leaves everything as it was.
#pragma once

#include "settings/VelocityEntry.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;

namespace vorix {

class Prompter;
class SpeedHost;

inline const char* const kEnterInteger = "Please enter an integer.";
inline const char* const kEnterVelocityInRange = "Please enter an integer between 0 and 6550.";
inline const char* const kVelocityTooFastForHigh = "Velocity must be less than 1310 in high resolution mode";

class CVelocityDlg : public QDialog {
    Q_OBJECT
public:
    CVelocityDlg(SpeedHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QLineEdit* velocityEdit() const { return m_edit; }

public slots:
    void accept() override;  // OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refuse(const char* text, const char* caption);

    SpeedHost& m_host;
    Prompter& m_prompter;
    QLineEdit* m_edit = nullptr;
};

}  // namespace vorix
