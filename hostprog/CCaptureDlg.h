// The capture window: records a command list by example while the stage window stays usable, and
// edits, loads and saves it. Modeless; the list and its rules live in CaptureList.
#pragma once

#include "CaptureList.h"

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

public slots:
    // Exit, the close box and Escape: asks before an unsaved list is dropped.
    void reject() override;

protected:
    // The stage window closing would take this window with it: the unsaved list is asked about first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(void (CaptureList::*operation)());
    void showList();

    std::unique_ptr<CaptureHost> host_;
    CaptureList list_;
    QListWidget* m_listBox = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QWidget* watchedWindow_ = nullptr;
    bool dropAgreed_ = false;
};

}  // namespace vorix
