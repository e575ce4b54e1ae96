// The window that shows how far a transfer to or from the controller has come. It appears with the
// first report, blocks input to every other window and offers no cancel: a download cut short would
// leave the controller waiting for records. Each report repaints it and handles what is pending, so
// the program keeps drawing while the transfer keeps its pacing.
#pragma once

#include "ProgramTransfers.h"

#include <QDialog>

class QLabel;
class QProgressBar;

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

public slots:
    void reject() override {}  // Escape does not cut a transfer short

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_what;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace vorix
