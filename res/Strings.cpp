/*
 * Holds the text side of the resources: the command strings, the main menu and the two toolbars.
 * The strings sit in one table, built on first use and shared by every lookup; commandString
 * splits an entry into prompt and tip only when asked. The menu and toolbar functions build a new
 * list on each call and return it by value, so a caller may change its copy freely.
 */
#include "Resources.h"

#include <QHash>

namespace vorix::res {

namespace {

// The function-local static is built once, on the first call, and C++ makes that first
// initialisation thread-safe; later calls return the same table.
const QHash<int, QString>& table()
{
    // Each value is the prompt, a newline, then the tip. ID_VIEW_ZOOM's "\n" gives an empty prompt
    // and an empty tip. Leading or trailing spaces in a tip, as in " Define Path 1", are kept as
    // written. Commands not listed here, such as ID_HOST_CAPTURE, have no entry at all.
    static const QHash<int, QString> strings{
        {ID_GOTO_POSITION3, "Go to position 3\nGo To Position 3"},
        {ID_GOTO_PREVIOUS, "Return to the previous position\nReturn"},
        {ID_GOTO_HOME, "Home position\nGo To Home Position"},
        {ID_GOTO_POSITION1, "Go to position 1\nGo To Position 1"},
        {ID_GOTO_POSITION2, "Go to position 2\nGo To Position 2"},
        {ID_DEFINE_HOME, "Define coordinates for home position\nDefine Home Position"},
        {ID_STOP, "Stop current movement or action\nStop Current Movement"},
        {ID_UPDATE_COORDINATES,
         "Update X, Y, Z coordinates AFTER they were changed manually\nUpdate Displayed Coordinates"},
        {ID_DEFINE_POSITION1, "Define position 1 coordinates\n Define Position1 "},
        {ID_DEFINE_POSITION2, "Define position 2 coordinates\nDefine Position 2"},
        {ID_DEFINE_POSITION3, "Define position 3 coordinates\n Define Position 3"},
        {ID_DEFINE_PREVIOUS, "Define previous position  coordinates\n Define Previous Position"},
        {ID_REFRESH_CONTROLLER,
         "Refresh the display of Vorix controller (XYZ only)\nRefresh controller display"},
        {ID_PATH1, "Move manipulator along defined path 1\nMove Along Path 1"},
        {ID_PATH2, "Move manipulator along defined path 2\nMove Along Path 2"},
        {ID_DEFINE_PATH1, "Define path 1 by capturing series of movements or actions\n Define Path 1"},
        {ID_DEFINE_PATH2, "Define path 2 by capturing series of movements or actions\n Define Path 2"},
        {ID_DEFINE_DETOUR2,
         "Define detour file2 by selecting file on computer or program number in controller\n Define Detour "
         "2"},
        {ID_SETUP_RESOLUTION, "Set resolution of manipulator\nSet resolution"},
        {ID_SETUP_VELOCITY, "Set velocity of manipulator\nSet velocity "},
        {ID_SETUP_COMMUNICATIONS, "Set communication between computer and Vorix\nSet communications"},
        {ID_SETUP_HARDWARE, "Set position or origin\nSet position etc."},
        {ID_SETUP_SAFE_TRAVEL, "Set the limits that no move of the stage leaves\nSet safe travel"},
        {ID_SETUP_PIPETTE, "Set the pipette's direction and the safe routes between positions\nSet pipette"},
        {ID_VIEW_ZOOM, "\n"},
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
        // The controls bar
        {IDC_EDIT_X, "Set or display of x coordinate\nX Absolute Coordinate"},
        {IDC_EDIT_Y, "Set or display of y coordinate\nY Absolute Coordinate"},
        {IDC_EDIT_Z, "Set or display of z coordinate\nZ Absolute Coordinate"},
        {IDC_MOVE, "Move to position defined by mouse click\nMove To Absolute Position"},
        {IDC_STEP_BACK, "Step to the backward direction\nStep Back"},
        {IDC_STEP_RIGHT, "Step to the right direction\nStep Right"},
        {IDC_STEP_FRONT, "Step to the forward direction\nStep Front"},
        {IDC_STEP_LEFT, "Step to the left direction\nStep Left"},
        {IDC_STEP_UP, "Step to the up direction\nStep Up"},
        {IDC_STEP_DOWN, "Step to the down direction\nStep Down"},
        {IDC_STEP_SIZE, "Set step size of manipulator\nStep Size"},
        {IDC_ADVANCE, "Step the pipette tip towards the sample along the pipette (Ctrl+Page Down)\nAdvance"},
        {IDC_WITHDRAW, "Step the pipette tip back along the pipette (Ctrl+Page Up)\nWithdraw"},
    };
    return strings;
}

}  // namespace

// Splits at the first newline only; any later newline stays in the tip. For ID_GOTO_PREVIOUS the
// newline is at index 31, so the prompt is "Return to the previous position" and the tip is
// "Return". An id missing from the table yields an empty QString, indexOf returns -1, and both
// parts come back empty.
CommandString commandString(int id)
{
    const QString text = table().value(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    if (newline < 0)
        return {text, QString()};
    return {text.left(newline), text.mid(newline + 1)};
}

QList<Menu> mainMenu()
{
    // A default MenuItem has empty text and command 0, which the menu builder takes as a separator
    // line.
    const MenuItem separator{};
    // Each entry is {title, items, submenus}. "&Robotics" has no items of its own, only the
    // "&Host" and "&Controller" submenus. An ampersand marks the letter that becomes the keyboard
    // mnemonic.
    return {
        {"&File", {{"E&xit", ID_APP_EXIT}}, {}},
        {"&Robotics",
         {},
         {{"&Host",
           {{"&Capture Commands\tCtrl+C", ID_HOST_CAPTURE}, {"&Execute Commands\tCtrl+E", ID_HOST_EXECUTE}},
           {}},
          {"&Controller",
           {{"&Download Programs", ID_CTRL_DOWNLOAD},
            {"&Execute Programs", ID_CTRL_EXECUTE},
            {"&Upload Programs", ID_CTRL_UPLOAD}},
           {}}}},
        {"&Setup",
         {{"&Velocity", ID_SETUP_VELOCITY},
          {"&Resolution", ID_SETUP_RESOLUTION},
          separator,
          {"&Communications", ID_SETUP_COMMUNICATIONS},
          separator,
          {"&Hardware", ID_SETUP_HARDWARE},
          {"Safe &Travel...", ID_SETUP_SAFE_TRAVEL},
          {"&Pipette...", ID_SETUP_PIPETTE}},
         {}},
        {"&View",
         {{"&Toolbar", ID_VIEW_TOOLBAR},
          {"&Status Bar", ID_VIEW_STATUS_BAR},
          separator,
          {"&Zoom", ID_VIEW_ZOOM},
          {"&Multiple", ID_VIEW_MULTIPLE}},
         {}},
        {"&Help", {{"&Help Topics", ID_HELP_FINDER}, separator, {"&About Vorix...", ID_APP_ABOUT}}, {}},
    };
}

QList<int> toolbar128()
{
    // The spacing markers are negative, so they cannot clash with any command id, all of which are
    // positive. Path 1 and Path 2 are set apart by only a single bar, while a wider gap separates
    // them from the other groups.
    return {ID_GOTO_HOME, ID_GOTO_POSITION1, ID_GOTO_POSITION2,     ID_GOTO_POSITION3, ID_GOTO_PREVIOUS,
            kToolbarGap,  ID_PATH1,          kToolbarBar,           ID_PATH2,          kToolbarGap,
            ID_STOP,      kToolbarGap,       ID_UPDATE_COORDINATES, kToolbarGap,       ID_REFRESH_CONTROLLER};
}

QList<int> toolbar152()
{
    // Mirrors the first row of toolbar128 with the Define commands: five position buttons, a gap,
    // then Define Path 1 and Define Path 2 split by one bar.
    return {ID_DEFINE_HOME, ID_DEFINE_POSITION1, ID_DEFINE_POSITION2, ID_DEFINE_POSITION3, ID_DEFINE_PREVIOUS,
            kToolbarGap,    ID_DEFINE_PATH1,     kToolbarBar,         ID_DEFINE_PATH2};
}

}  // namespace vorix::res
