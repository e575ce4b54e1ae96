/*
 * Builds the stored-program dialog and hands each button press to its StoredProgramRun, which
 * holds the run's state and decides what each press may do. Select Program asks for a slot through
 * CSelectProgramDlg, which writes the host's selection, and then probes that slot's steps with a
 * progress window. Execute, when the run is idle, draws the program's path and runs it while a
 * label ticks the elapsed time, then reports how it ended. While a run is under way, a second
 * Execute goes straight to the run. Exit, Escape and the close box all pass through reject(),
 * which closes only when the run allows it.
 */
#include "CExecStoredDlg.h"

#include "CProgramNumberDlg.h"
#include "CTransferProgress.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/StageHost.h"
#include "hostprog/TimeText.h"
#include "link/ControllerCommands.h"
#include "res/Resources.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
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
    // Each entry ties an id and caption to the member that keeps the button. Turning off
    // autoDefault stops Enter from pressing a button just because it has focus.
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
    m_absolute->setChecked(true);
    modes->addWidget(m_absolute);
    modes->addWidget(m_relative);
    column->addWidget(mode);
    m_runLabel = new QLabel(this);
    m_runLabel->setObjectName(QStringLiteral("runProgress"));
    m_runLabel->setAccessibleName(QStringLiteral("Run progress"));
    column->addWidget(m_runLabel);
    m_runNote = new QLabel(this);
    m_runNote->setObjectName(QStringLiteral("runNote"));
    m_runNote->setAccessibleName(QStringLiteral("Run note"));
    m_runNote->setWordWrap(true);
    m_runNote->setVisible(false);
    column->addWidget(m_runNote);
    // The run reports its notes through this listener, and an empty text hides the label again.
    m_run.setNoteListener([this](const QString& text) {
        m_runNote->setText(text);
        m_runNote->setVisible(!text.isEmpty());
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
    connect(m_exit, &QPushButton::clicked, this, &CExecStoredDlg::reject);
}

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
    // Nothing is asked when the run refuses a new selection.
    if (!m_run.MaySelect())
        return;
    CSelectProgramDlg select(m_host, m_prompter, this);
    select.exec();
    // The select dialog has already written the host's selection. -1, from Cancel, leaves nothing
    // to probe.
    if (m_host.selectedProgram() == -1)
        return;
    CTransferProgress progress(QStringLiteral("Select Controller Program"),
                               QStringLiteral("Reading step %1 of %2 of the program"), this);
    m_run.ProbeSelection(progress.reporter());
}

// Each step becomes one host line with its X, Y and Z microsteps, in program order. The mode only
// chooses how CommandListPath takes those targets.
PlanPath storedProgramPath(const std::vector<ProgramStep>& steps, ExecutionMode mode)
{
    CommandListPath path(mode == ExecutionMode::Absolute ? ListTargets::Absolute : ListTargets::Relative);
    for (const ProgramStep& step : steps) {
        // The controller holds at a step of velocity 0, whatever its position fields.
        HostLine line;
        line.kind = step.velocityWord == 0 ? HostLineKind::Pause : HostLineKind::Move;
        line.microsteps = {step.X, step.Y, step.Z};
        path.add(line);
    }
    return path.path();
}

void CExecStoredDlg::OnExecute()
{
    const ExecutionMode mode = m_relative->isChecked() ? ExecutionMode::Relative : ExecutionMode::Absolute;
    if (!m_run.idle()) {  // the run under way ignores it
        m_run.Execute(mode);
        return;
    }
    // The slot and steps come from the last selection and probe. When the probe read no steps, the
    // label shows only the slot.
    const int slot = m_host.selectedProgram();
    const std::vector<ProgramStep>& steps = m_run.selectedSteps();
    // The controller reports nothing until the program ends: the window counts the time since Execute,
    // beside the step count the probe read.
    const QString what = steps.empty() ? QStringLiteral("Program %1").arg(slot)
                                       : QStringLiteral("Program %1, %2 steps").arg(slot).arg(steps.size());
    // clock, ticker and show live on this stack frame, and the connection ends with ticker. The
    // 500 ms ticks can only arrive while m_run.Execute below handles events.
    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    ticker.setInterval(500);
    auto show = [&](const QString& state) {
        m_runLabel->setText(QStringLiteral("%1: %2 %3").arg(what, state, minutesText(clock.elapsed())));
    };
    connect(&ticker, &QTimer::timeout, this, [&] { show(QStringLiteral("running,")); });
    // With no slot selected there is nothing to draw or time, but Execute still goes to the run,
    // which decides what to do.
    if (slot != -1) {
        m_host.showRunList(storedProgramPath(steps, mode));
        show(QStringLiteral("running,"));
        ticker.start();
    }
    m_run.Execute(mode);
    ticker.stop();
    // After the run the drawn path is cleared, and the label keeps the final elapsed time along
    // with how the run ended.
    if (slot != -1) {
        m_host.showRunList({});
        // A run clears the selection; a program the controller was not asked to start keeps it.
        if (m_run.outcome() == RunOutcome::CutShort)
            show(QStringLiteral("cut short after"));
        else if (m_run.outcome() == RunOutcome::Halted)
            show(QStringLiteral("halted after"));
        else if (m_host.selectedProgram() == -1)
            show(QStringLiteral("ended after"));
        else
            m_runLabel->clear();
    }
}

void CExecStoredDlg::OnContinue()
{
    m_run.Continue();
}

void CExecStoredDlg::OnHalt()
{
    m_run.Halt();
}

// While the run forbids leaving, the dialog stays open for Exit, Escape and the close box alike.
void CExecStoredDlg::reject()
{
    if (m_run.MayExit())
        QDialog::reject();
}

}  // namespace vorix
