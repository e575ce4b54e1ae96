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

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <cmath>

namespace vorix {

void CMainFrame::loadPipette()
{
    const QString path = pipetteFilePath();
    const PipetteLoadResult loaded = loadPipetteFile(path);
    pipette_.reset();
    pipetteProblem_.clear();
    if (loaded.status == PipetteLoad::Loaded) {
        pipette_ = loaded.values;
    } else if (loaded.status == PipetteLoad::Damaged) {
        pipetteDamagedPath_ = path;
        pipetteProblem_ = loaded.problem;
    }
}

void CMainFrame::refreshPipette()
{
    const PipetteLoadResult loaded = loadPipetteFile(pipetteFilePath());
    const std::optional<PipetteSettings> now =
        loaded.status == PipetteLoad::Loaded ? std::optional<PipetteSettings>(loaded.values) : std::nullopt;
    pipetteProblem_ = loaded.status == PipetteLoad::Damaged ? loaded.problem : QString();
    if (now != pipette_)
        setPipette(now);
}

void CMainFrame::watchPipetteFile()
{
    const QString path = pipetteFilePath();
    pipetteWatch_ = new QFileSystemWatcher(this);
    // The folder, for a file that appears, goes or is replaced by a rename, and the file itself, for
    // one written in place (as the safe travel file is watched).
    pipetteWatch_->addPath(QFileInfo(path).absolutePath());
    const auto reread = [this, path] {
        if (QFileInfo::exists(path) && !pipetteWatch_->files().contains(path))
            pipetteWatch_->addPath(path);
        // Not in the middle of a line: the next line reads the file again before it is planned.
        if (!stage_.planRunning())
            refreshPipette();
    };
    reread();
    connect(pipetteWatch_, &QFileSystemWatcher::directoryChanged, this, reread);
    connect(pipetteWatch_, &QFileSystemWatcher::fileChanged, this, reread);
}

bool CMainFrame::askSingleMoveWithoutPipette()
{
    const QString text =
        QStringLiteral(
            "The pipette file %1 cannot be read (%2), so whether this move should take the safe "
            "route cannot be told. Make it as one move, without the route?")
            .arg(QDir::toNativeSeparators(pipetteFilePath()), pipetteProblem_);
    return prompter_.showMessage(this, text, QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                 PromptButtons::YesNo) == PromptAnswer::Yes;
}

const StagePosition& CMainFrame::knownPosition()
{
    if (!stage_.positionKnown())
        ReadPositionAndMark();
    return stage_.position();
}

void CMainFrame::coordinatesMoved(const std::optional<StagePosition>& originShiftMicrosteps)
{
    stage_.coordinatesMoved(originShiftMicrosteps);
    if (!stage_.bookShiftProblem().isEmpty())
        prompter_.showMessage(this, stage_.bookShiftProblem(), QString::fromLatin1(kWarningCaption),
                              PromptIcon::Warning, PromptButtons::Ok);
    if (m_wndControlsBar)
        m_wndControlsBar->setPositionStale(true);
}

PipettePlan CMainFrame::planPipetteStep(double um)
{
    const StagePosition& from = knownPosition();
    return planStep(from, *pipette_, um, stage_.pipetteLine());
}

void CMainFrame::tellDamagedPipette()
{
    // Said once, when the window opens: the pipette stays unset until the user sets it again.
    if (pipetteDamagedPath_.isEmpty())
        return;
    const QString path = std::exchange(pipetteDamagedPath_, QString());
    prompter_.showMessage(this, pipetteDamagedText(path, pipetteProblem_),
                          QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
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
    // The dialog opens on the pipette as the file now has it.
    refreshPipette();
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
    // The file as it is now: another program may have changed it since the window read it.
    refreshPipette();
    if (!pipette_)
        return;
    const int32_t um = leadingInteger(m_wndControlsBar->stepSizeText());
    const PipettePlan plan = planPipetteStep(double(sign) * um);
    tellPlanOutcome(plan, runPipettePlan(plan));
}

void CMainFrame::moveTo(const StagePosition& targetMicrosteps)
{
    refreshPipette();
    moveToAsPipetteSays(targetMicrosteps, false);
}

void CMainFrame::moveToAsPipetteSays(const StagePosition& targetMicrosteps, bool aimFirst)
{
    const GotoWay way = decideGotoWay(RouteChoice::AsSet, pipette_, pipetteProblem_);
    if (way.way == GotoWay::Way::Unknown && !askSingleMoveWithoutPipette())
        return;
    if (way.way == GotoWay::Way::Route) {
        const PipettePlan plan = planRoute(knownPosition(), targetMicrosteps, *way.pipette);
        tellPlanOutcome(plan, runPipettePlan(plan));
        return;
    }
    if (aimFirst)
        stage_.aimAt(targetMicrosteps);
    MoveAndWait(targetMicrosteps.X, targetMicrosteps.Y, targetMicrosteps.Z);
}

PlanRunResult CMainFrame::runPipettePlan(const PipettePlan& plan)
{
    PlanRunResult result;
    if (stage_.planRunning() || stage_.moveInProgress())
        return result;
    // The whole line against the box before anything moves: a route that would leave it halfway is
    // refused whole, with the stage where it stands.
    if (const std::optional<QString> refusal = planRefusal(commands_.safeTravel(), plan)) {
        result.refused = true;
        result.refusal = *refusal;
        stage_.dropAim();
        return result;
    }
    const WorkScope work(*this);
    const UmPosition before = positionToUm(m_posDrawn);
    stage_.setPlanRunning(true);
    UpdateCommandStates();
    const int velocity = m_wVelocity & 0x7FFF;
    const QString announced = planDurationNote(plan, velocity);
    const qint64 totalMs = planCostMs(plan, velocity);
    const bool showLegs = plan.legs.size() > 1 || !announced.isEmpty();
    PipettePlan left = plan;
    result = runPlan(
        *this, plan, [this] { return stage_.planStopRequested(); },
        [&](int leg, int legs) {
            if (!showLegs)
                return;
            // The time left from here: the legs still to go.
            left.from = stage_.position();
            left.legs.assign(plan.legs.begin() + (leg - 1), plan.legs.end());
            QString text = legProgressText(leg, legs);
            if (totalMs > kAnnouncedPlanMs)
                text += QStringLiteral(", ") + timeLeftText(planCostMs(left, velocity));
            if (leg == 1 && !announced.isEmpty())
                text = announced + QLatin1Char(' ') + text;
            m_wndNoteBar->showRunProgress(text);
        });
    m_wndNoteBar->showRunProgress(QString());
    stage_.setPlanRunning(false);
    // A step that ran to its end leaves the stage at its line's end, where the next step continues it;
    // anything else starts a new line.
    stage_.setPipetteLine(result.completed ? plan.line : std::nullopt);
    // Previous is where the stage stood before the whole line, not before its last leg.
    if (result.legsDone > 0)
        stage_.setPreset(Preset::Previous, before);
    UpdateCommandStates();
    return result;
}

void CMainFrame::tellPlanOutcome(const PipettePlan& plan, const PlanRunResult& result)
{
    if (!result.refusal.isEmpty()) {
        prompter_.showMessage(this, result.refusal, QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                              PromptButtons::Ok);
    } else if (result.stopped && result.legsDone > 0 && !result.lineLost && !closeRequested_) {
        prompter_.showMessage(this, planStoppedText(plan, result, stage_.lastReadUm()),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    }
}

}  // namespace vorix
