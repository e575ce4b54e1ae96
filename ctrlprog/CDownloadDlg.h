// "Download to Controller": command-list files read into one list of program steps (each file read
// appends to it for as long as the dialog is open), and the list sent to a slot of the controller.
#pragma once

#include "ProgramSteps.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

namespace vorix {

class Prompter;
class StageHost;

inline const char* const kDownloadCaption = "DownLoad to Controller";
inline const char* const kSelectFileFirst = "Please select a file first!";
// %1 the slot.
inline const char* const kDownloadCutOff =
    "The program was not stored in slot %1: the line to the controller failed during the download. The "
    "slot's previous program is gone, and the slot may now hold moves that are not in your list. Download "
    "the program again before running it; until a download to slot %1 completes, it will not be run.";
inline const char* const kDownloadUnconfirmed =
    "The controller did not answer at the end of the download, so the program may not be stored in slot %1, "
    "and the slot may hold moves that are not in your list. Download it again before running it; until a "
    "download to slot %1 completes, it will not be run.";
// What the window says while it completes a cut-off download with empty records: %1 done, %2 of them,
// %3 the slot.
inline const char* const kFillerProgress =
    "Completing the cut-off download to program %3 with empty records, so the controller takes commands "
    "again: %1 of %2. Cancel stops this.";
inline const char* const kListTooLong =
    "This file would make the list longer than 32767 steps, the most a program can hold. It was not added.";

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
