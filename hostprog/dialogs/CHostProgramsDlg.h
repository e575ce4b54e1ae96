// The Execute Host Programs window: choose a command-list file, run it once or in a loop, halt it.
// Modal over the stage window; the runs themselves are HostProgramRunner's.
#pragma once

#include "hostprog/HostProgramRunner.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace vorix {

class CHostProgramsDlg : public QDialog {
    Q_OBJECT
public:
    CHostProgramsDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);
    ~CHostProgramsDlg() override;

    HostProgramRunner& runner() { return runner_; }
    QLineEdit* stepsEdit() const { return m_stepsEdit; }
    // Where the run stands, or stood when it ended.
    QLabel* progressLabel() const { return m_progress; }

public slots:
    // Exit, the close box and Escape: refused while a run is in progress.
    void reject() override;

private:
    void afterRun();
    // The chosen file's path goes to the stage window's plan, read as the run will read it.
    void showChosenList();

    StageHost& host_;
    HostProgramRunner runner_;
    QLineEdit* m_stepsEdit = nullptr;
    QLabel* m_progress = nullptr;
};

}  // namespace vorix
