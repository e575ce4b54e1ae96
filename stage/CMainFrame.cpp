#include "CMainFrame.h"
#include "CloseBoxWatch.h"

#include "CStageStatusBar.h"
#include "ControlsBar.h"
#include "help/HelpViewer.h"
#include "hostprog/CommandListPath.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "settings/SettingsFile.h"
#include "setup/CCommSetupDlg.h"
#include "view/CVorixView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace vorix {

namespace {

QString resolutionText(int resolution)
{
    return resolution == kResolutionLow ? QStringLiteral("Res:   LOW") : QStringLiteral("Res:   HIGH");
}

}  // namespace

CMainFrame::CMainFrame(LinkSettings& app, Prompter& prompter, Setup setup, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      promptRelay_(prompter),
      prompter_(promptRelay_),
      commChoice_(std::move(setup.commChoice)),
      simulatedDevice_(std::move(setup.simulatedDevice)),
      link_(std::move(setup.ports)),
      commands_(link_, app_, prompter_),
      stage_(commands_)
{
    setObjectName(QStringLiteral("CMainFrame"));
    if (setup.clock)
        link_.setClock(std::move(setup.clock));
    if (!setup.traceFile.isEmpty() && !link_.trace().open(setup.traceFile))
        qWarning("Cannot write the trace file %s", qPrintable(setup.traceFile));
    // A recovery may have moved the link to another port: the title and the label name the new one.
    commands_.setCommChoice([this] {
        runCommChoice();
        UpdateConnectionLabel();
        UpdateTitle();
    });
    // A wait under way looks again at its run, which a recovery ends.
    connect(&commands_, &ControllerCommands::recovered, this, [this] { wakeWait(); });
    // Stop and Halt end a move's wait through the window's loop.
    stage_.setWake([this] { wakeWait(); });
    // Every position the controller reports is shown, whoever asked for it.
    connect(&stage_, &Stage::positionRead, this, [this] { showReadPosition(); });

    LoadSettings();

    m_strResolution = resolutionText(m_nResolution);
    m_strVelocityLabel = QStringLiteral("Velocity:   ");
    m_strVelocityValue = QString::number(m_wVelocity);
    m_strPaneX = m_strPaneY = m_strPaneZ = QStringLiteral("undefined");

    commands_.OpenPort();
}

// Settings are saved when the window closes, not here: a program that ends at once (exit code -1)
// must leave the file as it was.
CMainFrame::~CMainFrame()
{
    // The capture window reports its end to this window, so it goes while this window is whole.
    delete captureDialog();
}

void CMainFrame::runCommChoice()
{
    if (commChoice_) {
        commChoice_(app_);
        return;
    }
    CCommSetupDlg dialog(app_, nullptr, prompter_);
    dialog.exec();
}

void CMainFrame::LoadSettings()
{
    const QString travelPath = safeTravelFilePath();
    commands_.safeTravel().take(loadSafeTravelFile(travelPath), travelPath);
    loadPipette();
    const SettingsLoadResult loaded = loadSettingsFile(settingsFilePath());
    const StageSettings& values = loaded.values;
    if (loaded.status == SettingsLoad::Loaded) {
        app_.m_strSettings = values.lineSettings;
        app_.m_strPort = values.port;
        app_.m_nPortRadio = radioForPortName(values.port);
        // The baud choice follows the stored line settings, so the communications dialog opens on
        // the rate actually in use rather than on 9600.
        const QString baud = baudFromLineSettings(values.lineSettings);
        if (!baud.isEmpty()) {
            app_.m_strBaud = baud;
            app_.m_nBaudRadio = radioForBaudText(baud);
        }
    } else {
        app_.m_bRecoveryOpen = true;
        runCommChoice();
        app_.m_bRecoveryOpen = false;
    }
    stage_.setPresets(values.presets);
    m_wVelocity = values.velocity;
    m_nResolution = values.resolution;
    m_fStepSize = values.stepSize;
}

bool CMainFrame::OnCreate()
{
    move(80, 30);
    resize(kInitialFrameSize);  // the client area for now; fitted to the frame once it is known
    // The window's words are plain Latin text: they are drawn without the shaping engine, which would
    // otherwise run again for every title, label and button each time one is painted.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    setWindowIcon(res::applicationIcon());
    closeBoxWatch_ = std::make_unique<CloseBoxWatch>(this);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_pView = new CVorixView(*this, central);
    m_wndControlsBar = new ControlsBar(central);
    m_wndControlsBar->setProperty(help::HelpViewer::kKeepVisibleProperty, true);
    row->addWidget(m_pView, 1);
    row->addWidget(m_wndControlsBar);
    column->addLayout(row, 1);
    m_wndStatusBar = new CStageStatusBar(central);
    m_wndNoteBar = new NoteBar(central);
    column->addWidget(m_wndStatusBar);
    column->addWidget(m_wndNoteBar);
    setCentralWidget(central);

    buildActions();
    buildMenu();
    m_wndToolBar = buildToolBar(QStringLiteral("Move"), 128, res::toolbar128());
    addToolBarBreak();
    m_wndDefineBar = buildToolBar(QStringLiteral("Define"), 152, res::toolbar152());

    m_wndStatusBar->SetPaneText(0, QLatin1Char('\t') + m_strResolution);
    m_wndStatusBar->SetPaneText(1, QLatin1Char('\t') + m_strVelocityLabel + m_strVelocityValue);
    m_wndStatusBar->SetPaneText(2, QStringLiteral("\t\tDesired Position:   X"));
    m_wndStatusBar->SetPaneText(3, QLatin1Char('\t') + m_strPaneX);
    m_wndStatusBar->SetPaneText(4, QStringLiteral("\t\tY"));
    m_wndStatusBar->SetPaneText(5, QLatin1Char('\t') + m_strPaneY);
    m_wndStatusBar->SetPaneText(6, QStringLiteral("\t\tZ"));
    m_wndStatusBar->SetPaneText(7, QLatin1Char('\t') + m_strPaneZ);
    showSafeTravel();
    watchSafeTravelFile();
    watchPipetteFile();
    connect(m_wndControlsBar, &ControlsBar::updateRequested, this,
            [this] { RunCommand(res::ID_UPDATE_COORDINATES); });
    connect(m_wndStatusBar, &CStageStatusBar::resolutionPaneDoubleClicked, this,
            [this] { RunCommand(res::ID_SETUP_RESOLUTION); });
    connect(m_wndStatusBar, &CStageStatusBar::velocityPaneDoubleClicked, this,
            [this] { RunCommand(res::ID_SETUP_VELOCITY); });

    connect(m_wndControlsBar, &ControlsBar::commandTriggered, this, &CMainFrame::onControlsCommand);
    m_wndControlsBar->setStepSizeText(QString::number(static_cast<int32_t>(m_fStepSize)));
    // The window opens with the typing focus in X, not on the plan, where an arrow key moves the stage.
    m_wndControlsBar->edit(res::IDC_EDIT_X)->setFocus();

    ReadPosition();
    ReadPosition();
    m_posDrawn = stage_.position();
    SendStoredVelocity();
    UpdateTitle();
    UpdateConnectionLabel();
    setPipette(pipette_);
    UpdateCommandStates();
    tellDamagedPipette();
    // The book of positions: a damaged file was kept aside, and the user hears where.
    if (const BookLoadResult book = stage_.loadBook(); book.status == BookLoad::Damaged)
        prompter_.showMessage(this, damagedBookText(stage_.book().path(), book),
                              QString::fromLatin1(kWarningCaption), PromptIcon::Warning, PromptButtons::Ok);
    return true;
}

void CMainFrame::ReadPosition()
{
    stage_.readPosition();
}

void CMainFrame::showReadPosition()
{
    if (m_wndControlsBar) {
        const UmPosition& um = stage_.lastReadUm();
        m_wndControlsBar->showPosition(um.X, um.Y, um.Z);
        m_wndControlsBar->setPositionStale(false);
    }
    showSafeTravel();
}

void CMainFrame::SendStoredVelocity()
{
    commands_.SendVelocity(m_wVelocity);
}

uint16_t CMainFrame::storedVelocityWord() const
{
    return velocityWord(m_wVelocity, m_nResolution == kResolutionHigh);
}

void CMainFrame::ReadPositionAndMark()
{
    ReadPosition();
    UpdateMarker();
}

void CMainFrame::refreshBars()
{
    UpdateCommandStates();
    paintChangedControls();
    // The frame's own surface is covered by its bars and the plan, which draw their own changes: a
    // repaint of the whole window here would draw the plan again after every line of a run.
}

bool CMainFrame::drivesSimulatedController()
{
    // Decided by where the port leads, not by how the program was started: a port that the command
    // line sent to a real device is the real stage, simulator or not.
    return !simulatedDevice_.isEmpty() && link_.ports().deviceFor(app_.m_strPort) == simulatedDevice_;
}

void CMainFrame::UpdateTitle()
{
    setWindowTitle(drivesSimulatedController() ? QStringLiteral("Vorix (%1, simulated)").arg(app_.m_strPort)
                                               : QStringLiteral("Vorix (%1)").arg(app_.m_strPort));
    // The title names the port wherever it may have changed.
    if (app_.m_strPort != titledPort_) {
        const bool first = titledPort_.isNull();
        titledPort_ = app_.m_strPort;
        if (!first)
            emit portChanged(titledPort_);
    }
}

void CMainFrame::UpdateConnectionLabel()
{
    if (!m_wndControlsBar)
        return;
    m_wndControlsBar->connectionLabel()->setText(
        drivesSimulatedController() ? QStringLiteral("Vorix is connected to the simulated controller")
                                    : QStringLiteral("Vorix is connected via %1").arg(app_.m_strPort));
    m_wndControlsBar->update();
}

void CMainFrame::beforeRepaint()
{
    UpdateTitle();
    UpdateConnectionLabel();
}

void CMainFrame::UpdateMarker()
{
    if (m_pView)
        m_pView->UpdateMarker(m_posDrawn, stage_.position());
    m_posDrawn = stage_.position();
}

void CMainFrame::setDesiredPositionPane(int pane, const QString& text)
{
    QString* member = pane == 3 ? &m_strPaneX : pane == 5 ? &m_strPaneY : pane == 7 ? &m_strPaneZ : nullptr;
    if (!member)
        return;
    *member = text.startsWith(QLatin1Char('\t')) ? text.mid(1) : text;
    m_wndStatusBar->SetPaneText(pane, text);
}

void CMainFrame::setVelocity(uint16_t velocity)
{
    m_wVelocity = velocity;
    m_strVelocityValue = QString::number(velocity);
}

void CMainFrame::setStatusPaneText(int pane, const QString& text)
{
    m_wndStatusBar->SetPaneText(pane, text);
}

void CMainFrame::runProgress(const RunProgress& progress)
{
    m_wndNoteBar->showRunProgress(runProgressText(progress));
    if (m_pView)
        m_pView->setPathLine(runPath_.isEmpty() ? 0 : progress.line);
}

void CMainFrame::showRunList(const PlanPath& path)
{
    runPath_ = path;
    showListOnPlan();
}

void CMainFrame::showCaptureList(const QStringList& items)
{
    // Every button of the capture window reports its list; it is read again only when it changed.
    if (items == captureItems_)
        return;
    captureItems_ = items;
    capturePath_ = commandListPath(items);
    showListOnPlan();
}

void CMainFrame::showListOnPlan()
{
    if (!m_pView)
        return;
    const PlanPath& shown = runPath_.isEmpty() ? capturePath_ : runPath_;
    // The capture window may change its list while a path runs: the run's drawing stays as it is.
    if (shown == m_pView->planPath())
        return;
    m_pView->setPathLine(0);
    m_pView->setPlanPath(shown);
}

void CMainFrame::showSafeTravel()
{
    if (!m_wndStatusBar)
        return;
    const SafeTravelGuard& guard = commands_.safeTravel();
    // Where the controller last said the stage stands.
    const bool outside = guard.isOutside(stage_.lastRead());
    m_wndStatusBar->showSafeTravel(guard.active(), outside);
    // A damaged file has no box to draw: every move is refused until the limits are set again.
    if (m_pView) {
        m_pView->setSafeTravel(guard.damaged() ? SafeTravel{} : guard.travel());
        m_pView->setStageOutside(outside);
    }
}

void CMainFrame::watchSafeTravelFile()
{
    const QString path = commands_.safeTravel().followedPath();
    if (path.isEmpty())
        return;
    travelWatch_ = new QFileSystemWatcher(this);
    // The folder, for a file that appears, goes or is replaced by a rename (a watch on the file alone
    // ends with the file it watched), and the file, for one written in place.
    travelWatch_->addPath(QFileInfo(path).absolutePath());
    const auto reread = [this, path] {
        if (QFileInfo::exists(path) && !travelWatch_->files().contains(path))
            travelWatch_->addPath(path);
        if (commands_.safeTravel().refresh())
            showSafeTravel();
    };
    reread();
    connect(travelWatch_, &QFileSystemWatcher::directoryChanged, this, reread);
    connect(travelWatch_, &QFileSystemWatcher::fileChanged, this, reread);
}

void CMainFrame::drawNote(const QString& text)
{
    m_wndNoteBar->drawNote(text);
}

bool CMainFrame::event(QEvent* event)
{
    // The prompt of the button or menu item under the pointer goes to the status bar.
    if (event->type() == QEvent::StatusTip && m_wndStatusBar) {
        m_wndStatusBar->showPrompt(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitInitialFrame();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitInitialFrame();
}

void CMainFrame::fitInitialFrame()
{
    // The first size is that of the whole window, its frame included. The frame is known only once
    // the window is shown, and on some desktops only when it is first placed; a window the user has
    // already resized keeps its size.
    if (initialFrameFitted_ || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    initialFrameFitted_ = true;
    if (size() == kInitialFrameSize)
        resize(kInitialFrameSize.shrunkBy(frame));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close while a move, a run or a modal window is on the stack is held until it has returned, so
    // nothing on the stack outlives the window; a move is stopped first. Runs see the request through
    // closePending() and end at their next step. A busy flag that a run's last Pause left set holds
    // nothing: no move is under way then.
    if (closeMustWait()) {
        closeRequested_ = true;
        if (moveLoop_)
            Stop();
        watchModalWindow();
        event->ignore();
        return;
    }
    // The unsaved capture list is asked about now, when the close is carried out: No keeps both
    // windows open and the close is over.
    closeRequested_ = false;
    if (auto* capture = qobject_cast<CCaptureDlg*>(captureDialog())) {
        if (!capture->agreeToClose()) {
            event->ignore();
            return;
        }
        capture->hide();  // it goes with this window
    }
    OnDestroy();
    event->accept();
}

bool CMainFrame::closeMustWait() const
{
    return workDepth_ > 0 || stage_.moveInProgress() || QApplication::activeModalWidget();
}

void CMainFrame::watchModalWindow()
{
    // A modal window opened outside a command of this window (a question of the capture window):
    // the held close is looked at again when it goes.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == watchedModal_)
        return;
    if (watchedModal_)
        watchedModal_->removeEventFilter(this);
    watchedModal_ = modal;
    modal->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedModal_ && event->type() == QEvent::Hide) {
        watchedModal_->removeEventFilter(this);
        watchedModal_ = nullptr;
        QTimer::singleShot(0, this, &CMainFrame::actOnPendingClose);
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::lockForWork(bool locked)
{
    stage_.setBusy(locked);
    EnableMotionControls(!locked);
    UpdateCommandStates();
}

void CMainFrame::setBusy(bool busy)
{
    stage_.setBusy(busy);
    // A run's Halt clears the flag from inside the move's wait: the wait ends at once, as for Stop.
    if (!busy)
        wakeWait();
    actOnPendingClose();
}

void CMainFrame::actOnPendingClose()
{
    if (!closeRequested_)
        return;
    if (QApplication::activeModalWidget() && workDepth_ == 0 && !stage_.moveInProgress()) {
        watchModalWindow();
        return;
    }
    if (!closeMustWait())
        QTimer::singleShot(0, this, &QWidget::close);
}

CMainFrame::WorkScope::WorkScope(CMainFrame& frame) : frame_(frame)
{
    ++frame_.workDepth_;
}

CMainFrame::WorkScope::~WorkScope()
{
    --frame_.workDepth_;
    frame_.actOnPendingClose();
}

void CMainFrame::OnDestroy()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (m_wndControlsBar)
        m_fStepSize = static_cast<float>(leadingInteger(m_wndControlsBar->stepSizeText()));
    StageSettings values;
    values.port = app_.m_strPort;
    values.presets = stage_.presets();
    values.velocity = m_wVelocity;
    values.resolution = m_nResolution;
    values.stepSize = m_fStepSize;
    values.lineSettings = app_.m_strSettings;
    if (!saveSettingsFile(settingsFilePath(), values))
        prompter_.showMessage(this, QStringLiteral("ini wrong"), QString::fromLatin1(res::kAppTitle),
                              PromptIcon::None, PromptButtons::Ok);
    link_.close();
}

}  // namespace vorix
