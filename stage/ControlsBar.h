// The controls bar on the right of the stage window: the absolute position edits with Move, the six
// step buttons with the step-size box, Advance and Withdraw along the pipette, and the label that names
// the port in use.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorix {

class ControlsBar : public QWidget {
    Q_OBJECT
public:
    explicit ControlsBar(QWidget* parent = nullptr);

    QLineEdit* edit(int id) const;      // 1001, 1003, 1004
    QPushButton* button(int id) const;  // 1000 Move, 1012..1018 steps, 1090 Advance, 1091 Withdraw
    QComboBox* stepSizeBox() const { return stepSize_; }
    QLabel* connectionLabel() const { return connection_; }

    QString stepSizeText() const;
    void setStepSizeText(const QString& text);
    void showPosition(int x, int y, int z);  // micrometres in the three edits
    // Locks or unlocks the edits and the step-size box during a move.
    void setInputsEnabled(bool enabled);
    // The Move and step buttons follow the idle rule.
    void setCommandsEnabled(bool enabled);
    // Advance and Withdraw need a pipette: without one they stay disabled whatever the rule says.
    void setPipetteSet(bool set);
    // The coordinates shown are from before the controller's origin moved (Set Origin, Reset): they are
    // greyed, and a note with an Update button says so until the position is read again.
    void setPositionStale(bool stale);
    bool positionStale() const { return stale_; }
    QPushButton* updateButton() const { return update_; }
    QLabel* staleNote() const { return staleNote_; }

signals:
    void commandTriggered(int id);
    // Update beside the note of stale coordinates.
    void updateRequested();

private:
    QLineEdit* edits_[3] = {};
    QList<QPushButton*> buttons_;
    QPushButton* pipetteButtons_[2] = {};
    bool pipetteSet_ = false;
    bool commandsEnabled_ = true;
    QComboBox* stepSize_ = nullptr;
    QLabel* connection_ = nullptr;
    QLabel* staleNote_ = nullptr;
    QPushButton* update_ = nullptr;
    bool stale_ = false;
};

}  // namespace vorix
