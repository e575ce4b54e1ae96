/*
 * Builds the modal Execute Host Programs window and connects its buttons to the HostProgramRunner:
 * Select File, Execute Once, Loop and Halt. Before a run starts, and after a file is chosen while
 * no run is under way, the chosen file's path goes to the stage window's plan. The runner's
 * progress reports are written to a label. After each run, a close of the stage window that was
 * requested meanwhile closes this window first. When the window is destroyed, the path is taken
 * off the plan.
 */
#include "CHostProgramsDlg.h"

#include "NamedButton.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/StageHost.h"
#include "res/Resources.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix {

CHostProgramsDlg::CHostProgramsDlg(StageHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), host_(host), runner_(host, prompter)
{
    runner_.setOwner(this);
    setObjectName(QStringLiteral("179"));
    setWindowTitle(QStringLiteral("    Execute Host Programs"));
    setWindowIcon(res::applicationIcon());

    auto* layout = new QVBoxLayout(this);
    auto* load = new QGroupBox(QStringLiteral("Load"), this);
    auto* loadRow = new QHBoxLayout(load);
    QPushButton* select = addNamedButton(load, loadRow, 1063, QStringLiteral("Select File"));
    auto* stepsLabel = new QLabel(QStringLiteral("Steps"), load);
    m_stepsEdit = new QLineEdit(load);
    m_stepsEdit->setObjectName(QStringLiteral("1067"));
    m_stepsEdit->setEnabled(false);
    m_stepsEdit->setAccessibleName(stepsLabel->text());
    // The steps field is read-only and disabled. It shows runner_.m_nSteps and is set again after
    // every file choice.
    m_stepsEdit->setText(QString::number(runner_.m_nSteps));
    stepsLabel->setBuddy(m_stepsEdit);
    loadRow->addWidget(stepsLabel);
    loadRow->addWidget(m_stepsEdit);
    layout->addWidget(load);

    auto* execute = new QGroupBox(QStringLiteral("Execute"), this);
    auto* executeRow = new QHBoxLayout(execute);
    QPushButton* once = addNamedButton(execute, executeRow, 1064, QStringLiteral("Execute Once"));
    QPushButton* loop = addNamedButton(execute, executeRow, 1065, QStringLiteral("Loop"));
    layout->addWidget(execute);

    auto* haltBox = new QGroupBox(this);
    auto* haltRow = new QHBoxLayout(haltBox);
    QPushButton* halt = addNamedButton(haltBox, haltRow, 1062, QStringLiteral("Halt"));
    layout->addWidget(haltBox);

    // Keeps the last line reported after the run ends, so the user sees where it stopped.
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("runProgress"));
    m_progress->setAccessibleName(QStringLiteral("Run progress"));
    layout->addWidget(m_progress);
    runner_.setProgressListener([this](const RunProgress& progress) {
        if (progress.line > 0) {
            m_progress->setText(runProgressText(progress));
            m_progress->repaint();
        }
    });

    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    QPushButton* exit = addNamedButton(this, exitRow, 2, QStringLiteral("Exit"));
    layout->addLayout(exitRow);

    connect(select, &QPushButton::clicked, this, [this] {
        runner_.SelectFile();
        m_stepsEdit->setText(QString::number(runner_.m_nSteps));
        if (runner_.m_bIdle)  // a file chosen during a run is that of the next run
            showChosenList();
    });
    connect(once, &QPushButton::clicked, this, [this] {
        if (runner_.m_bIdle)  // the file may have changed since it was chosen
            showChosenList();
        runner_.ExecuteOnce();
        // Called only after ExecuteOnce or Loop has returned, so a close requested during the run
        // is looked at once the run has ended.
        afterRun();
    });
    connect(loop, &QPushButton::clicked, this, [this] {
        if (runner_.m_bIdle)
            showChosenList();
        runner_.Loop();
        afterRun();
    });
    connect(halt, &QPushButton::clicked, this, [this] { runner_.Halt(); });
    connect(exit, &QPushButton::clicked, this, &CHostProgramsDlg::reject);
}

CHostProgramsDlg::~CHostProgramsDlg()
{
    // Passing an empty path stops the stage window's plan from drawing the list once this window
    // is gone.
    host_.showRunList({});
}

void CHostProgramsDlg::showChosenList()
{
    // With no file selected, an empty path is sent, which erases whatever list the plan was
    // drawing.
    host_.showRunList(runner_.m_bFileSelected ? commandListFilePath(runner_.m_strFile) : PlanPath{});
}

void CHostProgramsDlg::afterRun()
{
    // The stage window was asked to close during the run: this window goes first.
    if (host_.closePending() && runner_.m_bIdle)
        QDialog::reject();
}

void CHostProgramsDlg::reject()
{
    // When mayExit() is false, the window stays open and nothing else happens.
    if (runner_.mayExit())
        QDialog::reject();
}

}  // namespace vorix
