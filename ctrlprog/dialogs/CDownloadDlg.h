// "Download to Controller": command-list files read into one list of program steps (each file read
// appends to it for as long as the dialog is open), and the list sent to a slot of the controller.
#pragma once

#include "ctrlprog/ProgramSteps.h"
#include "ctrlprog/TransferTexts.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

namespace vorix {

class Prompter;
class StageHost;

class CDownloadDlg : public QDialog {
    Q_OBJECT
public:
    CDownloadDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QPushButton* button(int id) const;
    QLabel* countText() const { return m_countText; }        // 1080
    QLabel* commandsText() const { return m_commandsText; }  // 1081

    std::vector<ProgramStep> m_steps;
    int m_nCommands = 0;
    bool m_bFileSelected = false;

public slots:
    void OnSelectFile();    // 1034
    void OnDownloadFile();  // 1033

private:
    StageHost& m_host;
    Prompter& m_prompter;
    QLabel* m_countText = nullptr;
    QLabel* m_commandsText = nullptr;
};

}  // namespace vorix
