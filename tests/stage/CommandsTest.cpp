// Every command of the stage window as the user reaches it: the menu and its texts, the toolbars and
// their prompts, the presets, the plan view's clicks and hovers, and the small handlers.
#include "PdfDrawing.h"
#include "StageFixture.h"
#include "WhenReady.h"
#include "link/Protocol.h"
#include "res/Resources.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"
#include "view/CDefinePositionDlg.h"
#include "view/CVorixView.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

using namespace vorix;
using namespace vorix::test;
using namespace vorix::res;

// Registers StagePosition with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before a data column can carry it, as the preset, step and key rows here and in MotionTest do.
Q_DECLARE_METATYPE(StagePosition)

namespace {

// Flattens a menu into one string per entry: "-" for a separator, the text for a plain action, and
// for a submenu its text followed by its own entries joined with "|" between " >" and "<",
// recursing as deep as the menus go.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    // Walks the entries in their shown order, so the joined strings check the order of items and
    // separators as well as their presence.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            texts << "-";
        else if (action->menu())
            texts << action->text() + " >" + menuTexts(action->menu()).join('|') + "<";
        else
            texts << action->text();
    }
    return texts;
}

}  // namespace

// Each slot runs against the fixture and window made in init and torn down in cleanup; a few slots
// replace the fixture themselves when they need other settings or a fake clock.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mainMenuReadsAsItShould();
    void toolbarsHoldTheirButtonsWithPromptsAndTips();
    void promptOfAButtonShowsInTheStatusBar();
    void presetsMoveToTheirSlotInMicrosteps_data();
    void presetsMoveToTheirSlotInMicrosteps();
    void returnTwiceEndsWhereItStarted();
    void defineDialogTakesItsCaptionAndValues_data();
    void defineDialogTakesItsCaptionAndValues();
    void getCurrentPositionThenCancelKeepsThePositionRead();
    void clickInTheZStripChangesOnlyZ();
    void clickInTheXYAreaChangesOnlyXAndY();
    void clickOutsideThePlanDoesNothing();
    void hoverFillsTheDesiredPositionPanes();
    void updateCoordinatesReadsAndRedrawsTheMarker();
    void refreshSendsTheDisplayCommand();
    void viewTogglesHideAndShowTheirBars_data();
    void viewTogglesHideAndShowTheirBars();
    void exitClosesAndSaves();
    void captureCommandFocusesTheOpenDialog();
    void copyKeyDoesNotOpenTheCaptureDialog();
    void pathsAreUndefinedAtStart();
    void communicationsCancelStillRefreshesTitleAndLabel();
    void printRendersThePlanToPdf();
    void toolbarsAreNamedAndTheirMenuIsTheViewMenus();
    void controlsCarryTheNamesPeopleReadBesideThem();
    void clickTargetsStayWithinTheTravel();
    void statusBarTipsAtTheirRegionsBoundaries_data();
    void statusBarTipsAtTheirRegionsBoundaries();
    void speedAndHardwareDialogsThroughTheWindow_data();
    void speedAndHardwareDialogsThroughTheWindow();
    void linkRecoveryOnAnotherPortRenamesTitleAndLabel();

private:
    // Owns the simulated device, the settings and the window for one test; replaced by some tests
    // and reset in cleanup.
    std::unique_ptr<StageFixture> fx;
    // Points into the window the fixture started; cleared in cleanup once the fixture is gone, so
    // no test reaches a destroyed window through it.
    CMainFrame* frame = nullptr;
};

void CommandsTest::init()
{
    fx = std::make_unique<StageFixture>();
    // The settings file is written before start so the window comes up with kExampleLine's port
    // and preset positions, which the define and exit tests compare against.
    fx->writeSettings(kExampleLine);
    frame = fx->start();
    // Waits for the window to be shown and the plan's geometry to be laid out, because the click
    // and hover tests turn plot coordinates into pixels and would hit nothing on a view not yet
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_VERIFY(frame->view()->geometry().valid());
    // Drops what start-up sent to the device, so each test's wire comparisons see only the bytes
    // its own commands produced.
    fx->device.clearReceived();
}

void CommandsTest::cleanup()
{
    // The fixture fails the test on a modal window that opened by mistake or never opened.
    fx.reset();
    frame = nullptr;
}

