// The user guide, in a window of its own beside the stage window. It is modeless: opening it returns
// at once, so a move that is waiting for the controller goes on and Stop stays within reach.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace vorix::help {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // Shows the guide at `topic` (an anchor of the guide; empty for its contents), in the viewer that
    // belongs to `owner`'s window, making the viewer the first time. Never waits for the user.
    static HelpViewer* showGuide(QWidget* owner, const QString& topic = {});

    // The guide as built into the program.
    static QUrl guideUrl();

    QTextBrowser* browser() const { return browser_; }

private:
    explicit HelpViewer(QWidget* owner);
    void showTopic(const QString& topic);

    QTextBrowser* browser_ = nullptr;
};

}  // namespace vorix::help
