// Moving along the pipette: Advance and Withdraw, the safe routes between positions, and the
// Setup > Pipette command. Every leg goes through MoveAndWait.
#include "CMainFrame.h"

#include "CStageStatusBar.h"
#include "ControlsBar.h"
#include "hostprog/TimeText.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "setup/CPipetteDlg.h"
#include "view/CVorixView.h"

namespace vorix {

void CMainFrame::loadPipette()
{
    const QString path = pipetteFilePath();
    const PipetteLoadResult loaded = loadPipetteFile(path);
    pipette_.reset();
    if (loaded.status == PipetteLoad::Loaded)
        pipette_ = loaded.values;
    else if (loaded.status == PipetteLoad::Damaged)
        pipetteDamagedPath_ = path;
}

void CMainFrame::tellDamagedPipette()
{
    // Said once, when the window opens: the pipette stays unset until the user sets it again.
    if (pipetteDamagedPath_.isEmpty())
        return;
    const QString path = std::exchange(pipetteDamagedPath_, QString());
    prompter_.showMessage(this, pipetteDamagedText(path), QString::fromLatin1(kWarningCaption),
                          PromptIcon::Warning, PromptButtons::Ok);
}

void CMainFrame::setPipette(const std::optional<PipetteSettings>& pipette)
{
    pipette_ = pipette;
    if (m_wndControlsBar)
        m_wndControlsBar->setPipetteSet(pipette_.has_value());
    if (m_pView)
        m_pView->setPipette(pipette_ ? std::optional<PipetteDirection>(pipette_->direction) : std::nullopt);
}

void CMainFrame::editPipette()
{
    CPipetteDlg dialog(pipette_, pipetteFilePath(), prompter_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.cleared())
        setPipette(std::nullopt);
    else if (dialog.accepted())
        setPipette(dialog.accepted());
}

void CMainFrame::stepAlongPipette(int sign)
{
    if (!pipette_)
        return;
    const int32_t um = leadingInteger(m_wndControlsBar->stepSizeText());
    runPipettePlan(planStep(m_posCurrent, *pipette_, double(sign) * um));
}

void CMainFrame::moveTo(const StagePosition& targetMicrosteps)
{
    if (pipette_ && pipette_->routes) {
        runPipettePlan(planRoute(m_posCurrent, targetMicrosteps, *pipette_));
        return;
    }
    MoveAndWait(targetMicrosteps.X, targetMicrosteps.Y, targetMicrosteps.Z);
}

PlanRunResult CMainFrame::runPipettePlan(const PipettePlan& plan)
{
    PlanRunResult result;
    if (planRunning_ || moveInProgress_)
        return result;
    // The whole line against the box before anything moves: a route that would leave it halfway is
    // refused whole, with the stage where it stands.
    if (const std::optional<QString> refusal = planRefusal(commands_.safeTravel(), plan)) {
        result.refused = true;
        m_posCurrent = posRead_;
        prompter_.showMessage(this, *refusal, QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                              PromptButtons::Ok);
        return result;
    }
    return runCheckedPipettePlan(plan);
}

PlanRunResult CMainFrame::runCheckedPipettePlan(const PipettePlan& plan)
{
    PlanRunResult result;
    if (planRunning_ || moveInProgress_)
        return result;
    const WorkScope work(*this);
    const StagePosition before = positionToUm(m_posDrawn);
    planRunning_ = true;
    planStopped_ = false;
    UpdateCommandStates();
    const int velocity = m_wVelocity & 0x7FFF;
    const QString announced = planDurationNote(plan, velocity);
    const qint64 totalMs = planCostMs(plan, velocity);
    const bool showLegs = plan.legs.size() > 1 || !announced.isEmpty();
    PipettePlan left = plan;
    result = runPlan(
        *this, plan, [this] { return planStopped_; },
        [&](int leg, int legs) {
            if (!showLegs)
                return;
            // The time left from here: the legs still to go.
            left.from = m_posCurrent;
            left.legs.assign(plan.legs.begin() + (leg - 1), plan.legs.end());
            QString text = legProgressText(leg, legs);
            if (totalMs > kAnnouncedPlanMs)
                text += QStringLiteral(", ") + timeLeftText(planCostMs(left, velocity));
            if (leg == 1 && !announced.isEmpty())
                text = announced + QLatin1Char(' ') + text;
            m_wndNoteBar->showRunProgress(text);
        });
    m_wndNoteBar->showRunProgress(QString());
    planRunning_ = false;
    // Previous is where the stage stood before the whole line, not before its last leg.
    if (result.legsDone > 0)
        Previous = before;
    UpdateCommandStates();
    if (result.stopped && result.legsDone > 0 && !result.lineLost && !closeRequested_) {
        prompter_.showMessage(this, planStoppedText(plan, result, positionToUm(posRead_)),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    }
    return result;
}

}  // namespace vorix