void CommandsTest::mainMenuReadsAsItShould()
{
    // Titles and flattened menus are gathered index for index, so items[0] is File and items[4] is
    // Help.
    QStringList titles;
    QStringList items;
    for (QAction* title : frame->menuBar()->actions()) {
        titles << title->text();
        items << menuTexts(title->menu()).join('|');
    }
    QCOMPARE(titles, (QStringList{"&File", "&Robotics", "&Setup", "&View", "&Help"}));
    QCOMPARE(items[0], QString("E&xit"));
    // The Robotics entries are two submenus; "\tCtrl+C" and "\tCtrl+E" are part of the action
    // texts, and the checks at the end show they are not bound as shortcuts.
    QCOMPARE(items[1], QString("&Host >&Capture Commands\tCtrl+C|&Execute Commands\tCtrl+E<|"
                               "&Controller >&Download Programs|&Execute Programs|&Upload Programs<"));
    QCOMPARE(items[2],
             QString("&Velocity|&Resolution|-|&Communications|-|&Hardware|Safe &Travel...|&Pipette..."));
    QCOMPARE(items[3], QString("&Toolbar|&Status Bar|-|&Zoom|&Multiple"));
    QCOMPARE(items[4], QString("&Help Topics|-|&About Vorix..."));
    // The toolbars start shown, so their toggle starts checked; Zoom and Multiple are only checked
    // for being enabled.
    QVERIFY(frame->action(ID_VIEW_TOOLBAR)->isChecked());
    QVERIFY(frame->action(ID_VIEW_ZOOM)->isEnabled());
    QVERIFY(frame->action(ID_VIEW_MULTIPLE)->isEnabled());
    // The hints beside Capture and Execute are not shortcuts.
    QVERIFY(frame->action(ID_HOST_CAPTURE)->shortcut().isEmpty());
    QVERIFY(frame->action(ID_HOST_EXECUTE)->shortcut().isEmpty());
}

void CommandsTest::toolbarsHoldTheirButtonsWithPromptsAndTips()
{
    // Renders a bar as space-separated tokens: each action's object name, which for command
    // buttons is the command id in decimal, "|" for a separator and "gap" for an action without a
    // name.
    auto layout = [](QToolBar* bar) {
        QStringList ids;
        for (QAction* action : bar->actions())
            ids << (action->isSeparator()            ? "|"
                    : action->objectName().isEmpty() ? "gap"
                                                     : action->objectName());
        return ids.join(' ');
    };
    // Ids and separators must come in exactly this order, so adding, removing or moving a button
    // changes the expected string.
    QCOMPARE(layout(frame->toolBar()),
             QString("32786 32787 32788 32784 32785 gap 32806 | 32807 gap 32793 gap 32794 gap 32805"));
    QCOMPARE(layout(frame->defineBar()), QString("32791 32795 32796 32797 32798 gap 32808 | 32810"));
    // Tips are checked on a sample: a move command, the update command, a define command, a step
    // button of the controls bar and the step-size box.
    QCOMPARE(frame->action(ID_GOTO_HOME)->toolTip(), QString("Go To Home Position"));
    QCOMPARE(frame->action(ID_GOTO_HOME)->statusTip(), QString("Home position"));
    QCOMPARE(frame->action(ID_UPDATE_COORDINATES)->statusTip(),
             QString("Update X, Y, Z coordinates AFTER they were changed manually"));
    QCOMPARE(frame->action(ID_DEFINE_POSITION1)->toolTip(), QString("Define Position1"));
    QCOMPARE(frame->controlsBar()->button(IDC_STEP_RIGHT)->toolTip(), QString("Step Right"));
    QCOMPARE(frame->controlsBar()->stepSizeBox()->statusTip(), QString("Set step size of manipulator"));
    QCOMPARE(frame->toolBar()->iconSize(), QSize(16, 17));
    // Every named action on both bars needs an icon; the failure message names the action whose
    // icon is null.
    for (QAction* action : frame->toolBar()->actions() + frame->defineBar()->actions())
        if (!action->objectName().isEmpty())
            QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
}

void CommandsTest::promptOfAButtonShowsInTheStatusBar()
{
    // The window's size before the prompt, to show afterwards that the long prompt did not make
    // the window grow.
    const QSize before = frame->size();
    // showStatusText sends the action's status tip to the frame as a status-tip event, the same
    // path a hovered button takes.
    frame->action(ID_DEFINE_PATH2)->showStatusText(frame);
    QCOMPARE(frame->statusPanes()->prompt(),
             QString("Define path 2 by capturing series of movements or actions"));
    // A layout that the longer text asked for would be carried out by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(frame->size(), before);
    // An empty status-tip event is what arrives when the pointer leaves a button; it must clear
    // the prompt and leave pane 0 shown.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(frame, &leave);
    QCOMPARE(frame->statusPanes()->prompt(), QString());
    QVERIFY(frame->statusPanes()->pane(0)->isVisible());
}

void CommandsTest::presetsMoveToTheirSlotInMicrosteps_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<StagePosition>("target");  // in microsteps, 25 to the micrometre
    // Under the settings line written below, Home is 1 2 3 um, so its target is 25 50 75
    // microsteps; Position 1's 100 200 -300 um gives 2500 5000 -7500, and likewise for Positions 2
    // and 3.
    QTest::newRow("Home") << int(ID_GOTO_HOME) << StagePosition{25, 50, 75};
    QTest::newRow("Position 1") << int(ID_GOTO_POSITION1) << StagePosition{2500, 5000, -7500};
    QTest::newRow("Position 2") << int(ID_GOTO_POSITION2) << StagePosition{10000, 12500, 15000};
    QTest::newRow("Position 3") << int(ID_GOTO_POSITION3) << StagePosition{-17500, -20000, -22500};
}

