#include "CMainFrame.h"

#include "CStageStatusBar.h"
#include "ControlsBar.h"
#include "SettingsFile.h"
#include "prompt/Prompter.h"
#include "res/Resources.h"
#include "setup/CCommSetupDlg.h"
#include "view/CVorixView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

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
      prompter_(prompter),
      commChoice_(std::move(setup.commChoice)),
      link_(std::move(setup.ports)),
      commands_(link_, app_, prompter_)
{
    setObjectName(QStringLiteral("CMainFrame"));
    if (setup.clock)
        link_.setClock(std::move(setup.clock));
    if (!setup.traceFile.isEmpty() && !link_.trace().open(setup.traceFile))
        qWarning("Cannot write the trace file %s", qPrintable(setup.traceFile));
    commands_.setCommChoice([this] { runCommChoice(); });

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
    Home = values.presets[0];
    Position1 = values.presets[1];
    Position2 = values.presets[2];
    Position3 = values.presets[3];
    Previous = values.presets[4];
    m_wVelocity = values.velocity;
    m_nResolution = values.resolution;
    m_fStepSize = values.stepSize;
}

bool CMainFrame::OnCreate()
{
    move(80, 30);
    resize(870, 670);
    setWindowIcon(res::applicationIcon());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_pView = new CVorixView(*this, central);
    m_wndControlsBar = new ControlsBar(central);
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
    m_wndToolBar = buildToolBar(QStringLiteral("128"), res::toolbar128());
    addToolBarBreak();
    m_wndDefineBar = buildToolBar(QStringLiteral("152"), res::toolbar152());

    m_wndStatusBar->SetPaneText(0, QLatin1Char('\t') + m_strResolution);
    m_wndStatusBar->SetPaneText(1, QLatin1Char('\t') + m_strVelocityLabel + m_strVelocityValue);
    m_wndStatusBar->SetPaneText(2, QStringLiteral("\t\tDesired Position:   X"));
    m_wndStatusBar->SetPaneText(3, QLatin1Char('\t') + m_strPaneX);
    m_wndStatusBar->SetPaneText(4, QStringLiteral("\t\tY"));
    m_wndStatusBar->SetPaneText(5, QLatin1Char('\t') + m_strPaneY);
    m_wndStatusBar->SetPaneText(6, QStringLiteral("\t\tZ"));
    m_wndStatusBar->SetPaneText(7, QLatin1Char('\t') + m_strPaneZ);
    connect(m_wndStatusBar, &CStageStatusBar::resolutionPaneDoubleClicked, this,
            [this] { RunCommand(res::ID_SETUP_RESOLUTION); });
    connect(m_wndStatusBar, &CStageStatusBar::velocityPaneDoubleClicked, this,
            [this] { RunCommand(res::ID_SETUP_VELOCITY); });

    connect(m_wndControlsBar, &ControlsBar::commandTriggered, this, &CMainFrame::onControlsCommand);
    m_wndControlsBar->setStepSizeText(QString::number(static_cast<int32_t>(m_fStepSize)));

    ReadPosition();
    ReadPosition();
    m_posDrawn = m_posCurrent;
    SendStoredVelocity();
    UpdateTitle();
    UpdateConnectionLabel();
    UpdateCommandStates();
    return true;
}

void CMainFrame::ReadPosition()
{
    m_posCurrent = commands_.ReadPosition();
    m_posCurrentUm = positionToUm(m_posCurrent);
    if (m_wndControlsBar)
        m_wndControlsBar->showPosition(m_posCurrentUm.X, m_posCurrentUm.Y, m_posCurrentUm.Z);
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
    m_wndToolBar->repaint();
    m_wndDefineBar->repaint();
    m_wndControlsBar->repaint();
    // The frame's own surface is covered by its bars and the plan, which draw their own changes: a
    // repaint of the whole window here would draw the plan again after every line of a run.
}

void CMainFrame::UpdateTitle()
{
    setWindowTitle(QStringLiteral("Vorix (%1)").arg(app_.m_strPort));
}

void CMainFrame::UpdateConnectionLabel()
{
    if (!m_wndControlsBar)
        return;
    m_wndControlsBar->connectionLabel()->setText(QStringLiteral("Vorix is connected via %1").arg(app_.m_strPort));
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
        m_pView->UpdateMarker(m_posDrawn, m_posCurrent);
    m_posDrawn = m_posCurrent;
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

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close while a move waits stops the stage first; the window closes once the move has ended
    // and the position has been read back, so nothing of the move outlives the window.
    if (moveLoop_ || m_bBusy) {
        closeRequested_ = true;
        if (moveLoop_)
            Stop();
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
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
    values.presets = {Home, Position1, Position2, Position3, Previous};
    values.velocity = m_wVelocity;
    values.resolution = m_nResolution;
    values.stepSize = m_fStepSize;
    values.lineSettings = app_.m_strSettings;
    if (!saveSettingsFile(settingsFilePath(), values))
        prompter_.showMessage(this, QStringLiteral("ini wrong"), QString::fromLatin1(res::kAppTitle), PromptIcon::None,
                              PromptButtons::Ok);
    link_.close();
}

}  // namespace vorix
