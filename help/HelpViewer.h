// The user guide, in a window of its own beside the stage window. It is modeless: opening it returns
// at once, so a move that is waiting for the controller goes on and Stop stays within reach.
#pragma once

#include <QList>
#include <QSize>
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

    // A widget of the owner's window with this property set stays visible when the guide must open
    // over that window (no room beside it); its menu bar and toolbars always do.
    static constexpr const char* kKeepVisibleProperty = "keepVisibleBesideGuide";

    QTextBrowser* browser() const { return browser_; }

private:
    explicit HelpViewer(QWidget* owner);
    // Beside the window on its screen (right, else left); with no room there, over the window where
    // it leaves the menu, the toolbars and the marked bars visible.
    void placeBeside(QWidget* window);
    static QList<QWidget*> barsToKeepVisible(QWidget* window);

    static constexpr QSize kPreferredSize{620, 700};
    static constexpr int kNarrowest = 360;  // a guide narrower than this is not worth placing beside
    void showTopic(const QString& topic);

    QTextBrowser* browser_ = nullptr;
};

}  // namespace vorix::help