void CommandsTest::presetsMoveToTheirSlotInMicrosteps()
{
    QFETCH(int, command);
    QFETCH(StagePosition, target);
    // Each preset of its own, so that a command going to the wrong slot shows.
    fx.reset();
    fx = std::make_unique<StageFixture>();
    // After the port come four um triples: Home, Position 1, Position 2 and Position 3, as the
    // targets in the data rows show.
    fx->writeSettings("COM1 1 2 3 100 200 -300 400 500 600 -700 -800 -900 0 0 0 1000 1019 250 9600,N,8,1");
    frame = fx->start();
    fx->device.setPosition({250, 250, 250});  // 10 um on each axis
    // Update Coordinates reads the 250-microstep position into the window, so the preset move
    // starts from a known place that becomes Previous.
    frame->action(ID_UPDATE_COORDINATES)->trigger();
    // Drops the position request just sent, leaving only the preset's own traffic for movesOnWire.
    fx->device.clearReceived();
    frame->action(command)->trigger();
    QCOMPARE(movesOnWire(fx->wire()), QList<StagePosition>{target});
    QCOMPARE(frame->stage().position(), target);
    // Previous holds where the stage stood before the move, in um: 250 / 25 = 10 on each axis.
    QCOMPARE(frame->stage().preset(Preset::Previous), (UmPosition{10, 10, 10}));
}

void CommandsTest::returnTwiceEndsWhereItStarted()
{
    // 40 um is 1000 microsteps and 700 um is 17500; after the second move Previous holds 40 um.
    frame->controlsBar()->edit(IDC_EDIT_X)->setText("40");
    frame->controlsBar()->button(IDC_MOVE)->click();
    frame->controlsBar()->edit(IDC_EDIT_X)->setText("700");
    frame->controlsBar()->button(IDC_MOVE)->click();
    // Each Go To Previous goes to Previous and stores the position it left there, so three presses
    // alternate X between 1000, 17500 and 1000 microsteps.
    frame->action(ID_GOTO_PREVIOUS)->trigger();
    QCOMPARE(frame->stage().position(), (StagePosition{1000, 0, 0}));
    frame->action(ID_GOTO_PREVIOUS)->trigger();
    QCOMPARE(frame->stage().position(), (StagePosition{17500, 0, 0}));
    frame->action(ID_GOTO_PREVIOUS)->trigger();
    QCOMPARE(frame->stage().position(), (StagePosition{1000, 0, 0}));
}

void CommandsTest::defineDialogTakesItsCaptionAndValues_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    // Every caption but the last begins with "Define"; the dialog's title must match it exactly.
    QTest::newRow("home") << int(ID_DEFINE_HOME) << "Define Home Position";
    QTest::newRow("1") << int(ID_DEFINE_POSITION1) << "Define Position 1";
    QTest::newRow("2") << int(ID_DEFINE_POSITION2) << "Define Position 2";
    QTest::newRow("3") << int(ID_DEFINE_POSITION3) << "Define Position 3";
    QTest::newRow("previous") << int(ID_DEFINE_PREVIOUS) << "Previous Position";
}

void CommandsTest::defineDialogTakesItsCaptionAndValues()
{
    QFETCH(int, command);
    QFETCH(QString, caption);
    QString shown;
    QString firstX;
    // The handler runs while the dialog is open: it records the title and the X the dialog opened
    // with, types -12700, 12700 and 5, and accepts.
    fx->modals.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<CDefinePositionDlg*>(modal);
        QVERIFY(dialog);
        shown = dialog->windowTitle();
        firstX = dialog->edit(0)->text();
        dialog->edit(0)->setText("-12700");
        dialog->edit(1)->setText("12700");
        dialog->edit(2)->setText("5");
        dialog->accept();
    });
    frame->action(command)->trigger();
    QCOMPARE(shown, caption);
    const UmPosition expected{-12700, 12700, 5};
    // The five preset slots in the order Home, Position 1, 2, 3, Previous, so the computed index
    // picks the slot the command should have filled.
    const UmPosition* slots_[] = {
        &frame->stage().preset(Preset::Home), &frame->stage().preset(Preset::Position1),
        &frame->stage().preset(Preset::Position2), &frame->stage().preset(Preset::Position3),
        &frame->stage().preset(Preset::Previous)};
    // Home maps to 0 and Previous to 4; Positions 1 to 3 map to 1 to 3 by their offset from
    // ID_DEFINE_POSITION1, which holds only while those three ids are consecutive.
    const int index = command == ID_DEFINE_HOME       ? 0
                      : command == ID_DEFINE_PREVIOUS ? 4
                                                      : command - ID_DEFINE_POSITION1 + 1;
    QCOMPARE(*slots_[index], expected);
    // Only Position 1's starting X is checked: the dialog opens with the slot's stored X, 100 um
    // under kExampleLine.
    if (command == ID_DEFINE_POSITION1)
        QCOMPARE(firstX, QString("100"));
    // Defining a slot only stores values; nothing goes to the controller.
    QVERIFY(fx->wire().isEmpty());
}

