/*
 * Turns each exchange and failure into a short name, used to pick a cell on the command line and
 * to name the tests, and into a phrase for the README's table, and gives for every pair what the
 * user must see. expectation is the one table of cells. The test compares a child's messages and
 * its ending with it, expectedChecks derives from its ends flag which checks a cell must pass, and
 * markdownTable prints its seen texts, so one edit to a cell changes the test and the README table
 * together. The helpers recovered, gone and quiet build the three usual shapes of cell.
 */
#include "FaultMatrix.h"

namespace vorix::test {

// These names must stay distinct, since byName matches a --cell argument against them to rebuild
// the cell, and made of letters only, since each test name is two of them joined by an underscore.
const char* exchangeName(Exchange exchange)
{
    switch (exchange) {
        case Exchange::Position:
            return "Position";
        case Exchange::MoveWait:
            return "MoveWait";
        case Exchange::CaptureStatus:
            return "CaptureStatus";
        case Exchange::Upload:
            return "Upload";
        case Exchange::UploadPadded:
            return "UploadPadded";
        case Exchange::DownloadRecords:
            return "DownloadRecords";
        case Exchange::DownloadRecordsKept:
            return "DownloadRecordsKept";
        case Exchange::DownloadRefresh:
            return "DownloadRefresh";
        case Exchange::ModeCommand:
            return "ModeCommand";
        case Exchange::ProgramWait:
            return "ProgramWait";
        case Exchange::Halt:
            return "Halt";
    }
    // Reached only for a value outside the enumerators, as every enumerator returns above.
    return "";
}

// The same rules as for exchangeName hold for these names.
const char* failureName(Failure failure)
{
    switch (failure) {
        case Failure::Silent:
            return "Silent";
        case Failure::Late:
            return "Late";
        case Failure::Short:
            return "Short";
        case Failure::Garbage:
            return "Garbage";
        case Failure::LineGone:
            return "LineGone";
        case Failure::LineBack:
            return "LineBack";
    }
    return "";
}

// Each phrase labels a row of markdownTable, so changing one changes the README table and fails
// IsTheOneInTheReadme until the README follows.
const char* exchangeWhat(Exchange exchange)
{
    switch (exchange) {
        case Exchange::Position:
            return "position request (Update Displayed Coordinates)";
        case Exchange::MoveWait:
            return "move and its wait (Move, 1 mm)";
        case Exchange::CaptureStatus:
            return "status request of the capture window";
        case Exchange::Upload:
            return "upload of a slot into a file";
        case Exchange::UploadPadded:
            return "upload from a controller that pads its reply before the CR";
        case Exchange::DownloadRecords:
            return "download's records (the failure after the first)";
        case Exchange::DownloadRecordsKept:
            return "download's records, on a controller that keeps waiting for those cut off";
        case Exchange::DownloadRefresh:
            return "download's closing refresh";
        case Exchange::ModeCommand:
            return "mode command (absolute, on leaving the execute window)";
        case Exchange::ProgramWait:
            return "wait for a stored program's end";
        case Exchange::Halt:
            return "Halt during a stored-program run";
    }
    return "";
}

// Each phrase heads a column of markdownTable, in the order of kFailures.
const char* failureWhat(Failure failure)
{
    switch (failure) {
        case Failure::Silent:
            return "silent";
        case Failure::Late:
            return "late (2 s)";
        case Failure::Short:
            return "short (last byte lost)";
        case Failure::Garbage:
            return "garbage";
        case Failure::LineGone:
            return "line gone";
        case Failure::LineBack:
            return "line back (same name)";
    }
    return "";
}

namespace {

// The usual recovery: the warning once, Yes, the communications dialog, the port reopened.
CellExpectation recovered(const char* seen)
{
    return {{kWarning}, false, seen};
}

// The line is gone for good: the warning once, Yes, and the port cannot be opened again.
CellExpectation gone(
    const char* seen = "warning once; Yes: \"Cannot open serial port\", Vorix ends; settings file untouched")
{
    return {{kWarning, kCannotOpen}, true, seen};
}

CellExpectation quiet(const char* seen)
{
    // No message at all and no ending: the failure passes without the user being told.
    return {{}, false, seen};
}

}  // namespace

// Cells are grouped by exchange, then by failure, and a default stands for the failures its switch
// does not name. Two exchanges delegate: DownloadRecordsKept to DownloadRecords for every failure
// but LineBack, and UploadPadded to Upload for all but Late and Short. For example,
// (DownloadRecordsKept, Silent) yields the warning, then "may not be stored", with ends false.
CellExpectation expectation(Exchange exchange, Failure failure)
{
    // Chooses between the Halt wording and the Stop wording in the branch that MoveWait and
    // ProgramWait share.
    const bool program = exchange == Exchange::ProgramWait;
    switch (exchange) {
        case Exchange::Position:
            switch (failure) {
                // A late reply is simply waited for, so nothing is shown; Silent, Short and
                // Garbage fall to the default recovery.
                case Failure::Late:
                    return quiet("nothing: the reply is waited for (6 to 7 s at most)");
                case Failure::LineGone:
                    return gone();
                case Failure::LineBack:
                    return recovered(
                        "warning once; Yes reopens the port under its name; the position is read");
                default:
                    return recovered("warning; Yes reopens the port and the position is read again");
            }
        case Exchange::ModeCommand:
            switch (failure) {
                case Failure::Late:
                    return quiet("nothing: the answer is waited for (6 to 7 s at most)");
                case Failure::LineGone:
                    return gone();
                case Failure::LineBack:
                    return recovered("warning once; Yes reopens the port under its name");
                default:
                    return recovered("warning; Yes reopens the port");
            }
        case Exchange::DownloadRefresh:
            switch (failure) {
                case Failure::Late:
                    return quiet("nothing: the answer is waited for (6 to 7 s at most)");
                case Failure::LineGone:
                    return gone();
                case Failure::LineBack:
                    // The order matters: the test compares the messages joined in sequence, the
                    // warning first and then the download's own.
                    return {
                        {kWarning, kDownloadUnconfirmedMessage},
                        false,
                        "warning once; Yes reopens the port under its name; \"may not be stored\" (it is)"};
                default:
                    return {{kWarning, kDownloadUnconfirmedMessage},
                            false,
                            "warning; Yes reopens the port; \"may not be stored\" (it is)"};
            }
        case Exchange::DownloadRecordsKept:
            // The controller that keeps waiting differs only once the line comes back; the
            // recursion stops after one step because DownloadRecords never delegates.
            if (failure == Failure::LineBack)
                return {{kWarning, kDownloadCutOffMessage},
                        false,
                        "warning once; Yes reopens the port; the controller still waiting takes the 0 bytes "
                        "as its last records, then answers the refresh; \"was not stored\""};
            return expectation(Exchange::DownloadRecords, failure);
        case Exchange::DownloadRecords:
            switch (failure) {
                case Failure::Silent:
                    // The records get no answer, so the silence is met only by the closing
                    // refresh, and that is where the warning comes from.
                    return {{kWarning, kDownloadUnconfirmedMessage},
                            false,
                            "the closing refresh meets the silence: warning; Yes reopens the port; \"may not "
                            "be stored\" (it is not)"};
                case Failure::LineGone:
                    return gone();
                case Failure::LineBack:
                    return {
                        {kWarning, kDownloadCutOffMessage},
                        false,
                        "warning once; Yes reopens the port under its name; the records still awaited are "
                        "filled with 0 bytes, the refresh answered; \"was not stored\""};
                case Failure::Late:
                    return quiet("nothing: the records have no answer; the program is stored");
                // Short and Garbage land here.
                default:
                    return {{kWarning, kDownloadUnconfirmedMessage},
                            false,
                            "the records have no answer, but the closing refresh's is spoilt: warning; Yes "
                            "reopens the port; \"may not be stored\" (it is)"};
            }
        case Exchange::MoveWait:
        case Exchange::ProgramWait:
            switch (failure) {
                // The end byte never arrives whole, so the wait ends only through the user's Stop
                // or Halt, and no message is shown.
                case Failure::Silent:
                case Failure::Short:
                    return quiet(
                        program ? "the run does not end; Halt stays live and ends it; the position is read"
                                : "the stage does not arrive; Stop stays live and ends the wait; the "
                                  "position is read");
                case Failure::Late:
                    return quiet("nothing: the wait ends when the byte comes");
                case Failure::Garbage:
                    return quiet("nothing: the garbled byte still ends the wait, on time");
                case Failure::LineGone:
                    return gone("warning once, at once; Yes: \"Cannot open serial port\", Vorix ends");
                case Failure::LineBack:
                    return {{kWarning, kCutShortMessage},
                            false,
                            "warning once, at once; Yes reopens the port, where the stop goes first; the "
                            "position is read; \"cut short\", with where the stage stopped; nothing moves "
                            "again"};
            }
            // Every failure returns above, so this break and the return at the end are met only by
            // out-of-range values.
            break;
        case Exchange::CaptureStatus:
            switch (failure) {
                case Failure::Late:
                    return quiet("nothing: the status line is added");
                case Failure::LineGone:
                    // The only cell with three messages: the unsaved capture list is written out
                    // before the program ends, and expectedChecks then adds the check that it was
                    // written.
                    return {{kWarning, kCannotOpen, kListKept},
                            true,
                            "warning once; Yes: \"Cannot open serial port\"; the unsaved list is written to "
                            "a file, which "
                            "is named; Vorix ends"};
                case Failure::LineBack:
                    return recovered("warning once; Yes reopens the port; the list keeps its lines");
                default:
                    // Silent, Short and Garbage show only the status message, with no warning and
                    // no reopening.
                    return {{kNoStatus},
                            false,
                            "\"did not send its whole status\"; no line added; the list kept"};
            }
        case Exchange::UploadPadded:
            // The padded controller changes only Late and Short; every other failure takes the
            // plain upload's cell.
            switch (failure) {
                case Failure::Late:
                    return {{kUploadSkippedMessage},
                            false,
                            "the file is written whole; \"1 more bytes ... were skipped\", check the file"};
                case Failure::Short:
                    return {{kGarbledUploadMessage},
                            false,
                            "the padding comes, the CR never: \"did not end where its step count said\"; the "
                            "file is left as it was"};
                default:
                    return expectation(Exchange::Upload, failure);
            }
        case Exchange::Upload:
            switch (failure) {
                case Failure::Late:
                    return quiet("nothing: the file is written whole");
                case Failure::Short:
                    return {{kGarbledUploadMessage},
                            false,
                            "\"did not end where its step count said\"; the file is left as it was"};
                case Failure::Garbage:
                    // Garbage and Short swap their messages here: a spoilt count gives the "short"
                    // message, and a lost byte gives the "garbled" one.
                    return {{kShortUploadMessage},
                            false,
                            "the garbled count promises more steps than come: \"sent N of the M steps\"; the "
                            "file is left as "
                            "it was"};
                case Failure::LineGone:
                    return gone(
                        "warning once; Yes: \"Cannot open serial port\", Vorix ends; the file is left as it "
                        "was");
                default:
                    return recovered("warning; Yes reopens the port; the file is left as it was");
            }
        case Exchange::Halt:
            switch (failure) {
                case Failure::Late:
                    // The fourth field sets mayRepeat, so the test drops duplicate messages before
                    // comparing; this is the only cell that sets it.
                    return {{kWarning},
                            false,
                            "answers that come after the settling pauses put the position reply out of step: "
                            "warning (once or "
                            "more); Yes reopens the port and reads again",
                            true};
                case Failure::LineGone:
                    return gone();
                case Failure::LineBack:
                    return recovered(
                        "warning once; Yes reopens the port; Halt starts again from its slow velocity; "
                        "nothing moves again");
                default:
                    return recovered(
                        "warning; Yes reopens the port; Halt starts again from its slow velocity");
            }
    }
    return {};
}

// Every cell checks the settings file, and uploads also check their file. A cell whose program
// ends stops there, adding only the written list for CaptureStatus. Otherwise the exchange adds
// what it shows, and every cell that goes on ends with the next move. For example, (MoveWait,
// LineBack) gives settings whole, position shown, motion not resumed and next move lands, while
// (MoveWait, LineGone) gives settings whole alone.
QStringList expectedChecks(Exchange exchange, Failure failure)
{
    const bool upload = exchange == Exchange::Upload || exchange == Exchange::UploadPadded;
    QStringList checks{kCheckSettingsWhole};
    if (upload)
        checks << kCheckUploadFile;
    // The ends flag is read from expectation, so which cells end is decided in one place.
    if (expectation(exchange, failure).ends) {
        if (exchange == Exchange::CaptureStatus)
            checks << kCheckUnsavedListWritten;
        return checks;
    }
    switch (exchange) {
        case Exchange::Position:
            checks << kCheckPositionShown;
            break;
        case Exchange::MoveWait:
        case Exchange::ProgramWait:
        case Exchange::Halt:
            checks << kCheckPositionShown;
            // Added only for LineBack: the child's checkNoMotionResent reports nothing for other
            // failures, so requiring it elsewhere would fail the cell.
            if (failure == Failure::LineBack)
                checks << kCheckMotionNotResumed;
            break;
        case Exchange::CaptureStatus:
            checks << kCheckCaptureListKept << kCheckStatusLine;
            break;
        case Exchange::DownloadRefresh:
            checks << kCheckProgramStored << kCheckRecoveryTold;
            break;
        case Exchange::DownloadRecords:
        case Exchange::DownloadRecordsKept:
            checks << kCheckStoredOrTold;
            break;
        case Exchange::Upload:
        case Exchange::UploadPadded:
        // These add nothing of their own; the upload file check was already added above.
        case Exchange::ModeCommand:
            break;
    }
    // Appended last, after the exchange's own checks, for every cell that goes on.
    checks << kCheckNextMove;
    return checks;
}

// Builds the header from kFailures and one row per entry of kExchanges, in array order. The header
// has an "Exchange" cell, then one cell per failure phrase. The rule row has a "---" for each of
// these seven columns. Then come eleven rows, each an exchange phrase followed by each cell's seen
// text. The test searches the README for this exact text, so spacing and order are part of what
// must match.
QString markdownTable()
{
    QString table = QStringLiteral("| Exchange |");
    QString rule = QStringLiteral("|---|");
    for (Failure failure : kFailures) {
        table += QStringLiteral(" %1 |").arg(QLatin1String(failureWhat(failure)));
        rule += QStringLiteral("---|");
    }
    // The rule row must follow the header directly for Markdown to read the lines as a table.
    table += '\n' + rule + '\n';
    for (Exchange exchange : kExchanges) {
        table += QStringLiteral("| %1 |").arg(QLatin1String(exchangeWhat(exchange)));
        for (Failure failure : kFailures)
            table += QStringLiteral(" %1 |").arg(QLatin1String(expectation(exchange, failure).seen));
        table += '\n';
    }
    return table;
}

}  // namespace vorix::test
