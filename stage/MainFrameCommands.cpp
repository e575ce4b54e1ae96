// Every command of the stage window: the menu, the accelerators and the two toolbars, with the rule
// that says when each is enabled, and the small handlers that need no window of their own.
#include "CMainFrame.h"

#include "CStageStatusBar.h"
#include "ControlsBar.h"
#include "RestingMenuBar.h"
#include "ctrlprog/dialogs/CDownloadDlg.h"
#include "ctrlprog/dialogs/CExecStoredDlg.h"
#include "ctrlprog/dialogs/CUploadDlg.h"
#include "help/HelpViewer.h"
#include "hostprog/CaptureHost.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/PathRunner.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "hostprog/dialogs/CHostProgramsDlg.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "setup/CCommSetupDlg.h"
#include "setup/CHardwareSetupDlg.h"
#include "setup/CResolutionDlg.h"
#include "setup/CSafeTravelDlg.h"
#include "setup/CVelocityDlg.h"
#include "view/CDefinePositionDlg.h"
#include "view/CVorixView.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace vorix {

using namespace res;

namespace {

enum class EnableRule { Always, Idle, Busy };

EnableRule ruleFor(int id)
{
    switch (id) {
        case ID_GOTO_HOME:
        case ID_GOTO_POSITION1:
        case ID_GOTO_POSITION2:
        case ID_GOTO_POSITION3:
        case ID_GOTO_PREVIOUS:
        case ID_PATH1:
        case ID_PATH2:
        case ID_UPDATE_COORDINATES:
        case ID_REFRESH_CONTROLLER:
        case ID_DEFINE_HOME:
        case ID_DEFINE_POSITION1:
        case ID_DEFINE_POSITION2:
        case ID_DEFINE_POSITION3:
        case ID_DEFINE_PREVIOUS:
        case ID_DEFINE_PATH1:
        case ID_DEFINE_PATH2:
        // Whatever opens a modal window, or waits for the next click (context help), would hold a move's
        // wait and keep Stop out of reach: these wait for the move to end.
        case ID_FILE_OPEN:
        case ID_FILE_SAVE:
        case ID_FILE_PRINT:
        case ID_CONTEXT_HELP:
        case ID_APP_ABOUT:
        case ID_SETUP_VELOCITY:
        case ID_SETUP_RESOLUTION:
        case ID_SETUP_COMMUNICATIONS:
        case ID_SETUP_HARDWARE:
        case ID_SETUP_SAFE_TRAVEL:
        case ID_SETUP_PIPETTE:
        case ID_HOST_EXECUTE:
        case ID_CTRL_DOWNLOAD:
        case ID_CTRL_EXECUTE:
        case ID_CTRL_UPLOAD:
            return EnableRule::Idle;
        case ID_STOP:
            return EnableRule::Busy;
        default:
            return EnableRule::Always;
    }
}

struct Accelerator {
    int command;
    QList<QKeySequence> keys;
};

// The accelerator table. The shortcuts shown beside Capture and Execute in the Host menu are not in
// it: Ctrl+C is copy, and Ctrl+E gives nothing.
QList<Accelerator> accelerators()
{
    return {
        {ID_FILE_NEW, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {ID_FILE_OPEN, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {ID_FILE_PRINT, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
        {ID_HELP, {QKeySequence(Qt::Key_F1)}},
        {ID_CONTEXT_HELP, {QKeySequence(Qt::SHIFT | Qt::Key_F1)}},
    };
}

}  // namespace

void CMainFrame::buildActions()
{
    auto make = [this](int id, const QString& text) {
        QAction*& action = actions_[id];
        if (!action) {
            const CommandString strings = commandString(id);
            action = new QAction(text.isEmpty() ? strings.tip.trimmed() : text, this);
            action->setObjectName(QString::number(id));
            action->setStatusTip(strings.prompt);
            action->setToolTip(strings.tip.trimmed());
            action->setIcon(toolbarIcon(id));
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        } else if (!text.isEmpty()) {
            action->setText(text);
        }
        return action;
    };
    for (const Menu& menu : mainMenu()) {
        for (const MenuItem& item : menu.items)
            if (item.command)
                make(item.command, item.text);
        for (const Menu& sub : menu.submenus)
            for (const MenuItem& item : sub.items)
                if (item.command)
                    make(item.command, item.text);
    }
    for (const QList<int>& bar : {toolbar128(), toolbar152()})
        for (int id : bar)
            if (id > 0)
                make(id, QString());
    for (const Accelerator& accelerator : accelerators()) {
        QAction* action = make(accelerator.command, QString());
        action->setShortcuts(accelerator.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // Escape is Stop from anywhere in the stage window, whatever has the focus, so it works with the
    // toolbars hidden too. The dialogs are windows of their own and keep their own Escape.
    QAction* stop = actions_.value(ID_STOP);
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    stop->setShortcutContext(Qt::WindowShortcut);
    addAction(stop);
    actions_[ID_VIEW_TOOLBAR]->setCheckable(true);
    actions_[ID_VIEW_TOOLBAR]->setChecked(m_bShowToolbars);
    actions_[ID_VIEW_STATUS_BAR]->setCheckable(true);
    actions_[ID_VIEW_STATUS_BAR]->setChecked(true);
}

void CMainFrame::buildMenu()
{
    // Set before anything is added to it: the frame's own bar would be made otherwise.
    auto* bar = new RestingMenuBar(this);
    setMenuBar(bar);
    bar->setObjectName(QStringLiteral("128"));
    auto fill = [this](QMenu* target, const QList<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.command)
                target->addAction(actions_.value(item.command));
            else
                target->addSeparator();
        }
    };
    for (const Menu& menu : mainMenu()) {
        QMenu* top = bar->addMenu(menu.title);
        menuTitles_ << top->menuAction();
        fill(top, menu.items);
        for (const Menu& sub : menu.submenus)
            fill(top->addMenu(sub.title), sub.items);
    }
}

QToolBar* CMainFrame::buildToolBar(const QString& title, int resource, const QList<int>& layout)
{
    QToolBar* bar = addToolBar(title);
    bar->setObjectName(QString::number(resource));
    bar->setAccessibleName(title);
    bar->setIconSize(QSize(16, 17));
    bar->setMovable(true);
    for (int id : layout) {
        if (id == kToolbarGap) {
            auto* gap = new QWidget(bar);
            gap->setFixedWidth(60);
            bar->addWidget(gap);
        } else if (id == kToolbarBar) {
            bar->addSeparator();
        } else {
            bar->addAction(actions_.value(id));
        }
    }
    return bar;
}

QMenu* CMainFrame::createPopupMenu()
{
    // The bars' own menu offers the View menu's commands, so whether the toolbars show has one truth,
    // m_bShowToolbars. During a move there is none: an open menu would hold the move's wait.
    if (!idle())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->addAction(actions_.value(ID_VIEW_TOOLBAR));
    menu->addAction(actions_.value(ID_VIEW_STATUS_BAR));
    return menu;
}

void CMainFrame::UpdateCommandStates()
{
    // Idle commands also wait while a stopped move still reads the position back.
    // A plan of legs counts as one move from its first leg to its last: Stop stays live between legs.
    const bool free = idle();
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        switch (ruleFor(it.key())) {
            case EnableRule::Idle:
                it.value()->setEnabled(free);
                break;
            case EnableRule::Busy:
                it.value()->setEnabled(stage_.busy() || stage_.planRunning());
                break;
            case EnableRule::Always:
                it.value()->setEnabled(true);
                break;
        }
    }
    if (actions_.contains(ID_VIEW_TOOLBAR))
        actions_[ID_VIEW_TOOLBAR]->setChecked(m_bShowToolbars);
    if (m_wndControlsBar)
        m_wndControlsBar->setCommandsEnabled(free);
    if (auto* capture = qobject_cast<CCaptureDlg*>(captureDialog()))
        capture->stageStateChanged();
}

void CMainFrame::RunCommand(int id)
{
    if (QAction* action = actions_.value(id); action && !action->isEnabled())
        return;
    if (id == ID_APP_EXIT) {
        close();
        return;
    }
    // A close that comes while a command runs (a dialog, a run) waits for it to return.
    const WorkScope work(*this);
    switch (id) {
        case ID_GOTO_HOME:
            goToPreset(Preset::Home);
            break;
        case ID_GOTO_POSITION1:
            goToPreset(Preset::Position1);
            break;
        case ID_GOTO_POSITION2:
            goToPreset(Preset::Position2);
            break;
        case ID_GOTO_POSITION3:
            goToPreset(Preset::Position3);
            break;
        case ID_GOTO_PREVIOUS:
            goToPreset(Preset::Previous);
            break;
        case ID_DEFINE_HOME:
            definePreset(Preset::Home, QStringLiteral("Define Home Position"));
            break;
        case ID_DEFINE_POSITION1:
            definePreset(Preset::Position1, QStringLiteral("Define Position 1"));
            break;
        case ID_DEFINE_POSITION2:
            definePreset(Preset::Position2, QStringLiteral("Define Position 2"));
            break;
        case ID_DEFINE_POSITION3:
            definePreset(Preset::Position3, QStringLiteral("Define Position 3"));
            break;
        case ID_DEFINE_PREVIOUS:
            definePreset(Preset::Previous, QStringLiteral("Previous Position"));
            break;
        case ID_STOP:
            Stop();
            break;
        case ID_UPDATE_COORDINATES:
            ReadPosition();
            UpdateMarker();
            break;
        case ID_REFRESH_CONTROLLER:
            commands_.RefreshControllerDisplay();
            break;
        case ID_PATH1:
            moveAlongPath(1);
            break;
        case ID_PATH2:
            moveAlongPath(2);
            break;
        case ID_DEFINE_PATH1:
            definePath(1);
            break;
        case ID_DEFINE_PATH2:
            definePath(2);
            break;
        case ID_HOST_CAPTURE:
            openCaptureDialog();
            break;
        case ID_HOST_EXECUTE: {
            CHostProgramsDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_CTRL_DOWNLOAD: {
            CDownloadDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_CTRL_EXECUTE: {
            CExecStoredDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_CTRL_UPLOAD: {
            CUploadDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_SETUP_VELOCITY: {
            CVelocityDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_SETUP_RESOLUTION: {
            CResolutionDlg dialog(*this, prompter_, this);
            dialog.exec();
            break;
        }
        case ID_SETUP_COMMUNICATIONS: {
            CCommSetupDlg dialog(app_, &commands_, prompter_);
            dialog.exec();
            UpdateConnectionLabel();
            UpdateTitle();
            break;
        }
        case ID_SETUP_HARDWARE: {
            CHardwareSetupDlg dialog(commands_, prompter_, this);
            dialog.exec();
            // The controller's coordinates moved under the window: nothing is worked out from the old ones.
            if (dialog.coordinatesChanged())
                coordinatesMoved(dialog.originShift());
            // The box was moved into the new coordinates: the marker is read in them too, so the plan shows
            // the stage and its box as they stand.
            if (dialog.safeTravelMoved())
                ReadPositionAndMark();
            showSafeTravel();
            break;
        }
        case ID_SETUP_SAFE_TRAVEL: {
            CSafeTravelDlg dialog(
                commands_.safeTravel(), [this] { return stage_.readPosition(); }, safeTravelFilePath(),
                prompter_, this);
            dialog.exec();
            showSafeTravel();
            break;
        }
        case ID_SETUP_PIPETTE:
            editPipette();
            break;
        case ID_VIEW_TOOLBAR:
            toggleToolbars();
            break;
        case ID_VIEW_STATUS_BAR:
            m_wndStatusBar->setVisible(!m_wndStatusBar->isVisible());
            actions_[ID_VIEW_STATUS_BAR]->setChecked(m_wndStatusBar->isVisible());
            break;
        case ID_HELP_FINDER:
        case ID_HELP:
            // The guide opens in a window of its own that waits for nobody, so it may open during a
            // move without holding the move's wait.
            showHelp();
            break;
        case ID_CONTEXT_HELP:
            QWhatsThis::enterWhatsThisMode();
            break;
        case ID_FILE_PRINT: {
            QPrinter printer;
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() == QDialog::Accepted)
                printPlanTo(printer);
            break;
        }
        case ID_FILE_NEW:
        case ID_FILE_OPEN:
        case ID_FILE_SAVE:
        case ID_APP_ABOUT:
            emit applicationCommand(id);
            break;
        default:
            break;  // zoom, multiple, undo, cut, copy, paste and the pane keys do nothing here
    }
}

void CMainFrame::goToPreset(Preset slot)
{
    const StagePosition target =
        positionToMicrosteps(stage_.preset(slot));  // before the move rewrites Previous
    moveTo(target);
}

void CMainFrame::definePreset(Preset slot, const QString& caption)
{
    CDefinePositionDlg dialog(
        prompter_,
        [this] {
            ReadPosition();
            UpdateMarker();
            return positionToUm(stage_.position());
        },
        this);
    dialog.m_strCaption = caption;
    const UmPosition& stored = stage_.preset(slot);
    dialog.m_nX = stored.X;
    dialog.m_nY = stored.Y;
    dialog.m_nZ = stored.Z;
    dialog.exec();
    stage_.setPreset(slot, {dialog.m_nX, dialog.m_nY, dialog.m_nZ});
}

QWidget* CMainFrame::captureDialog() const
{
    return m_pView ? m_pView->m_pCaptureDlg : nullptr;
}

namespace {

// The capture window's view of this window.
class FrameCaptureHost final : public CaptureHost {
public:
    explicit FrameCaptureHost(CMainFrame& frame) : frame_(frame) {}
    UmPosition readPositionUm() override
    {
        frame_.ReadPosition();
        return frame_.stage().lastReadUm();
    }
    uint16_t velocity() const override { return frame_.m_wVelocity; }
    int resolution() const override { return frame_.m_nResolution; }
    bool isBusy() const override { return frame_.isBusy(); }
    bool moveUnderWay() const override { return frame_.moveInProgress(); }
    ControllerCommands& commands() override { return frame_.commands(); }
    void assignPathFile(const QString& file) override
    {
        (frame_.m_nPathMode == 2 ? frame_.m_strPath2File : frame_.m_strPath1File) = file;
    }
    void listChanged(const QStringList& items) override { frame_.showCaptureList(items); }

private:
    CMainFrame& frame_;
};

}  // namespace

std::unique_ptr<CaptureHost> CMainFrame::captureHost()
{
    return std::make_unique<FrameCaptureHost>(*this);
}

void CMainFrame::openCaptureDialog()
{
    if (QWidget* open = captureDialog()) {
        open->raise();
        open->activateWindow();
        open->setFocus();
        return;
    }
    auto* dialog = new CCaptureDlg(captureHost(), prompter_, m_pView);
    connect(dialog, &QObject::destroyed, this, &CMainFrame::onCaptureClosed);
    m_pView->m_pCaptureDlg = dialog;
    dialog->show();
}

void CMainFrame::onCaptureClosed()
{
    if (m_pView)
        m_pView->m_pCaptureDlg = nullptr;
    showCaptureList({});
}

void CMainFrame::definePath(int n)
{
    openCaptureDialog();
    m_nPathMode = n;
}

void CMainFrame::moveAlongPath(int n)
{
    const QString file = n == 1 ? m_strPath1File : m_strPath2File;
    // The plan shows the path while it runs, read as the runner reads it.
    showRunList(commandListFilePath(file));
    PathRunner(*this, prompter_).run(file, m_pView);
    showRunList({});
}

void CMainFrame::toggleToolbars()
{
    m_bShowToolbars = !m_bShowToolbars;
    m_wndToolBar->setVisible(m_bShowToolbars);
    m_wndDefineBar->setVisible(m_bShowToolbars);
    actions_[ID_VIEW_TOOLBAR]->setChecked(m_bShowToolbars);
}

void CMainFrame::showHelp()
{
    // The guide opens beside the window and returns at once, so a move's wait goes on.
    help::HelpViewer::showGuide(this);
}

void CMainFrame::printPlanTo(QPrinter& printer)
{
    if (m_pView)
        m_pView->printPlan(printer);
}

}  // namespace vorix
