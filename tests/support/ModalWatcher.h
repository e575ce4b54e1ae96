// Watches for modal windows while a test runs. Each modal window that opens goes to the next handler
// the test expects; one that nobody expects is recorded and closed, so a test that opens a dialog by
// mistake fails instead of hanging in it. The watch ends with the object, so it never reaches into a
// later test. Arm it before the action that may open a window. A window that shows the progress of
// long work (a progress bar) closes itself when the work ends: it is let be.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace vorix::test {

class ModalWatcher {
public:
    using Handler = std::function<void(QWidget*)>;

    ModalWatcher()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }

    // The next modal window goes to `handler`, which should close it.
    void expect(Handler handler) { expected_.push_back(std::move(handler)); }
    // Windows nobody expects go to `handler` instead of being recorded and closed: for a program run
    // whose windows are all answered the same way.
    void otherwise(Handler handler) { otherwise_ = std::move(handler); }
    // Expected windows that have not opened (yet).
    int stillExpected() const { return static_cast<int>(expected_.size()); }
    // Titles (and, for message boxes, texts) of the windows nobody expected, which were closed.
    const QStringList& unexpected() const { return unexpected_; }

    // What went otherwise than the test expected, or empty: windows nobody expected, expected windows
    // that never opened.
    QString problems() const
    {
        QStringList found;
        if (!unexpected_.isEmpty())
            found << QStringLiteral("unexpected modal windows: ") + unexpected_.join(QStringLiteral("; "));
        if (!expected_.empty())
            found << QStringLiteral("%1 expected modal window(s) never opened").arg(expected_.size());
        return found.join(QStringLiteral(", "));
    }

    static QString describe(QWidget* window)
    {
        QString text = window->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(window))
            text += QStringLiteral(": ") + box->text();
        return text;
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A window already handed over stays active until its handler has closed it, and is active
        // again once a window it opened has closed: it is handed over once while it shows.
        handled_.removeIf([](const QPointer<QWidget>& window) { return !window || !window->isVisible(); });
        if (!modal || handled_.contains(modal) || modal->findChild<QProgressBar*>())
            return;
        handled_ << modal;
        Handler handler;
        if (!expected_.empty()) {
            handler = std::move(expected_.front());
            expected_.pop_front();
        } else if (otherwise_) {
            handler = otherwise_;
        } else {
            unexpected_ << describe(modal);
            handler = [](QWidget* window) {
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->reject();
                else
                    window->close();
            };
        }
        // From a call of its own: a timer does not fire again while its own call runs, so a window that
        // the handler opens would otherwise go unseen.
        QTimer::singleShot(0, modal, [modal, handler] { handler(modal); });
    }

    QTimer timer_;
    std::deque<Handler> expected_;
    QStringList unexpected_;
    Handler otherwise_;
    QList<QPointer<QWidget>> handled_;
};

}  // namespace vorix::test
