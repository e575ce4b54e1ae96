// Watches for modal windows while a test runs. Each modal window that opens goes to the next handler
// the test expects; one that nobody expects is recorded and closed, so a test that opens a dialog by
// mistake fails instead of hanging in it. The watch ends with the object, so it never reaches into a
// later test. Arm it before the action that may open a window.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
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
    // Expected windows that have not opened (yet).
    int stillExpected() const { return static_cast<int>(expected_.size()); }
    // Titles (and, for message boxes, texts) of the windows nobody expected, which were closed.
    const QStringList& unexpected() const { return unexpected_; }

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
        // A window already handed over stays active until its handler has closed it.
        if (!modal || modal == handled_)
            return;
        handled_ = modal;
        Handler handler;
        if (!expected_.empty()) {
            handler = std::move(expected_.front());
            expected_.pop_front();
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
    QPointer<QWidget> handled_;
};

}  // namespace vorix::test