void CommandsTest::getCurrentPositionThenCancelKeepsThePositionRead()
{
    // 2500, 50 and -25 microsteps are 100, 2 and -1 um at 25 microsteps per um.
    fx->device.setPosition({2500, 50, -25});
    fx->modals.expect([](QWidget* modal) {
        auto* dialog = qobject_cast<CDefinePositionDlg*>(modal);
        // Get Current Position reads the controller while the dialog stays open and puts 100 into
        // its X edit; the dialog is then cancelled.
        dialog->OnGetCurrentPosition();
        QCOMPARE(dialog->edit(0)->text(), QString("100"));
        dialog->reject();
    });
    frame->action(ID_DEFINE_POSITION2)->trigger();
    // Despite the cancel, Position 2 holds the values read, and the single position request is all
    // the traffic.
    QCOMPARE(frame->stage().preset(Preset::Position2), (UmPosition{100, 2, -1}));
    QCOMPARE(fx->wire(), hexBytes("63 0D"));
    // The read also moves the drawn marker and fills the controls bar's X edit, as Update
    // Coordinates does.
    QCOMPARE(frame->m_posDrawn, (StagePosition{2500, 50, -25}));
    QCOMPARE(frame->controlsBar()->edit(IDC_EDIT_X)->text(), QString("100"));
}

void CommandsTest::clickInTheZStripChangesOnlyZ()
{
    fx->device.setPosition({1000, 2000, 3000});
    frame->action(ID_UPDATE_COORDINATES)->trigger();
    const PlotGeometry& plot = frame->view()->geometry();
    // One pixel right of the strip's left edge on its top row, where the strip maps to -12700 um;
    // X and Y keep the 1000 and 2000 microsteps just read.
    const QPoint point(plot.zStrip().left + 1, plot.zStrip().top);
    QTest::mouseClick(frame->view(), Qt::LeftButton, {}, point);
    QCOMPARE(lastMove(fx->wire()), (StagePosition{1000, 2000, umToMicrosteps(-12700)}));
}

void CommandsTest::clickInTheXYAreaChangesOnlyXAndY()
{
    fx->device.setPosition({1000, 2000, 3000});
    frame->action(ID_UPDATE_COORDINATES)->trigger();
    const PlotGeometry& plot = frame->view()->geometry();
    const QPoint corner(plot.xyArea().left, plot.xyArea().top);
    // A right-button press alone in the area's top-left corner sends a move, to -12700 um on X and
    // Y with Z left at 3000 microsteps.
    QTest::mousePress(frame->view(), Qt::RightButton, {}, corner);
    QCOMPARE(lastMove(fx->wire()), (StagePosition{umToMicrosteps(-12700), umToMicrosteps(-12700), 3000}));
    // This pixel lies in the area's last column and last row, which map to +12700 um on both axes.
    const QPoint lastColumnAndRow(plot.b() + 70, plot.b() + 25);
    QTest::mousePress(frame->view(), Qt::LeftButton, {}, lastColumnAndRow);
    QCOMPARE(lastMove(fx->wire()), (StagePosition{umToMicrosteps(12700), umToMicrosteps(12700), 3000}));
}

