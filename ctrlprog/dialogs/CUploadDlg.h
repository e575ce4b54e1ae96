// "Upload Program from Controller": the program of the chosen slot read back and saved as a command
// list that the download reads again.
#pragma once

#include "ctrlprog/TransferTexts.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace vorix {

class Prompter;
class StageHost;

class CUploadDlg : public QDialog {
    Q_OBJECT
public:
    CUploadDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QRadioButton* slotButton(int slot) const;  // 1..10, control id 1041 + slot
    int selectedSlot() const;

public slots:
    void OnUpload();  // 1041

private:
    StageHost& m_host;
    Prompter& m_prompter;
};

}  // namespace vorix
