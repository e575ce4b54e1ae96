// The command list of the capture window and everything done to it: capturing the position, the speed,
// a pause and the controller's status; deleting, clearing and reversing; loading and saving the file.
// It holds the list and its flags; the window shows them. Every question goes through the Prompter.
#pragma once

#include "geometry/Units.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QWidget;

namespace vorix {

class CaptureHost;
class Prompter;

inline const char* const kCaptureCaption = "Dezive Ruroruva";
inline const char* const kAskUseNewSettings = "Velocity or resolution has been changed, use new settings?";
inline const char* const kAskLeadingSpeed =
    "You did not specify the resolution and speed at the beginning,specify it?";
inline const char* const kAskAnotherStatus = "Save another status string?";
inline const char* const kAskClearList = "Clear all program steps. Are you sure?";
inline const char* const kAskReverse = "Are you sure you want to reverse the path?";
inline const char* const kAskAppend = "Append the commands at the end?";
inline const char* const kCannotWriteFile =
    "Can not open file to write, if you did not quit saving please check what is wrong!";
inline const char* const kAskQuitUnsaved = "Quit without saving data?";
// Position and Parameters while no move runs but the stage window still counts as busy (a run that
// ended at a Pause answered Yes leaves it so).
inline const char* const kPressStopFirst =
    "The stage window still shows a move under way, although the stage is not moving (a run ended at a "
    "Pause). Press Stop in the stage window, then capture again.";
inline const char* const kNoStatusReply =
    "The controller did not send its whole status, so no status line was added. Please try again.";

// Moves the speed lines of a reversed list so that each stays in front of the moves it governed:
// H m1 m2 L m3 m4 becomes L m4 m3 H m2 m1.
QStringList reversedPath(const QStringList& items);

// When the program must end at once (a link failure the user cannot repair), a list that was not
// saved is written to a file of this name (numbered when it is taken) in the working directory, and
// the user is told where.
inline const char* const kRescueFileStem = "Vorix-unsaved-capture";
inline const char* const kRescuedList =
    "Vorix must end. The captured commands that were not saved are kept in %1";
inline const char* const kRescueFailed =
    "Vorix must end. The captured commands that were not saved could not be written to %1";

class CaptureList {
public:
    CaptureList(CaptureHost& host, Prompter& prompter);
    ~CaptureList();
    CaptureList(const CaptureList&) = delete;
    CaptureList& operator=(const CaptureList&) = delete;

    // The window whose questions these are (null: none).
    void setOwner(QWidget* owner) { owner_ = owner; }

    const QStringList& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    // The selected item, or -1. Captures go in front of it; Delete Item removes it.
    int selection() const { return selection_; }
    void select(int index) { selection_ = index >= 0 && index < count() ? index : -1; }
    // The Capture Count field: the count, or empty after the list was emptied.
    const QString& countText() const { return countText_; }
    // The file last loaded or saved: where the file prompts start.
    const QString& fileName() const { return fileName_; }

    bool saved() const { return saved_; }
    bool lastIsPause() const { return lastIsPause_; }
    bool checkSpeedLine() const { return checkSpeedLine_; }
    bool askAppend() const { return askAppend_; }

    void capturePosition();
    void captureSpeed();
    void capturePause();
    void captureStatus();
    void deleteItem();
    void clearList();
    void reversePath();
    void loadFile();
    void saveFile();
    // Whether the list may be dropped: true when it is empty or saved, or the user agrees.
    bool mayClose();
    // What the program's end at once does with the list: writes an unsaved one to a rescue file.
    void rescue();

private:
    // True, after telling the user when there is something to tell, while the stage counts as busy.
    bool refusedWhileBusy();
    QString speedLine() const;
    void addItem(const QString& text);
    void insertAt(int index, const QString& text);
    void showCount();
    bool ask(const char* text, const char* caption);
    void tell(const char* text);

    CaptureHost& host_;
    Prompter& prompter_;
    QWidget* owner_ = nullptr;

    QStringList items_;
    int selection_ = -1;
    QString countText_ = QStringLiteral("0");
    QString fileName_;

    bool saved_ = false;
    bool askAppend_ = false;
    bool lastIsPause_ = false;
    uint16_t velocitySeen_;
    int resolutionSeen_;
    bool checkSpeedLine_ = true;
    std::optional<QByteArray> lastStatus_;  // none until a status line was added
    int rescueToken_ = 0;
};

}  // namespace vorix