void CommandsTest::clickOutsideThePlanDoesNothing()
{
    // Clicks during a move are among the inputs MotionTest gives inside one move.
    QTest::mouseClick(frame->view(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(fx->wire().isEmpty());
}

void CommandsTest::hoverFillsTheDesiredPositionPanes()
{
    const PlotGeometry& plot = frame->view()->geometry();
    CStageStatusBar* bar = frame->statusPanes();
    // Hovering the area's top-left corner fills the desired X pane (3) and Y pane (5) with -12700;
    // the desired Z pane (7) reads undefined since the area gives no Z.
    hover(frame->view(), QPoint(plot.xyArea().left, plot.xyArea().top));
    QCOMPARE(bar->paneText(3), QString("\t-12700"));
    QCOMPARE(bar->paneText(5), QString("\t-12700"));
    QCOMPARE(bar->paneText(7), QString("\tundefined"));
    // Hovering the strip fills Z with +12700 and leaves the X pane with its last value; m_strPaneZ
    // holds the same number without the leading tab.
    hover(frame->view(), QPoint(plot.zStrip().left, plot.b() + 25));
    QCOMPARE(bar->paneText(7), QString("\t12700"));
    QCOMPARE(bar->paneText(3), QString("\t-12700"));
    QCOMPARE(frame->m_strPaneZ, QString("12700"));
}

void CommandsTest::updateCoordinatesReadsAndRedrawsTheMarker()
{
    // -2500, 25 and 317500 microsteps are -100, 1 and 12700 um.
    fx->device.setPosition({-2500, 25, 317500});
    frame->action(ID_UPDATE_COORDINATES)->trigger();
    // Exactly one position request goes out; the reply sets the drawn marker and fills the X and Z
    // edits in um.
    QCOMPARE(fx->wire(), hexBytes("63 0D"));
    QCOMPARE(frame->m_posDrawn, (StagePosition{-2500, 25, 317500}));
    QCOMPARE(frame->controlsBar()->edit(IDC_EDIT_X)->text(), QString("-100"));
    QCOMPARE(frame->controlsBar()->edit(IDC_EDIT_Z)->text(), QString("12700"));
}

void CommandsTest::refreshSendsTheDisplayCommand()
{
    // Refresh sends one command of its own and shows no prompt.
    frame->action(ID_REFRESH_CONTROLLER)->trigger();
    QCOMPARE(fx->wire(), hexBytes("6E 0D"));
    QVERIFY(fx->prompter.shown().isEmpty());
}

void CommandsTest::viewTogglesHideAndShowTheirBars_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("toolbars");  // the command hides and shows both toolbars, else the status bar
    QTest::newRow("toolbar") << int(ID_VIEW_TOOLBAR) << true;
    QTest::newRow("status bar") << int(ID_VIEW_STATUS_BAR) << false;
}

void CommandsTest::viewTogglesHideAndShowTheirBars()
{
    QFETCH(int, command);
    QFETCH(bool, toolbars);
    // All three bars are checked on each pass, so the bars a command does not own must stay shown.
    const QList<QWidget*> all{frame->toolBar(), frame->defineBar(), frame->statusPanes()};
    const QList<QWidget*> toggled = toolbars ? QList<QWidget*>{frame->toolBar(), frame->defineBar()}
                                             : QList<QWidget*>{frame->statusPanes()};
    QAction* toggle = frame->action(command);
    QVERIFY(toggle->isChecked());
    // The first pass hides and the second shows again; each trigger flips the check mark to the
    // pass's value.
    for (const bool shown : {false, true}) {
        toggle->trigger();
        QCOMPARE(toggle->isChecked(), shown);
        for (QWidget* bar : all)
            QVERIFY2(bar->isVisible() == (shown || !toggled.contains(bar)), bar->metaObject()->className());
        // m_bShowToolbars follows only the toolbar command.
        if (toolbars)
            QCOMPARE(frame->m_bShowToolbars, shown);
    }
}

void CommandsTest::exitClosesAndSaves()
{
    // A changed preset that only the exit writes to disk.
    frame->stage().setPreset(Preset::Position2, {7, 8, 9});
    frame->action(ID_APP_EXIT)->trigger();
    QVERIFY(!frame->isVisible());
    // The saved line holds the port, then Home, Position 1 and Position 2 as um triples, so 7 8 9
    // lands as the third triple.
    QVERIFY(fx->settingsOnDisk().startsWith("COM1 0 0 0 100 200 -300 7 8 9 "));
    QVERIFY(!frame->link().isOpen());
}

void CommandsTest::captureCommandFocusesTheOpenDialog()
{
    // Capture opens a dialog the frame keeps, and the trigger returns with it still open.
    frame->action(ID_HOST_CAPTURE)->trigger();
    QPointer<QWidget> first = frame->captureDialog();
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QString("     Dezive Ruroruva"));
    // A second Capture brings the same dialog forward instead of making another; exactly one
    // QDialog child exists.
    frame->action(ID_HOST_CAPTURE)->trigger();
    QCOMPARE(frame->captureDialog(), first.data());
    QCOMPARE(frame->findChildren<QDialog*>().size(), 1);
    // Closing deletes the dialog, which the QPointer shows by going null, and the frame's pointer
    // goes null too.
    first->close();
    QTRY_VERIFY(!first);
    QCOMPARE(frame->captureDialog(), nullptr);
    // Define Path 1 and 2 open the capture window for their path.
    for (const auto& [command, path] : {std::pair{ID_DEFINE_PATH1, 1}, std::pair{ID_DEFINE_PATH2, 2}}) {
        frame->action(command)->trigger();
        QPointer<QWidget> capture = frame->captureDialog();
        QVERIFY(capture);
        // m_nPathMode records which path the capture window defines.
        QCOMPARE(frame->m_nPathMode, path);
        capture->close();
        QTRY_VERIFY(!capture);
    }
}

