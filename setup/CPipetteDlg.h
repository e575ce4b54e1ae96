// Setup > Pipette: the pipette's direction on the stage (its angle to the horizontal, the way along X
// its tip points, and its turn in the X-Y plane), how far a move along it may stray from a straight
// line, how far a route backs out along it, and whether moves between positions take that route.
// OK checks the values, writes the pipette file beside the settings file and hands the values back;
// with "The pipette is set" unticked it removes the file, and the pipette is no longer set.
#pragma once

#include "settings/PipetteSettings.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vorix {

class Prompter;

inline const char* const kPipetteCaption = "Pipette";

class CPipetteDlg : public QDialog {
    Q_OBJECT
public:
    // `current` is the pipette in force (nothing when it is not set); `path` is where it is kept.
    CPipetteDlg(const std::optional<PipetteSettings>& current, const QString& path, Prompter& prompter,
                QWidget* parent = nullptr);

    QCheckBox* setBox() const { return set_; }
    QLineEdit* tiltEdit() const { return tilt_; }
    QComboBox* pointingBox() const { return pointing_; }
    QLineEdit* turnEdit() const { return turn_; }
    QLineEdit* toleranceEdit() const { return tolerance_; }
    QLineEdit* withdrawEdit() const { return withdraw_; }
    QCheckBox* routesBox() const { return routes_; }

    // The values OK accepted and saved (or could not save, the user told); nothing when OK unset the
    // pipette (see cleared()) or the dialog was cancelled.
    const std::optional<PipetteSettings>& accepted() const { return accepted_; }
    // OK took the pipette away: its file is gone.
    bool cleared() const { return cleared_; }

    // The pipette as the controls show it; nothing, with the user told, when a value is not a number.
    std::optional<PipetteSettings> enteredPipette();

public slots:
    void accept() override;

private:
    void warn(const QString& text);

    QString path_;
    Prompter& prompter_;
    QLineEdit* tilt_ = nullptr;
    QComboBox* pointing_ = nullptr;
    QLineEdit* turn_ = nullptr;
    QLineEdit* tolerance_ = nullptr;
    QLineEdit* withdraw_ = nullptr;
    QCheckBox* routes_ = nullptr;
    QCheckBox* set_ = nullptr;
    std::optional<PipetteSettings> accepted_;
    bool cleared_ = false;
};

}  // namespace vorix
