// Setup > Safe Travel: the box that no move leaves while it is on. A minimum and a maximum for each
// axis in micrometres, the switch that turns the limits on, and beside each bound a button that takes
// it from where the stage is (jog to the edge at the bench, then press the button). OK checks the
// values, writes the file beside the settings file and puts the box in force.
#pragma once

#include "settings/SafeTravel.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vorix {

class Prompter;

inline const char* const kSafeTravelCaption = "Safe Travel";

class CSafeTravelDlg : public QDialog {
    Q_OBJECT
public:
    // `guard` is the box in force, which OK replaces; `readPosition` asks the controller where the
    // stage is, in microsteps; `path` is where the box is kept.
    CSafeTravelDlg(SafeTravelGuard& guard, std::function<StagePosition()> readPosition, const QString& path,
                   Prompter& prompter, QWidget* parent = nullptr);

    QCheckBox* enabledBox() const { return enabled_; }
    // axis 0..2 (X, Y, Z); bound 0 the minimum, 1 the maximum
    QLineEdit* edit(int axis, int bound) const { return edits_[axis][bound]; }
    QPushButton* useCurrentButton(int axis, int bound) const { return useCurrent_[axis][bound]; }

    // The box as the controls show it; nothing, with the user told, when a value is not a whole number.
    std::optional<SafeTravel> enteredTravel();

public slots:
    void accept() override;

private:
    void useCurrentPosition(int axis, int bound);
    void warn(const QString& text);

    SafeTravelGuard& guard_;
    std::function<StagePosition()> readPosition_;
    QString path_;
    Prompter& prompter_;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* edits_[3][2] = {};
    QPushButton* useCurrent_[3][2] = {};
};

}  // namespace vorix