void CommandsTest::copyKeyDoesNotOpenTheCaptureDialog()
{
    // Activates the window and puts the focus on the plan, so the keys land in the window.
    frame->activateWindow();
    frame->view()->setFocus();
    // Neither Ctrl+C nor Ctrl+E opens the capture dialog or a modal window, or sends anything.
    QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(frame, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(frame->captureDialog(), nullptr);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(fx->wire().isEmpty());
}

void CommandsTest::pathsAreUndefinedAtStart()
{
    // Before any path is defined, each path command warns instead of running: caption Warning, no
    // icon and no traffic.
    frame->action(ID_PATH1)->trigger();
    frame->action(ID_PATH2)->trigger();
    QCOMPARE(fx->prompter.texts(), (QStringList{"Please define path first!", "Please define path first!"}));
    QCOMPARE(fx->prompter.shown().first().caption, QString("Warning"));
    QCOMPARE(fx->prompter.shown().first().icon, PromptIcon::None);
    QVERIFY(fx->wire().isEmpty());
}

void CommandsTest::communicationsCancelStillRefreshesTitleAndLabel()
{
    // Records each portChanged emission with its argument.
    QSignalSpy portChanges(frame, &CMainFrame::portChanged);
    fx->settings.m_strPort = "COM4";  // as if the port had changed behind the window
    // Cancels the Communications dialog as soon as it opens.
    fx->modals.expect([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    frame->action(ID_SETUP_COMMUNICATIONS)->trigger();
    // Even on cancel, the title and the connection label are rebuilt from the settings' port.
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM4)"));
    QCOMPARE(frame->controlsBar()->connectionLabel()->text(), QString("Vorix is connected via COM4"));
    // What goes by the port's name (the scripts' socket) hears of the change once.
    QCOMPARE(portChanges.size(), 1);
    QCOMPARE(portChanges.first().first().toString(), QString("COM4"));
    fx->modals.expect([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    frame->action(ID_SETUP_COMMUNICATIONS)->trigger();
    // A second cancel with the port unchanged emits nothing, so the signal follows a change of
    // port, not each cancel.
    QCOMPARE(portChanges.size(), 1);
}

void CommandsTest::printRendersThePlanToPdf()
{
    // The temporary directory removes the PDF when the test ends.
    QTemporaryDir out;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("plan.pdf"));
    frame->printPlanTo(printer);
    // The output must be a PDF by its header before its drawing is parsed.
    QVERIFY(readFile(out.filePath("plan.pdf")).startsWith("%PDF"));
    // The page holds the window's plan with the marker where the stage stands.
    const QByteArray drawn = pdfDrawing(out.filePath("plan.pdf"));
    // The marker lines the view would draw at the stage's current position; each must appear in
    // the PDF's drawing as a path built from the same line.
    const MarkerLines marker = frame->view()->geometry().markerLines(frame->stage().position());
    // The marker must exist, so the search below looks for real lines.
    QVERIFY(!marker.isEmpty());
    for (const QLine& line : {marker.horizontal, marker.vertical, marker.zBar}) {
        const QByteArray path = pdfLine(line);
        QVERIFY2(drawn.contains(path), path.constData());
    }
}

void CommandsTest::toolbarsAreNamedAndTheirMenuIsTheViewMenus()
{
    // The bars' window titles name them, and accessibility tools read that name from the title.
    QCOMPARE(frame->toolBar()->windowTitle(), QString("Move"));
    QCOMPARE(frame->defineBar()->windowTitle(), QString("Define"));
    for (QToolBar* bar : {frame->toolBar(), frame->defineBar()}) {
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(named);
        QCOMPARE(named->text(QAccessible::Name), bar->windowTitle());
    }
    // The bars' own menu offers the View menu's two commands, the very same ones.
    std::unique_ptr<QMenu> menu(frame->createPopupMenu());
    QVERIFY(menu);
    // The menu holds the very QAction objects of the View menu, so check marks and effects are
    // shared.
    QCOMPARE(menu->actions(),
             (QList<QAction*>{frame->action(ID_VIEW_TOOLBAR), frame->action(ID_VIEW_STATUS_BAR)}));
    // Triggering the menu's first entry hides both toolbars and unchecks the View command; the
    // View command then shows them again.
    menu->actions().first()->trigger();
    QVERIFY(!frame->m_bShowToolbars);
    QVERIFY(!frame->toolBar()->isVisible());
    QVERIFY(!frame->defineBar()->isVisible());
    QVERIFY(!frame->action(ID_VIEW_TOOLBAR)->isChecked());
    frame->action(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(frame->toolBar()->isVisible() && frame->defineBar()->isVisible());

    // During a move there is no such menu: it would hold the move's wait.
    fx->device.setSpeedFactor(1.0);
    bool checked = false;
    // whenReady runs its check once the stage is travelling, inside the move's wait; the check
    // finds no bar menu, then Stop ends the move so the click below returns.
    whenReady(
        frame, [&] { return fx->travelling(); },
        [&] {
            checked = true;
            QCOMPARE(std::unique_ptr<QMenu>(frame->createPopupMenu()).get(), nullptr);
            frame->action(ID_STOP)->trigger();
        });
    frame->controlsBar()->edit(IDC_EDIT_X)->setText("5000");
    frame->controlsBar()->button(IDC_MOVE)->click();
    // Shows the check ran; a move that never travelled would otherwise pass silently.
    QVERIFY(checked);
}

void CommandsTest::controlsCarryTheNamesPeopleReadBesideThem()
{
    auto name = [](QObject* object) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString("<none>");
    };
    ControlsBar* bar = frame->controlsBar();
    QCOMPARE(name(bar->edit(IDC_EDIT_X)), QString("X"));
    QCOMPARE(name(bar->edit(IDC_EDIT_Y)), QString("Y"));
    QCOMPARE(name(bar->edit(IDC_EDIT_Z)), QString("Z"));
    // Each step button's accessible name uses the same words as its tooltip.
    const QList<QPair<int, QString>> steps{{IDC_STEP_BACK, "Step Back"},   {IDC_STEP_RIGHT, "Step Right"},
                                           {IDC_STEP_FRONT, "Step Front"}, {IDC_STEP_LEFT, "Step Left"},
                                           {IDC_STEP_UP, "Step Up"},       {IDC_STEP_DOWN, "Step Down"}};
    for (const auto& [id, expected] : steps)
        QCOMPARE(name(bar->button(id)), expected);
    QCOMPARE(name(bar->button(IDC_MOVE)), QString("Move"));
    // Some platforms name an editable box by the text in it, so its edit is named too.
    QCOMPARE(bar->stepSizeBox()->accessibleName(), QString("Step Size"));
    QCOMPARE(name(bar->stepSizeBox()->lineEdit()), QString("Step Size"));
    QCOMPARE(name(frame->view()), QString("Stage plan"));
    // The labels lead the keyboard to their edits.
    for (int id : {IDC_EDIT_X, IDC_EDIT_Y, IDC_EDIT_Z}) {
        const QList<QLabel*> labels = bar->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [&](QLabel* label) { return label->buddy() == bar->edit(id); }));
    }
}

void CommandsTest::clickTargetsStayWithinTheTravel()
{
    // A client 354 pixels high gives b = 254 and s = 100: the area's columns before the last one
    // would point up to 12900 um.
    frame->view()->setFixedHeight(354);
    QTRY_COMPARE(frame->view()->geometry().b(), 254);
    const PlotGeometry& plot = frame->view()->geometry();
    // One column and one row before the last still go to the end of travel, 12700 um on both axes,
    // while Z stays at the 0 where the stage started.
    const QPoint lastButOne(plot.b() + 69, plot.b() + 24);
    QTest::mouseClick(frame->view(), Qt::LeftButton, {}, lastButOne);
    QCOMPARE(lastMove(fx->wire()), (StagePosition{umToMicrosteps(12700), umToMicrosteps(12700), 0}));
    // The strip at the same height also gives 12700 um on Z.
    QTest::mouseClick(frame->view(), Qt::LeftButton, {}, QPoint(plot.zStrip().left, plot.b() + 24));
    QCOMPARE(lastMove(fx->wire()).Z, umToMicrosteps(12700));
}

void CommandsTest::statusBarTipsAtTheirRegionsBoundaries_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("tip");
    // The two regions whose double-click opens a dialog say so in their tips; the position regions
    // do not.
    const QString resolution = "Current Resolution (Double Click)";
    const QString velocity = "Current Velocity (Double Click)";
    // Each region covers its left and top edges and stops short of its right and bottom ones.
    QTest::newRow("resolution, top left") << QPoint(0, 2) << resolution;
    // 120, 22 is the resolution region's last pixel; 121 across, or 1 or 23 down, lies outside, so
    // it spans 0 to 120 by 2 to 22.
    QTest::newRow("resolution, bottom right") << QPoint(120, 22) << resolution;
    QTest::newRow("above the regions") << QPoint(10, 1) << QString();
    QTest::newRow("below the regions") << QPoint(10, 23) << QString();
    QTest::newRow("resolution's right edge") << QPoint(121, 10) << QString();
    QTest::newRow("between resolution and velocity") << QPoint(122, 10) << QString();
    // Velocity covers 123 to 263, X 449 to 529, Y 570 to 650 and Z 691 to 742, each ending one
    // pixel before the first point outside it.
    QTest::newRow("velocity, left") << QPoint(123, 10) << velocity;
    QTest::newRow("velocity, 130") << QPoint(130, 10) << velocity;
    QTest::newRow("velocity, right") << QPoint(263, 10) << velocity;
    QTest::newRow("velocity's right edge") << QPoint(264, 10) << QString();
    QTest::newRow("no tip up to 448") << QPoint(448, 10) << QString();
    QTest::newRow("X, left") << QPoint(449, 10) << "Current X Position";
    QTest::newRow("X, right") << QPoint(529, 10) << "Current X Position";
    QTest::newRow("X's right edge") << QPoint(530, 10) << QString();
    QTest::newRow("Y, left") << QPoint(570, 10) << "Current Y Position";
    QTest::newRow("Y, right") << QPoint(650, 22) << "Current Y Position";
    QTest::newRow("Y's right edge") << QPoint(651, 10) << QString();
    QTest::newRow("Z, left") << QPoint(691, 2) << "Current Z Position";
    QTest::newRow("Z, right") << QPoint(742, 10) << "Current Z Position";
    QTest::newRow("Z's right edge") << QPoint(743, 10) << QString();
}

