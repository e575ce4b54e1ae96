// The fault matrix: every exchange with the controller against every way a controller or its line
// fails, with what the user must see in each cell. The same table drives the test and prints the
// README's reliability table, so the two cannot drift apart.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace vorix::test {

enum class Exchange {
    Position,
    MoveWait,
    CaptureStatus,
    Upload,
    UploadPadded,
    DownloadRecords,
    DownloadRecordsKept,
    DownloadRefresh,
    ModeCommand,
    ProgramWait,
    Halt
};
enum class Failure { Silent, Late, Short, Garbage, LineGone, LineBack };

inline constexpr std::array kExchanges{Exchange::Position,
                                       Exchange::MoveWait,
                                       Exchange::CaptureStatus,
                                       Exchange::Upload,
                                       Exchange::UploadPadded,
                                       Exchange::DownloadRecords,
                                       Exchange::DownloadRecordsKept,
                                       Exchange::DownloadRefresh,
                                       Exchange::ModeCommand,
                                       Exchange::ProgramWait,
                                       Exchange::Halt};
inline constexpr std::array kFailures{Failure::Silent,  Failure::Late,     Failure::Short,
                                      Failure::Garbage, Failure::LineGone, Failure::LineBack};

// Short names of the messages a cell may show, for the table; the test maps the exact texts to them.
inline const char* const kWarning = "warning";         // "Cannot communicate with the controller. ..."
inline const char* const kCannotOpen = "cannot open";  // "Cannot open serial port. Please check hardware."
inline const char* const kNoStatus = "no status";      // the capture dialog's status did not come whole
inline const char* const kListKept = "list kept";      // the unsaved capture list was written to a file
inline const char* const kShortUploadMessage = "upload short";  // "The controller sent N of the M steps ..."
inline const char* const kGarbledUploadMessage =
    "upload garbled";  // "... did not end where its step count said ..."
inline const char* const kUploadSkippedMessage = "bytes skipped";  // "... N more bytes ... were skipped ..."
inline const char* const kCutShortMessage = "cut short";  // "... so the move (the run) was cut short ..."
inline const char* const kDownloadCutOffMessage = "not stored";  // "The program was not stored in slot N ..."
inline const char* const kDownloadUnconfirmedMessage =
    "may not be stored";  // "... so the program may not be stored in slot N ..."

// The checks a cell reports, each of which must come as passed where the cell makes it.
inline const char* const kCheckPositionShown = "position shown is the controller's";
inline const char* const kCheckMotionNotResumed = "motion not resumed";
inline const char* const kCheckSettingsWhole = "settings file whole";
inline const char* const kCheckUploadFile = "upload file old or whole";
inline const char* const kCheckNextMove = "next move lands";
inline const char* const kCheckCaptureListKept = "capture list kept";
inline const char* const kCheckStatusLine = "status line only when whole";
inline const char* const kCheckUnsavedListWritten = "unsaved list written";
inline const char* const kCheckProgramStored = "program stored";
inline const char* const kCheckRecoveryTold = "a recovery is told";
inline const char* const kCheckStoredOrTold = "program stored, or said not to be";

struct CellExpectation {
    QStringList messages;    // in the order shown
    bool ends = false;       // the program ends (exit code -1)
    const char* seen;        // what the user sees, for the README
    bool mayRepeat = false;  // each message may come more than once (timing decides how often)
};

const char* exchangeName(Exchange exchange);
const char* failureName(Failure failure);
// What each exchange does, in a few words, for the README.
const char* exchangeWhat(Exchange exchange);
const char* failureWhat(Failure failure);
CellExpectation expectation(Exchange exchange, Failure failure);
// The checks a cell must report as passed: what is kept, and, where the program goes on, what it
// shows and that the next move lands.
QStringList expectedChecks(Exchange exchange, Failure failure);

// The README's table, in Markdown.
QString markdownTable();

}  // namespace vorix::test
