/*
 * Builds the progress window and updates it from report(), which each transfer calls through
 * reporter(). The first report starts the clock and records the count done at that moment, so the
 * time left is judged by the pace since then. The window shows itself on the first report and
 * handles pending events on each one. Closing it is refused; only offerCancel adds a way to ask to
 * stop, which the caller reads through cancelled().
 */
#include "CTransferProgress.h"

#include "hostprog/TimeText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorix {

CTransferProgress::CTransferProgress(const QString& caption, const QString& what, QWidget* parent)
    : QDialog(parent), m_what(what)
{
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(320);
    m_label->setBuddy(m_bar);
    m_bar->setAccessibleName(caption);
    m_timeLeft = new QLabel(this);
    m_timeLeft->setAccessibleName(QStringLiteral("Time left"));
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_timeLeft);
}

void CTransferProgress::offerCancel()
{
    // A second call adds no second button.
    if (m_cancel)
        return;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    layout()->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_bCancelled = true;
        m_cancel->setEnabled(false);
    });
}

// Example: the first report came at 10, and now 30 of 110 are done after 4000 ms. That is 20 done
// since, 80 left, and 4000 * 80 / 20 = 16000 ms. At or past the total the result is 0.
qint64 CTransferProgress::timeLeftMs(int firstDone, int done, int total, qint64 elapsedMs)
{
    const qint64 since = qint64(done) - firstDone;
    if (since <= 0 || done >= total)
        return done >= total ? 0 : -1;
    return elapsedMs * (qint64(total) - done) / since;
}

ProgramTransfers::Progress CTransferProgress::reporter()
{
    return [this](int done, int total) { report(done, total); };
}

void CTransferProgress::report(int done, int total)
{
    // A total of 0 still gives a range of at least 1, so the bar never turns into a busy
    // indicator.
    m_bar->setRange(0, std::max(total, 1));
    m_bar->setValue(done);
    m_label->setText(m_what.arg(done).arg(total));
    if (!m_clock.isValid()) {
        m_clock.start();
        m_firstDone = done;
    }
    const qint64 left = timeLeftMs(m_firstDone, done, total, m_clock.elapsed());
    // Both -1, with no pace yet, and 0, when done, leave the label empty.
    m_timeLeft->setText(left > 0 ? timeLeftText(left) : QString());
    if (!isVisible())
        show();
    // Input to other windows is refused while this one is modal; paints and timers go on.
    QCoreApplication::processEvents();
}

void CTransferProgress::closeEvent(QCloseEvent* event)
{
    // Together with the hidden close box, this means the window goes away only when the caller
    // hides it or destroys it.
    event->ignore();
}

}  // namespace vorix
