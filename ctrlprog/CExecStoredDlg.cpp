/*
 * Builds the "Execute Program Stored in Controller" dialog and hands each of its buttons to m_run,
 * which is built with the same host and prompter. Select Program first asks m_run.MaySelect(),
 * then runs the program-number dialog. If the host then holds a selected program, that program is
 * read back under a progress window. Execute passes the chosen Absolute or Relative mode, and
 * Continue and Halt are forwarded unchanged. Leaving the dialog, by Exit or by Escape, goes
 * through reject and waits on m_run.MayExit().
 */
#include "CExecStoredDlg.h"

#include "CProgramNumberDlg.h"
#include "CTransferProgress.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "res/Resources.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <tuple>

namespace vorix {

CExecStoredDlg::CExecStoredDlg(StageHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_host(host), m_prompter(prompter), m_run(host, prompter, this)
{
    setObjectName(QStringLiteral("176"));
    setWindowTitle(QStringLiteral("    Execute Program Stored in Controller"));
    setWindowIcon(res::applicationIcon());
    auto* layout = new QHBoxLayout(this);
    auto* execute = new QGroupBox(QStringLiteral("Execute"), this);
    auto* buttons = new QVBoxLayout(execute);
    // Each entry gives a control id, a caption and the member to fill. The loop names each button
    // by its id, so button(id) and lookups by object name find it. autoDefault is off, so Enter in
    // the dialog presses none of them.
    const std::tuple<int, const char*, QPushButton**> commands[] = {{1039, "Select Program", &m_select},
                                                                    {1040, "Execute", &m_execute},
                                                                    {1037, "Continue", &m_continue},
                                                                    {1038, "Halt", &m_halt}};
    for (const auto& [id, text, member] : commands) {
        auto* button = new QPushButton(QString::fromLatin1(text), execute);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        *member = button;
    }
    layout->addWidget(execute);

    auto* column = new QVBoxLayout;
    auto* mode = new QGroupBox(QStringLiteral("Execution Mode"), this);
    auto* modes = new QVBoxLayout(mode);
    m_absolute = new QRadioButton(QStringLiteral("Absolute"), mode);
    m_absolute->setObjectName(QStringLiteral("1035"));
    m_relative = new QRadioButton(QStringLiteral("Relative"), mode);
    m_relative->setObjectName(QStringLiteral("1036"));
    // Absolute is checked at start, so Execute runs Absolute unless the user picks Relative.
    m_absolute->setChecked(true);
    modes->addWidget(m_absolute);
    modes->addWidget(m_relative);
    column->addWidget(mode);
    // The controller runs a Relative program from wherever the stage stands: the computer cannot tell
    // where its moves end, so the safe travel cannot hold them.
    m_relativeNote = new QLabel(QString::fromLatin1(kRelativeRunNotChecked), this);
    m_relativeNote->setWordWrap(true);
    m_relativeNote->setVisible(false);
    column->addWidget(m_relativeNote);
    // The note is set only when Relative toggles. It shows only while Relative is checked and the
    // safe travel is active at that moment.
    connect(m_relative, &QRadioButton::toggled, this, [this](bool relative) {
        m_relativeNote->setVisible(relative && m_host.commands().safeTravel().active());
    });
    m_exit = new QPushButton(QStringLiteral("Exit"), this);
    m_exit->setObjectName(QStringLiteral("2"));
    m_exit->setAutoDefault(false);
    column->addWidget(m_exit);
    column->addStretch();
    layout->addLayout(column);

    connect(m_select, &QPushButton::clicked, this, &CExecStoredDlg::OnSelectProgram);
    connect(m_execute, &QPushButton::clicked, this, &CExecStoredDlg::OnExecute);
    connect(m_continue, &QPushButton::clicked, this, &CExecStoredDlg::OnContinue);
    connect(m_halt, &QPushButton::clicked, this, &CExecStoredDlg::OnHalt);
    // Exit goes to the overridden reject, the same path as Escape, so MayExit decides both.
    connect(m_exit, &QPushButton::clicked, this, &CExecStoredDlg::reject);
}

// The ids match the object names set in the constructor. Any other id gives nullptr.
QPushButton* CExecStoredDlg::button(int id) const
{
    switch (id) {
        case 1039:
            return m_select;
        case 1040:
            return m_execute;
        case 1037:
            return m_continue;
        case 1038:
            return m_halt;
        case 2:
            return m_exit;
        default:
            return nullptr;
    }
}

void CExecStoredDlg::OnSelectProgram()
{
    if (!m_run.MaySelect())
        return;
    CSelectProgramDlg select(m_host, m_prompter, this);
    select.exec();
    // A selected program of -1 means none is chosen after the dialog closes, and nothing is read.
    if (m_host.selectedProgram() == -1)
        return;
    // The progress window lives only for the probe. %1 and %2 are the steps read and the count the
    // controller announced.
    CTransferProgress progress(QStringLiteral("Select Controller Program"),
                               QStringLiteral("Reading step %1 of %2 of the program"), this);
    m_run.ProbeSelection(progress.reporter());
}

void CExecStoredDlg::OnExecute()
{
    m_run.Execute(m_relative->isChecked() ? ExecutionMode::Relative : ExecutionMode::Absolute);
}

void CExecStoredDlg::OnContinue()
{
    m_run.Continue();
}

void CExecStoredDlg::OnHalt()
{
    m_run.Halt();
}

// When MayExit refuses, the dialog simply stays open.
void CExecStoredDlg::reject()
{
    if (m_run.MayExit())
        QDialog::reject();
}

}  // namespace vorix
