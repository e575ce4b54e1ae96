// The stage window. It owns the link to the controller and the stage beneath it (rig/Stage: the
// position the program believes, the five stored positions, what is under way, the move itself), and
// shows and drives them: the plan, the bars, the menus, the boxes that tell its user how a move ended.
// It starts up from the settings file, runs every move through MoveAndWait, and saves on closing.
#pragma once

#include "geometry/Units.h"
#include "hostprog/PipetteMoves.h"
#include "hostprog/StageHost.h"
#include "link/ControllerCommands.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"
#include "prompt/PromptRelay.h"
#include "rig/GotoWay.h"
#include "rig/Stage.h"
#include "settings/LinkSettings.h"
#include "setup/SpeedHost.h"
#include "view/ViewHost.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QEventLoop;
class QFileSystemWatcher;
class QMenu;
class QPrinter;
class QToolBar;

namespace vorix {
class CaptureHost;
}

namespace vorix {

// The line was lost during a move: %1 %2 %3 where the stage stopped, in um.
inline const char* const kMoveCutShort =
    "The line to the controller was lost during the move, so the move was cut short: the controller was "
    "told to stop, and the stage stopped at X %1, Y %2, Z %3 \u00b5m.";

class CloseBoxWatch;

class CStageStatusBar;
class CVorixView;
class ControlsBar;
class NoteBar;
class Prompter;

class CMainFrame : public QMainWindow, public ViewHost, public SpeedHost, public StageHost {
    Q_OBJECT
public:
    // Runs the communications dialog for the start-up fallback or a link recovery; the caller sets
    // m_bRecoveryOpen around it, and Cancel in the dialog ends the program.
    using CommChoice = std::function<void(LinkSettings& settings)>;

    struct Setup {
        PortMap ports;                     // where COM1..COM4 lead
        QString traceFile;                 // every byte to and from the controller, when not empty
        CommChoice commChoice;             // empty: the communications dialog
        std::unique_ptr<LinkClock> clock;  // empty: the system clock
        QString simulatedDevice;           // the simulated controller's device, when the program runs one
    };

