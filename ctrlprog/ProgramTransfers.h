// The exchanges that move a program between the computer and one of the controller's ten slots: the
// download, the upload into a command-list file, and the probe that tells whether a slot holds a
// program. Plain classes over the controller's commands, so a window or a command-line runner can use
// them. Every read is bounded by the link; a silent controller or a lost line goes to the link's
// recovery warning.
#pragma once

#include "ProgramSteps.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vorix {

class ControllerCommands;

class ProgramTransfers {
public:
    // Called after each step sent or record read, with the number done and the total; the window
    // repaints its progress there. It must return well within the 100 ms pacing of a download.
    using Progress = std::function<void(int done, int total)>;

    explicit ProgramTransfers(ControllerCommands& commands) : commands_(commands) {}
    // The most records of zeros the filler sends (kFillerLimitRecords unless set).
    void setFillerLimit(int records) { fillerLimit_ = records; }

    enum class DownloadResult {
        Sent,        // every step went out and the controller answered the closing refresh
        CutOff,      // the line failed before every step was out: the slot does not hold the program
        Unconfirmed  // every step went out, but the closing refresh failed: the slot may not hold it
    };
    // The download message: the 6-byte header, then each step as four writes (word, X, Y, Z), with a
    // pause of 100 ms after the header and after each step; no reply is read meanwhile. Ends with
    // FinishDownload(). A write that fails ends it, after the link's recovery, and so does a closing
    // refresh that fails: the controller on the reopened port is then brought back to taking commands
    // (see settleCutOffDownload()).
    //
    // The slot is marked unfinished (UnfinishedSlots) before the header goes out and cleared only when
    // the download was Sent: a slot cut off on the way may hold moves the list does not have.
    //
    // After a cut-off download the controller may still wait for its records; the filler gives it zero
    // bytes in their place, at the download's pace, for kFillerLimitRecords records at most. `filler`
    // is told (done, total) after each record of them and returns false to stop it (a Cancel).
    using FillerProgress = std::function<bool(int done, int total)>;
    static constexpr int kFillerLimitRecords = 600;  // a minute at the download's pace
    DownloadResult Download(int slot, const std::vector<ProgramStep>& steps, const Progress& progress = {},
                            const FillerProgress& filler = {});
    // What closes every download, also one whose slot prompt was cancelled: the refresh command with
    // its reply read up to CR, then a full purge. False when a recovery ran on the way.
    bool FinishDownload();

    enum class UploadStatus {
        Written,         // the file holds the whole program (an empty file for an empty slot)
        CannotOpenFile,  // nothing was sent
        NoReply,         // the controller did not answer (the link's recovery ran); no file written
        ShortReply,      // fewer records came than announced; no file written
        GarbledReply,    // no CR came after the records, more came after the CR, or an empty slot's
                         // count had bytes after it before the CR; no file written
        CannotWriteFile  // the reply was whole but the file could not be written
    };
    struct UploadResult {
        UploadStatus status = UploadStatus::Written;
        int announced = 0;   // the step count the controller sent; 0 or less for an empty slot
        int received = 0;    // the records that came in whole
        qint64 skipped = 0;  // bytes between the records and the closing CR, which were skipped
    };
    // Requests the program of a slot and writes it as a command-list file; a count of 0 or less is an
    // empty slot and gives an empty file. Bytes after the records and before the closing CR are
    // skipped and counted: a controller may pad its reply, but a garbled count leaves bytes there too,
    // so the caller tells the user to check the file. The file is replaced only when the whole reply
    // came in, up to its CR: a short reply leaves an existing file as it was.
    UploadResult Upload(int slot, const QString& path, const Progress& progress = {});

    // The step count at the head of a slot's upload reply (0 or less: an empty slot), and in *steps
    // the records that follow it; the rest of the reply is read and dropped, so none of it is left to
    // be taken for a later reply. Empty when the controller did not answer.
    std::optional<int> ProbeSlot(int slot, const Progress& progress = {},
                                 std::vector<ProgramStep>* steps = nullptr);

private:
    // Reads `count` records of an upload reply; stops at the first that does not come in whole.
    std::optional<int> RequestCount(int slot);
    std::vector<ProgramStep> readRecords(int count, const Progress& progress);
    // The reply's closing CR, then what still comes until the line is quiet, then a full purge. False
    // when the CR did not come, or more came after it: that CR was not the reply's end.
    bool finishReply(qint64* skipped = nullptr);
    // After a download ended by a recovery: `missing` bytes of the message may still be awaited.
    void settleCutOffDownload(qint64 missing, const FillerProgress& filler);

    ControllerCommands& commands_;
    int fillerLimit_ = kFillerLimitRecords;
};

}  // namespace vorix
