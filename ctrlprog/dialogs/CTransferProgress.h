// The window that shows how far a transfer to or from the controller has come. It appears with the
// first report and blocks input to every other window. A transfer offers no cancel (a download cut
// short would leave the controller waiting for records); only the filler after a cut-off download
// does, with offerCancel(). Each report repaints it and handles what is pending, so the program keeps
// drawing while the transfer keeps its pacing.
#pragma once

#include "ctrlprog/ProgramTransfers.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vorix {

class CTransferProgress : public QDialog {
    Q_OBJECT
public:
    // `what` says what is moving, with %1 for the count done and %2 for the total.
    CTransferProgress(const QString& caption, const QString& what, QWidget* parent = nullptr);

    ProgramTransfers::Progress reporter();
    void report(int done, int total);
    QProgressBar* bar() const { return m_bar; }
    QLabel* label() const { return m_label; }
    // "about 0:12 left", once the pace is known; empty at the start and at the end.
    QLabel* timeLeftLabel() const { return m_timeLeft; }
    // Adds a Cancel button; cancelled() tells whether it was pressed.
    void offerCancel();
    bool cancelled() const { return m_bCancelled; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The time left of a transfer that has gone from `firstDone` to `done` of `total` in `elapsedMs`,
    // at the pace so far; -1 while there is no pace to go by (nothing done since the first report).
    static qint64 timeLeftMs(int firstDone, int done, int total, qint64 elapsedMs);

public slots:
    void reject() override {}  // Escape does not cut a transfer short

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_what;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_timeLeft = nullptr;
    QElapsedTimer m_clock;  // since the first report
    int m_firstDone = 0;
    QPushButton* m_cancel = nullptr;
    bool m_bCancelled = false;
};

}  // namespace vorix