    // Loads the settings file (asking for the port when there is none or it is invalid) and opens
    // the port. The failures the user cannot repair end the program.
    CMainFrame(LinkSettings& app, Prompter& prompter, Setup setup, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The size of the whole window, frame included, when it opens.
    static constexpr QSize kInitialFrameSize{870, 670};

    // Builds the window's bars, reads the position twice and sends the stored velocity.
    bool OnCreate();

    // The window's own operations.
    // The move with the window locked around its wait, the marker moved after it, and its user told
    // how it ended when it was refused or cut short.
    void MoveAndWait(int32_t x, int32_t y, int32_t z) override;
    // The same move, telling nobody: its outcome is for the caller to tell (a script's reply).
    MoveOutcome moveAndWait(const StagePosition& targetMicrosteps);
    // Tells the window's user a refusal or a cut-short move; nothing else.
    void tellMoveOutcome(const MoveOutcome& outcome);
    // A request to quit that came during the last move's wait, passed on once its outcome is told.
    void passOnHeldQuit();
    void EnableMotionControls(bool enable);
    // Paints now the controls whose state changed since the last paint, and only those.
    void paintChangedControls();
    void ReadPosition();
    void SendStoredVelocity() override;
    void UpdateTitle();
    void UpdateConnectionLabel();
    // Whether the port in use leads to the simulated controller: the title and the connection label
    // say so, so that a simulated run is never taken for the real stage.
    bool drivesSimulatedController();
    void UpdateMarker();
    void MoveToClickedPoint(const QPoint& point) override;
    // A move to a position (microsteps) as Go To and a click on the plan make it: the safe route when
    // a pipette is set with routes on, otherwise the one move. While the pipette file cannot be read,
    // the user is asked first whether to make the one move.
    void moveTo(const StagePosition& targetMicrosteps);
    // The pipette in force; nothing when none is set (no file, or a damaged one).
    const std::optional<PipetteSettings>& pipette() const { return pipette_; }
    void setPipette(const std::optional<PipetteSettings>& pipette);
    // Reads the pipette file again (every line along the pipette does first, and a watcher on the
    // folder does when the file changes): the plan and the controls show what is then in force.
    void refreshPipette();
    // What is wrong with the pipette file, naming the line and value; empty when it is fine or missing.
    const QString& pipetteProblem() const { return pipetteProblem_; }
    // A step of `um` along the pipette from where the stage is, continuing the line the last step drew
    // when the stage still stands at its end (so rounding never adds up).
    PipettePlan planPipetteStep(double um);

    // The position every move worked out from the stage's position starts from: read from the
    // controller first when the coordinates shown are no longer believed (after Set Origin or Reset).
    const StagePosition& knownPosition();
    bool positionKnown() const { return stage_.positionKnown(); }
    // The controller's coordinates changed under the window (Set Origin or Reset): the position is no
    // longer believed, and the coordinates shown are greyed until it is read again. With the shift of
    // a Set Origin (the old coordinates of the new origin, in microsteps), Home, Positions 1 to 3 and
    // Previous move with the origin, so each still names the same place on the stage.
    void coordinatesMoved(const std::optional<StagePosition>& originShiftMicrosteps);
    // Checks the whole plan against the box, then runs it leg by leg through MoveAndWait, showing which
    // leg goes. Stop, Escape and a close end it. It tells nobody: its outcome says what became of the
    // plan (a refusal with its text), for the caller to tell (tellPlanOutcome, or a script's reply).
    PlanRunResult runPipettePlan(const PipettePlan& plan);
    // Tells the window's user how a plan ended: the box's refusal, or where a stopped plan left the
    // stage (not when the line was lost, which the user has been told, nor while the window closes).
    void tellPlanOutcome(const PipettePlan& plan, const PlanRunResult& result);
    // A plan of legs is running (between its legs too).
    bool planRunning() const { return stage_.planRunning(); }
    // Applies the enable rules (idle, busy, always) to every command now.
    void UpdateCommandStates();
    // Runs a command of the menu, the accelerators, the toolbars or the controls bar.
    void RunCommand(int id);
    QAction* action(int id) const { return actions_.value(id); }
    void printPlanTo(QPrinter& printer);

    ControllerCommands& commands() override { return commands_; }
    ControllerLink& link() { return link_; }
    Stage& stage() { return stage_; }
    const Stage& stage() const { return stage_; }
    LinkSettings& app() { return app_; }
    Prompter& prompter() { return prompter_; }
    // Everything the window tells its user goes through here (a script's request hears it).
    PromptRelay& promptRelay() { return promptRelay_; }
    CVorixView* view() const { return m_pView; }
    ControlsBar* controlsBar() const { return m_wndControlsBar; }
    CStageStatusBar* statusPanes() const { return m_wndStatusBar; }
    NoteBar* noteBar() const { return m_wndNoteBar; }
    QToolBar* toolBar() const { return m_wndToolBar; }
    QToolBar* defineBar() const { return m_wndDefineBar; }
    QWidget* captureDialog() const;

    // ViewHost
    StagePosition currentPosition() const override { return stage_.position(); }
    bool isBusy() const override { return stage_.busy(); }
    // Whether the stage is free for the next command (Stage::idle).
    bool idle() const { return stage_.idle(); }
    // Locks the window's controls for work that is not a move (a stored program's run that a script
    // started), with Stop and Escape at hand as during a move; false unlocks them.
    void lockForWork(bool locked);
    void setDesiredPositionPane(int pane, const QString& text) override;
    void beforeRepaint() override;
    void stepAsButton(int button) override { onControlsCommand(button); }

    // StageHost
    void setBusy(bool busy) override;
    // Set while a close of the window waits for a move, a run or a dialog on the stack to return;
    // cleared when the window closes.
    bool closePending() const override { return closeRequested_; }
    void refreshBars() override;
    // A move is on the stack, from its start to the end of its read-back.
    bool moveInProgress() const { return stage_.moveInProgress(); }
    // Whether the last move ended without the controller's completion byte (Stop, Escape, a Halt, or
    // a recovery that found the line lost during the move).
    bool lastMoveStopped() const override { return stage_.lastMoveStopped(); }
    // A move, a run, a command or a modal window is on the stack: a script's request must wait.
    bool workUnderWay() const { return closeMustWait(); }
    // The window as the capture list sees it (the capture window's, and a script's status request).
    std::unique_ptr<CaptureHost> captureHost();
    // The menu of the bars (a right click on them): the View menu's Toolbar and Status Bar; none
    // during a move.
    QMenu* createPopupMenu() override;
    uint16_t storedVelocityWord() const override;
    int selectedProgram() const override { return m_nSelectedProgram; }
    void setSelectedProgram(int slot) override { m_nSelectedProgram = slot; }
    bool WaitForProgramEnd(const std::function<bool()>& stillRunning) override;
    void wakeWait() override;
    void ReadPositionAndMark() override;
    void runProgress(const RunProgress& progress) override;
    void showRunList(const PlanPath& path) override;
    // The capture window's list changed: the plan draws it while no run's list is in view.
    void showCaptureList(const QStringList& items);
    StagePosition lastPosition() const override { return stage_.position(); }

    // SpeedHost
    uint16_t velocity() const override { return m_wVelocity; }
    void setVelocity(uint16_t velocity) override;
    int resolution() const override { return m_nResolution; }
    void setResolution(int resolution) override { m_nResolution = resolution; }
    QString velocityLabel() const override { return m_strVelocityLabel; }
    void setResolutionText(const QString& text) override { m_strResolution = text; }
    void setStatusPaneText(int pane, const QString& text) override;
    void drawNote(const QString& text) override;
    void SendVelocity(uint16_t word) override { commands_.SendVelocity(word); }

    // The window's settings, named as the rest of the program knows them.
    bool m_bShowToolbars = true;
    int m_nPathMode = 1;
    QString m_strPath1File;
    QString m_strPath2File;
    int m_nSelectedProgram = -1;
    float m_fStepSize = 250;
    QString m_strVelocityValue;
    QString m_strVelocityLabel;
    QString m_strResolution;
    QString m_strPaneX, m_strPaneY, m_strPaneZ;
    StagePosition m_posDrawn;  // microsteps, where the marker was last drawn
    int m_nResolution = kResolutionLow;
    uint16_t m_wVelocity = 1000;

    // Work on the stack (a move, a command, a script's request) during which a close must wait; when the
    // last one returns, a close that waited is carried out.
    class WorkScope {
    public:
        explicit WorkScope(CMainFrame& frame);
        ~WorkScope();
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;

    private:
        CMainFrame& frame_;
    };

signals:
    // The application's commands: new, open and save of the document, and About.
    void applicationCommand(int id);
    // The window drives the controller on another port than before (the communications dialog, a
    // recovery): what goes by the port's name follows it.
    void portChanged(const QString& port);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void actOnPendingClose();
    // A move, a run or a modal window is on the stack: a close waits for it.
    bool closeMustWait() const;
    void watchModalWindow();
    void fitInitialFrame();
    void LoadSettings();
    void OnDestroy();
    void buildActions();
    void buildMenu();
    QToolBar* buildToolBar(const QString& title, int resource, const QList<int>& layout);
    void runCommChoice();
    // The one-byte wait shared by a move and a program run.
    // A request to quit that arrives meanwhile is held in *quitRequest for the caller to pass on.
    bool waitForCompletionByte(const std::function<bool()>& keepWaiting, bool restartAbandonedRead,
                               std::optional<int>* quitRequest);
    void onControlsCommand(int id);
    void Stop();
    void goToPreset(Preset slot);
    // The position read, shown in the controls bar, the status bar and the plan's box.
    void showReadPosition();
    void loadPipette();
    void watchPipetteFile();
    // Go To and a click on the plan with the pipette file damaged: the user decides whether to make
    // the one move.
    bool askSingleMoveWithoutPipette();
    // moveTo with the pipette file already read again; with aimFirst (a click), a single move aims the
    // marker at its target.
    void moveToAsPipetteSays(const StagePosition& targetMicrosteps, bool aimFirst);
    // A damaged pipette file is said once, when the window opens.
    void tellDamagedPipette();
    void editPipette();
    // Advance (+1) or Withdraw (-1) by the step size.
    void stepAlongPipette(int sign);
    void definePreset(Preset slot, const QString& caption);
    void openCaptureDialog();
    void onCaptureClosed();
    void definePath(int n);
    void moveAlongPath(int n);
    void toggleToolbars();
    // The plan draws the list of a run when there is one, otherwise the capture window's list.
    void showListOnPlan();
    // The status bar's note and the plan's box follow the safe travel.
    void showSafeTravel();
    // The folder of the safe travel file is watched: a box another program writes is read at once, and
    // the plan and the status bar show it (every move reads the file again in any case).
    void watchSafeTravelFile();
    void showHelp();

    LinkSettings& app_;
    PromptRelay promptRelay_;
    Prompter& prompter_;
    CommChoice commChoice_;
    QString simulatedDevice_;
    QString titledPort_;  // the port the title last named; null before the first title
    ControllerLink link_;
    ControllerCommands commands_;
    Stage stage_;
    std::optional<int> heldQuit_;  // a request to quit that came during a move's wait, passed on after it

    CVorixView* m_pView = nullptr;
    ControlsBar* m_wndControlsBar = nullptr;
    CStageStatusBar* m_wndStatusBar = nullptr;
    NoteBar* m_wndNoteBar = nullptr;
    QFileSystemWatcher* travelWatch_ = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndDefineBar = nullptr;
    QHash<int, QAction*> actions_;
    QList<QAction*> menuTitles_;

    QEventLoop* moveLoop_ = nullptr;
    bool waitWoken_ = false;  // the wait's loop was ended on purpose, not by a request to quit
    std::optional<PipetteSettings> pipette_;
    QString pipetteDamagedPath_;  // a damaged pipette file not yet told
    QString pipetteProblem_;      // what is wrong with the pipette file, while it cannot be read
    QFileSystemWatcher* pipetteWatch_ = nullptr;
    int workDepth_ = 0;
    bool closeRequested_ = false;
    QStringList captureItems_;        // the capture window's list, while it is open
    PlanPath capturePath_;            // and its path
    PlanPath runPath_;                // the list a run window has in view or a run reads
    QPointer<QWidget> watchedModal_;  // the modal window a held close waits for
    QPointer<QWidget> lockedFocus_;   // the control that had the typing focus when a move locked it
    std::unique_ptr<CloseBoxWatch> closeBoxWatch_;  // the close box pressed while a modal window is up
    bool initialFrameFitted_ = false;
    bool shutDown_ = false;
};

}  // namespace vorix
