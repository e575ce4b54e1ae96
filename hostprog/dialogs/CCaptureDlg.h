// The capture window: records a command list by example while the stage window stays usable, and
// edits, loads and saves it. Modeless; the list and its rules live in CaptureList.
#pragma once

#include "hostprog/CaptureList.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QListWidget;

namespace vorix {

class CaptureHost;
class Prompter;

class CCaptureDlg : public QDialog {
    Q_OBJECT
public:
    // The window deletes itself when it is closed; its destroyed() signal tells the view.
    CCaptureDlg(std::unique_ptr<CaptureHost> host, Prompter& prompter, QWidget* parent = nullptr);
    ~CCaptureDlg() override;

    CaptureList& list() { return list_; }
    QListWidget* listBox() const { return m_listBox; }
    QLineEdit* countEdit() const { return m_countEdit; }

    // The stage window is closing and would take this window with it: true when the list may go (it
    // is empty or saved, or the user agrees to drop it). Asked when the close is carried out.
    bool agreeToClose();
    // A move began or ended in the stage window: while one is under way, the buttons whose work asks
    // a question or opens a file prompt are refused (nothing may stand between the user and Stop),
    // and a close that would ask about the list waits for the move's end.
    void stageStateChanged();

public slots:
    // Exit, the close box and Escape: asks before an unsaved list is dropped.
    void reject() override;

private:
    void run(void (CaptureList::*operation)());
    void showList();

    std::unique_ptr<CaptureHost> host_;
    CaptureList list_;
    QListWidget* m_listBox = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QList<QWidget*> askingButtons_;
    bool dropAgreed_ = false;
    bool closeHeld_ = false;
};

}  // namespace vorix
