// The Define Position dialog: X, Y and Z of a preset position in whole micrometres, typed in or taken
// from where the stage is now. The caller sets the caption and the starting values, runs the dialog
// and takes m_nX, m_nY and m_nZ afterwards however it was closed: OK stores all three, a refused OK
// stores the fields before the refused one, Get Current Position stores what the controller reports.
#pragma once

#include "geometry/Units.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;

namespace vorix {

class Prompter;

inline const char* const kEnterPositionInteger = "Please enter an integer.";
inline const char* const kEnterPositionInRange = "Please enter an integer between -12700 and 12700.";

class CDefinePositionDlg : public QDialog {
    Q_OBJECT
public:
    // getCurrentPositionUm asks the controller where the stage is, moves the window's marker there and
    // gives the position in micrometres.
    CDefinePositionDlg(Prompter& prompter, std::function<UmPosition()> getCurrentPositionUm,
                       QWidget* parent = nullptr);

    QString m_strCaption;
    int m_nX = 0;  // um
    int m_nY = 0;
    int m_nZ = 0;

    QLineEdit* edit(int axis) const { return m_edits[axis]; }  // 0 X, 1 Y, 2 Z

public slots:
    void accept() override;       // OK: stores the fields in order, stopping at the first bad one
    void OnGetCurrentPosition();  // button 1072

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showValues();

    Prompter& m_prompter;
    std::function<UmPosition()> m_getCurrentPositionUm;
    QLineEdit* m_edits[3] = {};
};

}  // namespace vorix
