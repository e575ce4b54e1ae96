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
        if (!planRunning_)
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
    if (!positionKnown_)
        ReadPositionAndMark();
    return m_posCurrent;
}

void CMainFrame::coordinatesMoved(const std::optional<StagePosition>& originShiftMicrosteps)
{
    positionKnown_ = false;
    pipetteLine_.reset();
    if (m_wndControlsBar)
        m_wndControlsBar->setPositionStale(true);
    if (!originShiftMicrosteps)
        return;
    // Each stored position keeps naming the place on the stage it named, in the new coordinates (to
    // the nearest micrometre, as positions are stored).
    const StagePosition shift = *originShiftMicrosteps;
    auto moved = [&shift](StagePosition& slot) {
        auto axis = [](int32_t um, int32_t by) {
            const int64_t microsteps = int64_t{um} * kMicrostepsPerUm - by;
            const double value = std::round(double(microsteps) / kMicrostepsPerUm);
            return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
        };
        slot = {axis(slot.X, shift.X), axis(slot.Y, shift.Y), axis(slot.Z, shift.Z)};
    };
    for (StagePosition* slot : {&Home, &Position1, &Position2, &Position3, &Previous})
        moved(*slot);
}

PipettePlan CMainFrame::planPipetteStep(double um)
{
    const StagePosition& from = knownPosition();
    return planStep(from, *pipette_, um, pipetteLine_);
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
    moveToAsPipetteSays(targetMicrosteps);
}

void CMainFrame::moveToAsPipetteSays(const StagePosition& targetMicrosteps)
{
    if (!pipetteProblem_.isEmpty() && !askSingleMoveWithoutPipette())
        return;
    if (pipette_ && pipette_->routes) {
        const PipettePlan plan = planRoute(knownPosition(), targetMicrosteps, *pipette_);
        tellPlanOutcome(plan, runPipettePlan(plan));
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
        result.refusal = *refusal;
        m_posCurrent = posRead_;
        return result;
    }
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
    // A step that ran to its end leaves the stage at its line's end, where the next step continues it;
    // anything else starts a new line.
    pipetteLine_ = result.completed ? plan.line : std::nullopt;
    // Previous is where the stage stood before the whole line, not before its last leg.
    if (result.legsDone > 0)
        Previous = before;
    UpdateCommandStates();
    return result;
}

void CMainFrame::tellPlanOutcome(const PipettePlan& plan, const PlanRunResult& result)
{
    if (!result.refusal.isEmpty()) {
        prompter_.showMessage(this, result.refusal, QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                              PromptButtons::Ok);
    } else if (result.stopped && result.legsDone > 0 && !result.lineLost && !closeRequested_) {
        prompter_.showMessage(this, planStoppedText(plan, result, positionToUm(posRead_)),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    }
}

}  // namespace vorix