void CommandsTest::statusBarTipsAtTheirRegionsBoundaries()
{
    QFETCH(QPoint, point);
    QFETCH(QString, tip);
    // The static lookup and the live bar must agree at each point.
    QCOMPARE(CStageStatusBar::toolTipAt(point), tip);
    // The bar shows that tip when the pointer rests there.
    CStageStatusBar* bar = frame->statusPanes();
    // Hides any tip left by an earlier row, so a tip shown afterwards came from this event.
    QToolTip::hideText();
    // A tool-tip help event carrying both the local and the global point, as the pointer resting
    // there would send.
    QHelpEvent rest(QEvent::ToolTip, point, bar->mapToGlobal(point));
    QCoreApplication::sendEvent(bar, &rest);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
    // Hides the tip again so it cannot carry into the next row.
    QToolTip::hideText();
}

void CommandsTest::speedAndHardwareDialogsThroughTheWindow_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control");  // the choice made in the dialog: an edit's or a radio's id
    QTest::addColumn<QString>("typed");
    // button is the object name of the push button clicked after the choice; sent is the exact
    // wire traffic; pane0 and pane1 are the expected resolution and velocity panes; note is empty
    // when no note may show.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("pane0");
    QTest::addColumn<QString>("pane1");
    QTest::addColumn<QString>("note");
    QTest::newRow("velocity 2000") << int(ID_SETUP_VELOCITY) << "1022"
                                   << "2000"
                                   << "1" << hexBytes("56 D0 07 0D") << "\tRes:   LOW"
                                   << "\tVelocity:   2000" << QString();
    // The same choice cancelled: nothing is sent and the velocity pane keeps 1000.
    QTest::newRow("velocity cancelled") << int(ID_SETUP_VELOCITY) << "1022"
                                        << "2000"
                                        << "2" << QByteArray() << "\tRes:   LOW"
                                        << "\tVelocity:   1000" << QString();
    // Choosing the high-resolution radio sends its command, changes pane 0 and shows a note.
    QTest::newRow("resolution high") << int(ID_SETUP_RESOLUTION) << "1021" << QString() << "1"
                                     << hexBytes("56 E8 83 0D") << "\tRes:   HIGH"
                                     << "\tVelocity:   1000"
                                     << "note";
    // Where the new origin lies is read first, so that the stored positions move with it.
    QTest::newRow("hardware: set origin") << int(ID_SETUP_HARDWARE) << QString() << QString() << "1032"
                                          << hexBytes("63 0D 6F 0D") << "\tRes:   LOW"
                                          << "\tVelocity:   1000" << QString();
}

