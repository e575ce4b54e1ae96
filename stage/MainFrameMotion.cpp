// Moving the stage: the move with its wait, the locked controls, and the controls bar's commands.
#include "CMainFrame.h"

#include "CStageStatusBar.h"
#include "ControlsBar.h"
#include "hostprog/CompletionWait.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "view/CVorixView.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <optional>
#include <utility>

namespace vorix {

using namespace res;

namespace {

// A menu bar lays all its titles out again for every title whose state changes. While this lives, the
// changes are held back from it; at its end the bar is told once, and lays itself out once.
class HeldTitleChanges : public QObject {
public:
    explicit HeldTitleChanges(QMenuBar* bar) : bar_(bar) { bar_->installEventFilter(this); }
    ~HeldTitleChanges() override
    {
        bar_->removeEventFilter(this);
        if (last_) {
            QActionEvent changed(QEvent::ActionChanged, last_);
            QCoreApplication::sendEvent(bar_, &changed);
        }
    }
    HeldTitleChanges(const HeldTitleChanges&) = delete;
    HeldTitleChanges& operator=(const HeldTitleChanges&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != bar_ || event->type() != QEvent::ActionChanged)
            return false;
        last_ = static_cast<QActionEvent*>(event)->action();
        return true;
    }

private:
    QMenuBar* bar_;
    QAction* last_ = nullptr;
};

}  // namespace

void CMainFrame::MoveAndWait(int32_t x, int32_t y, int32_t z)
{
    tellMoveOutcome(moveAndWait({x, y, z}));
    passOnHeldQuit();
}

void CMainFrame::passOnHeldQuit()
{
    if (const std::optional<int> quit = std::exchange(heldQuit_, std::nullopt))
        QCoreApplication::exit(*quit);
}

MoveOutcome CMainFrame::moveAndWait(const StagePosition& targetMicrosteps)
{
    // One move at a time: input queued before the window was locked, or dispatched after Stop while
    // this move still reads its position back, cannot start a move inside it.
    if (stage_.moveInProgress()) {
        MoveOutcome none;
        none.atUm = stage_.lastReadUm();
        return none;
    }
    const WorkScope work(*this);
    // After Set Origin or Reset the marker stands in the old coordinates: Previous is taken in the new.
    if (!stage_.positionKnown())
        ReadPositionAndMark();
    // Any move but a leg of a line along the pipette starts a new line.
    if (!stage_.planRunning())
        stage_.setPipetteLine(std::nullopt);
    stage_.setPreset(Preset::Previous, positionToUm(m_posDrawn));

    std::optional<int> quitRequest;
    const auto wait = [this, &quitRequest](const std::function<bool()>& keepWaiting) {
        return waitForCompletionByte(keepWaiting, false, &quitRequest);
    };
    Stage::MoveHooks hooks;
    hooks.beforeSend = [this] {
        EnableMotionControls(false);
        UpdateCommandStates();
        if (m_pView)
            m_pView->refreshCursor();
        // The bars show their new states before the command goes out. The plan is left alone: a full
        // repaint would draw a marker at a click's target, which a stopped move never reaches.
        paintChangedControls();
    };
    hooks.afterWait = [this] { EnableMotionControls(true); };
    const MoveOutcome outcome = stage_.move(targetMicrosteps, wait, hooks);
    if (!outcome.refused())
        UpdateMarker();
    UpdateCommandStates();
    if (m_pView)
        m_pView->refreshCursor();
    if (quitRequest)
        heldQuit_ = quitRequest;
    return outcome;
}

