// "Upload Program from Controller": the program of the chosen slot read back and saved as a command
// list that the download reads again.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace vorix {

class Prompter;
class StageHost;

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

class CUploadDlg : public QDialog {
    Q_OBJECT
public:
    CUploadDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);

    QRadioButton* slotButton(int slot) const;  // 1..10, control id 1041 + slot
    int selectedSlot() const;

public slots:
    void OnUpload();  // 1041

private:
    StageHost& m_host;
    Prompter& m_prompter;
};

}  // namespace vorix
