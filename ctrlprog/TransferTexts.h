// What a download to the controller and an upload from it tell the user, in the dialogs and in the
// replies to scripts alike.
#pragma once

namespace vorix {

inline const char* const kDownloadCaption = "DownLoad to Controller";
inline const char* const kSelectFileFirst = "Please select a file first!";
// %1 the slot.
inline const char* const kDownloadCutOff =
    "The program was not stored in slot %1: the line to the controller failed during the download. The "
    "slot's previous program is gone, and the slot may now hold moves that are not in your list. Download "
    "the program again before running it; until a download to slot %1 completes, it will not be run.";
inline const char* const kDownloadUnconfirmed =
    "The controller did not answer at the end of the download, so the program may not be stored in slot %1, "
    "and the slot may hold moves that are not in your list. Download it again before running it; until a "
    "download to slot %1 completes, it will not be run.";
// What the window says while it completes a cut-off download with empty records: %1 done, %2 of them,
// %3 the slot.
inline const char* const kFillerProgress =
    "Completing the cut-off download to program %3 with empty records, so the controller takes commands "
    "again: %1 of %2. Cancel stops this.";
inline const char* const kListTooLong =
    "This file would make the list longer than 32767 steps, the most a program can hold. It was not added.";

inline const char* const kCannotWriteProgramFile =
    "Can not open file to write, please make sure the file is valid!";
// %1 the records received, %2 the count the controller announced.
inline const char* const kGarbledUpload =
    "The controller's reply did not end where its step count said, so it cannot be trusted. The file was not "
    "written.";
inline const char* const kShortUpload =
    "The controller sent %1 of the %2 steps it announced. The file was not written.";
// %1 the bytes skipped.
inline const char* const kUploadSkipped =
    "The controller sent %1 more bytes after the program's steps; they were skipped. The file was written: "
    "check that it holds the program you expect.";

}  // namespace vorix