void CMainFrame::tellMoveOutcome(const MoveOutcome& outcome)
{
    if (outcome.refused()) {
        prompter_.showMessage(this, outcome.refusal, QString::fromLatin1(kWarningCaption),
                              PromptIcon::Warning, PromptButtons::Ok);
    } else if (outcome.ending == MoveOutcome::Ending::CutShort) {
        // The recovery has stopped the controller on the reopened port, and the read-back says where.
        const UmPosition& um = outcome.atUm;
        prompter_.showMessage(this, QString::fromUtf8(kMoveCutShort).arg(um.X).arg(um.Y).arg(um.Z),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    }
}

bool CMainFrame::waitForCompletionByte(const std::function<bool()>& keepWaiting, bool restartAbandonedRead,
                                       std::optional<int>* quitRequest)
{
    return vorix::waitForCompletionByte(link_, moveLoop_, keepWaiting, restartAbandonedRead, &waitWoken_,
                                        quitRequest);
}

bool CMainFrame::WaitForProgramEnd(const std::function<bool()>& stillRunning)
{
    std::optional<int> quitRequest;
    const bool arrived = waitForCompletionByte(stillRunning, true, &quitRequest);
    if (quitRequest)
        QCoreApplication::exit(*quitRequest);
    return arrived;
}

void CMainFrame::wakeWait()
{
    waitWoken_ = true;
    if (moveLoop_)
        moveLoop_->quit();
}

void CMainFrame::EnableMotionControls(bool enable)
{
    // A control that is locked while it has the typing focus would hand the focus on to the next one
    // that takes it, at last the plan, where the arrow keys step the stage. It lets the focus go
    // instead and takes it back when the move is over.
    if (!enable) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && m_wndControlsBar->isAncestorOf(focused)) {
            lockedFocus_ = focused;
            focused->clearFocus();
        }
    }
    m_wndControlsBar->setInputsEnabled(enable);
    // During a move the menu bar shows its titles greyed and nothing in it can be opened.
    {
        const HeldTitleChanges held(menuBar());
        for (QAction* title : menuTitles_)
            title->setEnabled(enable);
    }
    m_wndStatusBar->setEnabled(enable);
    if (enable && lockedFocus_) {
        lockedFocus_->setFocus();
        lockedFocus_ = nullptr;
    }
}

void CMainFrame::paintChangedControls()
{
    // Each control whose state changed has asked for its own repaint: they are painted together, at
    // once, and nothing that stayed as it was is painted again.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void CMainFrame::onControlsCommand(int id)
{
    if (!idle())
        return;
    if (id == IDC_ADVANCE || id == IDC_WITHDRAW) {
        stepAlongPipette(id == IDC_ADVANCE ? 1 : -1);
        return;
    }
    if (id == IDC_MOVE) {
        const int32_t x = leadingInteger(m_wndControlsBar->edit(IDC_EDIT_X)->text());
        const int32_t y = leadingInteger(m_wndControlsBar->edit(IDC_EDIT_Y)->text());
        const int32_t z = leadingInteger(m_wndControlsBar->edit(IDC_EDIT_Z)->text());
        MoveAndWait(umToMicrosteps(x), umToMicrosteps(y), umToMicrosteps(z));
        return;
    }
    const int32_t step = umToMicrosteps(leadingInteger(m_wndControlsBar->stepSizeText()));
    // A step goes from where the stage is: after Set Origin or Reset that is read first.
    knownPosition();
    StagePosition target = stage_.position();
    auto shift = [](int32_t& axis, int32_t by) {
        axis = static_cast<int32_t>(static_cast<uint32_t>(axis) + static_cast<uint32_t>(by));
    };
    switch (id) {
        case IDC_STEP_BACK:
            shift(target.Y, -step);
            break;
        case IDC_STEP_RIGHT:
            shift(target.X, step);
            break;
        case IDC_STEP_FRONT:
            shift(target.Y, step);
            break;
        case IDC_STEP_LEFT:
            shift(target.X, -step);
            break;
        case IDC_STEP_UP:
            shift(target.Z, -step);
            break;
        case IDC_STEP_DOWN:
            shift(target.Z, step);
            break;
        default:
            return;
    }
    stage_.aimAt(target);
    MoveAndWait(target.X, target.Y, target.Z);
}

void CMainFrame::MoveToClickedPoint(const QPoint& point)
{
    if (!idle() || !m_pView)
        return;
    const PlotGeometry& plot = m_pView->geometry();
    const bool inXY = plot.inXY(point);
    const bool inZ = plot.inZ(point);
    if (!inXY && !inZ)
        return;
    m_pView->setCursor(Qt::CrossCursor);
    const int32_t xUm = plot.xUm(point.x());
    const int32_t yUm = plot.yUm(point.y());
    // The axes the click leaves alone stay where the stage is (read first after Set Origin or Reset).
    StagePosition target = knownPosition();
    if (inXY) {
        target.X = umToMicrosteps(xUm);
        target.Y = umToMicrosteps(yUm);
    } else {
        target.Z = umToMicrosteps(yUm);
    }
    refreshPipette();
    // A click that goes as one move aims the marker at its target.
    moveToAsPipetteSays(target, true);
}

void CMainFrame::Stop()
{
    stage_.stop();
    UpdateCommandStates();
}

}  // namespace vorix
