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
    // One move at a time: input queued before the window was locked, or dispatched after Stop while
    // this move still reads its position back, cannot start a move inside it.
    if (moveInProgress_)
        return;
    const WorkScope work(*this);
    // After Set Origin or Reset the marker stands in the old coordinates: Previous is taken in the new.
    if (!positionKnown_)
        ReadPositionAndMark();
    // Any move but a leg of a line along the pipette starts a new line.
    if (!planRunning_)
        pipetteLine_.reset();
    moveInProgress_ = true;
    Previous = positionToUm(m_posDrawn);
    m_bBusy = true;
    EnableMotionControls(false);
    UpdateCommandStates();
    if (m_pView)
        m_pView->refreshCursor();
    // The bars show their new states before the command goes out. The plan is left alone: a full
    // repaint would draw a marker at a click's target, which a stopped move never reaches.
    paintChangedControls();

    // The wait sleeps on events: it ends when the completion byte arrives, when Stop clears the busy
    // flag, or when the line vanishes (the position request below then tells the user).
    std::optional<int> quitRequest;
    bool arrived = false;
    const ControllerCommands::RecoveryMark mark = commands_.recoveryMark();
    const bool sent = commands_.SendMove({x, y, z});
    if (sent)
        arrived = waitForCompletionByte([this] { return m_bBusy; }, false, &quitRequest);
    lastMoveStopped_ = sent && !arrived;
    m_bBusy = false;

    EnableMotionControls(true);
    if (commands_.moveRefused()) {
        // Outside the safe travel: nothing went out, and the stage is where it was last reported.
        m_posCurrent = posRead_;
    } else {
        link_.pause(kSettleMs);
        ReadPosition();
        ReadPosition();
        UpdateMarker();
        // The line was lost before the move's end came (perhaps while its command went out): the
        // recovery has stopped the controller on the reopened port, and the read-back says where.
        if (!arrived && commands_.recoveredSince(mark)) {
            lastMoveStopped_ = true;
            const StagePosition um = positionToUm(m_posCurrent);
            prompter_.showMessage(this, QString::fromUtf8(kMoveCutShort).arg(um.X).arg(um.Y).arg(um.Z),
                                  QString::fromLatin1(kWarningCaption), PromptIcon::Warning,
                                  PromptButtons::Ok);
        }
    }
    moveInProgress_ = false;
    UpdateCommandStates();
    if (m_pView)
        m_pView->refreshCursor();

    if (quitRequest)
        QCoreApplication::exit(*quitRequest);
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
    auto shift = [](int32_t& axis, int32_t by) {
        axis = static_cast<int32_t>(static_cast<uint32_t>(axis) + static_cast<uint32_t>(by));
    };
    switch (id) {
        case IDC_STEP_BACK:
            shift(m_posCurrent.Y, -step);
            break;
        case IDC_STEP_RIGHT:
            shift(m_posCurrent.X, step);
            break;
        case IDC_STEP_FRONT:
            shift(m_posCurrent.Y, step);
            break;
        case IDC_STEP_LEFT:
            shift(m_posCurrent.X, -step);
            break;
        case IDC_STEP_UP:
            shift(m_posCurrent.Z, -step);
            break;
        case IDC_STEP_DOWN:
            shift(m_posCurrent.Z, step);
            break;
        default:
            return;
    }
    MoveAndWait(m_posCurrent.X, m_posCurrent.Y, m_posCurrent.Z);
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
    if ((pipette_ && pipette_->routes) || !pipetteProblem_.isEmpty()) {
        moveToAsPipetteSays(target);
        return;
    }
    m_posCurrent = target;
    MoveAndWait(m_posCurrent.X, m_posCurrent.Y, m_posCurrent.Z);
}

void CMainFrame::Stop()
{
    if (planRunning_)
        planStopped_ = true;
    m_bBusy = false;
    commands_.SendInterrupt();
    m_bBusy = false;
    wakeWait();
    UpdateCommandStates();
}

}  // namespace vorix
