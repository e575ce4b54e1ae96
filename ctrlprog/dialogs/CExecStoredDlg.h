// "Execute Program Stored in Controller": choose a slot, choose absolute or relative execution, run,
// and during the run continue after a pause step or halt. The run itself is a StoredProgramRun.
#pragma once

#include "ctrlprog/StoredProgramRun.h"

#include "geometry/PlanPath.h"

#include <QDialog>

class QPushButton;
class QRadioButton;
class QLabel;

namespace vorix {

class CExecStoredDlg : public QDialog {
    Q_OBJECT
public:
    CExecStoredDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QPushButton* button(int id) const;  // 1039, 1040, 1037, 1038 or 2; nullptr for another id
    QRadioButton* absoluteButton() const { return m_absolute; }  // 1035
    QRadioButton* relativeButton() const { return m_relative; }  // 1036
    const StoredProgramRun& run() const { return m_run; }
    // During a run: the program, its step count and the time since Execute; afterwards how long it
    // took.
    QLabel* runLabel() const { return m_runLabel; }
    // What the user may need to do while the run waits (the program may have ended); hidden otherwise.
    QLabel* runNote() const { return m_runNote; }

public slots:
    void OnSelectProgram();  // 1039
    void OnExecute();        // 1040
    void OnContinue();       // 1037
    void OnHalt();           // 1038
    void reject() override;  // Exit (2), Escape and the close box

private:
    StageHost& m_host;
    Prompter& m_prompter;
    StoredProgramRun m_run;
    QPushButton* m_select = nullptr;    // 1039
    QPushButton* m_execute = nullptr;   // 1040
    QPushButton* m_continue = nullptr;  // 1037
    QPushButton* m_halt = nullptr;      // 1038
    QPushButton* m_exit = nullptr;      // 2
    QRadioButton* m_absolute = nullptr;
    QRadioButton* m_relative = nullptr;
    QLabel* m_runLabel = nullptr;
    QLabel* m_runNote = nullptr;
};

// What the plan draws of a stored program's steps: the targets of an Absolute run, point to point,
// with its pause steps; nothing for a Relative run, which starts wherever the stage stands.
PlanPath storedProgramPath(const std::vector<ProgramStep>& steps, ExecutionMode mode);

}  // namespace vorix
