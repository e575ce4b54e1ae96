// The resolution dialog: high (0.04 um steps) or low (0.20 um steps). High resolution is refused while
// the velocity is above what the controller runs at in high resolution (1310 um/s).
#pragma once

#include <QDialog>

class QButtonGroup;

namespace vorix {

class Prompter;
class SpeedHost;

inline const char* const kCannotSetHighResolution =
    "Can not set resolution to high! \r\nAt high resolution, the speed has to be less than 1310";
inline const char* const kResolutionNote =
    "NOTE: resolution change does not affect manual input and resolution displayed on VFD, please see help";

class CResolutionDlg : public QDialog {
    Q_OBJECT
public:
    CResolutionDlg(SpeedHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QButtonGroup* resolutionGroup() const { return m_group; }

public slots:
    // OK. With neither choice selected (the stored resolution was neither) it closes without a change.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SpeedHost& m_host;
    Prompter& m_prompter;
    QButtonGroup* m_group = nullptr;
};

}  // namespace vorix
