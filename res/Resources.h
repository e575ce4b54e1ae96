// The program's resources: command and control ids, the menu, the toolbars, the string table of
// prompts and tips, and the pictures on buttons.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace vorix::res {

// Commands of the menu, the toolbars and the controls bar.
enum Command : int {
    ID_HOST_CAPTURE = 32771,
    ID_HOST_EXECUTE = 32772,
    ID_CTRL_DOWNLOAD = 32773,
    ID_CTRL_EXECUTE = 32774,
    ID_CTRL_UPLOAD = 32775,
    ID_SETUP_RESOLUTION = 32776,
    ID_SETUP_VELOCITY = 32777,
    ID_SETUP_COMMUNICATIONS = 32778,
    ID_SETUP_HARDWARE = 32779,
    ID_VIEW_ZOOM = 32780,
    ID_VIEW_MULTIPLE = 32781,
    ID_GOTO_POSITION3 = 32784,
    ID_GOTO_PREVIOUS = 32785,
    ID_GOTO_HOME = 32786,
    ID_GOTO_POSITION1 = 32787,
    ID_GOTO_POSITION2 = 32788,
    ID_DEFINE_HOME = 32791,
    ID_STOP = 32793,
    ID_UPDATE_COORDINATES = 32794,
    ID_DEFINE_POSITION1 = 32795,
    ID_DEFINE_POSITION2 = 32796,
    ID_DEFINE_POSITION3 = 32797,
    ID_DEFINE_PREVIOUS = 32798,
    ID_REFRESH_CONTROLLER = 32805,
    ID_PATH1 = 32806,
    ID_PATH2 = 32807,
    ID_DEFINE_PATH1 = 32808,
    ID_DEFINE_DETOUR2 = 32809,
    ID_DEFINE_PATH2 = 32810,
    ID_SETUP_SAFE_TRAVEL = 32811,
    ID_SETUP_PIPETTE = 32812,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT = 57607,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    // Controls bar
    IDC_MOVE = 1000,
    IDC_EDIT_X = 1001,
    IDC_EDIT_Y = 1003,
    IDC_EDIT_Z = 1004,
    IDC_STEP_BACK = 1012,   // Y -
    IDC_STEP_RIGHT = 1014,  // X +
    IDC_STEP_FRONT = 1015,  // Y +
    IDC_STEP_LEFT = 1016,   // X -
    IDC_STEP_UP = 1017,     // Z -
    IDC_STEP_DOWN = 1018,   // Z +
    IDC_STEP_SIZE = 1078,
    IDC_CONNECTION_LABEL = 1089,
    IDC_ADVANCE = 1090,   // along the pipette, towards the sample
    IDC_WITHDRAW = 1091,  // along the pipette, away from it
};

// The arrow pictures of the step buttons.
enum ArrowIcon : int {
    IDI_ARROW_UP = 162,
    IDI_ARROW_LEFT = 166,
    IDI_ARROW_RIGHT = 167,
    IDI_ARROW_DOWN = 168
};

// A command's string: the status-bar prompt and, after the newline, the tool tip.
struct CommandString {
    QString prompt;
    QString tip;
};
// Empty prompt and tip for ids the table does not hold.
CommandString commandString(int id);

// Main menu 128. A tab in an item's text separates it from the shortcut hint shown beside it.
struct MenuItem {
    QString text;  // empty text: a separator
    int command = 0;
};
struct Menu {
    QString title;
    QList<MenuItem> items;  // items directly on the menu
    QList<Menu> submenus;   // shown after the items ("&Robotics" holds "&Host" and "&Controller")
};
QList<Menu> mainMenu();

// Toolbars 128 and 152, in button order. Gap and Bar are spacing, not commands.
constexpr int kToolbarGap = -1;  // ten separators' width
constexpr int kToolbarBar = -2;  // one separator
QList<int> toolbar128();
QList<int> toolbar152();

// Pictures, drawn by the program itself.
QIcon toolbarIcon(int command);
QIcon arrowIcon(int arrow);
QIcon applicationIcon();
// The application icon for the desktop: the sizes installed, one size as an image, and the SVG.
QList<int> applicationIconSizes();
QImage applicationIconImage(int size);
QByteArray applicationIconSvg();

inline const char* const kAppTitle = "Vorix";
inline const char* const kDocumentFilter = "Vorix Files (*.dat);;All Files (*)";

}  // namespace vorix::res
