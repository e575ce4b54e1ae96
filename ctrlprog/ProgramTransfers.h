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

    // The download message: the 6-byte header, then each step as four writes (word, X, Y, Z), with a
    // pause of 100 ms after the header and after each step; no reply is read meanwhile. Ends with
    // FinishDownload(). A write that fails ends it early, after the link's recovery.
    void Download(int slot, const std::vector<ProgramStep>& steps, const Progress& progress = {});
    // What closes every download, also one whose slot prompt was cancelled: the refresh command with
    // its reply read up to CR, then a full purge.
    void FinishDownload();

    enum class UploadStatus {
        Written,         // the file holds the whole program (an empty file for an empty slot)
        CannotOpenFile,  // nothing was sent
        NoReply,         // the controller did not answer (the link's recovery ran); no file written
        ShortReply,      // fewer records came than announced; no file written
        GarbledReply,  // the count was impossible, or no CR came straight after the records; no file written
        CannotWriteFile  // the reply was whole but the file could not be written
    };
    struct UploadResult {
        UploadStatus status = UploadStatus::Written;
        int announced = 0;  // the step count the controller sent
        int received = 0;   // the records that came in whole
    };
    // Requests the program of a slot and writes it as a command-list file. The file is replaced only
    // when the whole reply came in: a short reply leaves an existing file as it was.
    UploadResult Upload(int slot, const QString& path, const Progress& progress = {});

    // The step count at the head of a slot's upload reply; the rest of the reply is read and dropped,
    // so none of it is left to be taken for a later reply. Empty when the controller did not answer.
    std::optional<int> ProbeSlot(int slot, const Progress& progress = {});

private:
    // Reads `count` records of an upload reply; stops at the first that does not come in whole.
    std::optional<int> RequestCount(int slot);
    std::vector<ProgramStep> readRecords(int count, const Progress& progress);
    // The reply's closing CR, then a full purge.
    void finishReply();

    ControllerCommands& commands_;
};

}  // namespace vorix