void CommandsTest::speedAndHardwareDialogsThroughTheWindow()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    QFETCH(QString, pane0);
    QFETCH(QString, pane1);
    QFETCH(QString, note);
    // Only the hardware command asks a question; answering Yes lets it go on.
    if (command == ID_SETUP_HARDWARE)
        fx->prompter.answer(PromptAnswer::Yes);
    QString title;
    // Types into the named edit or clicks the named radio, then clicks the named push button; a
    // dialog still open after that is rejected so the command returns.
    fx->modals.expect([&](QWidget* modal) {
        title = modal->windowTitle();
        if (!typed.isEmpty())
            modal->findChild<QLineEdit*>(control)->setText(typed);
        else if (!control.isEmpty())
            modal->findChild<QAbstractButton*>(control)->click();
        modal->findChild<QPushButton*>(button)->click();
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    frame->action(command)->trigger();
    // A title shows the handler ran, that is, a dialog actually opened.
    QVERIFY(!title.isEmpty());
    QCOMPARE(fx->wire(), sent);
    QCOMPARE(frame->statusPanes()->paneText(0), pane0);
    QCOMPARE(frame->statusPanes()->paneText(1), pane1);
    // Only whether a note shows is compared, not its text.
    QCOMPARE(frame->noteBar()->note().isEmpty(), note.isEmpty());
}

void CommandsTest::linkRecoveryOnAnotherPortRenamesTitleAndLabel()
{
    // A window whose reply time-outs pass in milliseconds.
    fx = std::make_unique<StageFixture>();
    fx->fakeClock = true;
    fx->writeSettings(kExampleLine);
    frame = fx->start();
    // The controller falls silent; the user answers Yes and picks COM3 (which leads to the same
    // controller, now answering again).
    fx->device.setFault({sim::FaultMode::Silent});
    fx->prompter.answer(PromptAnswer::Yes);
    // Runs when the window asks for new communication settings: it picks COM3 and ends the fault,
    // so the retry on COM3 gets its reply.
    fx->onCommChoice = [this](LinkSettings& chosen) {
        chosen.m_strPort = "COM3";
        chosen.m_nPortRadio = 1025;
        fx->device.setFault({});
    };
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM1)"));
    // Update Coordinates gets no reply on the silent line, shows one prompt answered Yes and
    // reopens on the chosen port.
    frame->action(ID_UPDATE_COORDINATES)->trigger();
    QCOMPARE(fx->prompter.shown().size(), 1);
    // The chosen port is written back into the settings, and the title and label name it.
    QCOMPARE(fx->settings.m_strPort, QString("COM3"));
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM3)"));
    QCOMPARE(frame->controlsBar()->connectionLabel()->text(), QString("Vorix is connected via COM3"));
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
