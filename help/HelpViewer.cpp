/*
 * Shows the built-in user guide in a separate non-modal window owned by the stage window.
 * showGuide reuses the viewer already parented to the owner's window or makes one, placing a new
 * one once; showTopic then moves the browser to the guide's top or an anchor. Placement tries the
 * room right of the window, then left, and else lays the guide over the window in the area its
 * menu bar, toolbars and marked bars leave free. Back and Forward follow the browser's own
 * history.
 */
#include "HelpViewer.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vorix::help {

namespace {

QToolButton* navigationButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

QUrl HelpViewer::guideUrl()
{
    return QUrl(QStringLiteral("qrc:/help/vorix-guide.html"));
}

// Qt::Window makes the viewer a top-level window although it is a child of its owner, so showGuide
// can find it among the owner's children and it is destroyed with the owner.
HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Vorix Help"));
    setWindowModality(Qt::NonModal);
    setAccessibleName(windowTitle());

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    QToolButton* contents =
        navigationButton(QStringLiteral("Contents"), QStringLiteral("The list of topics"), this);
    QToolButton* back =
        navigationButton(QStringLiteral("Back"), QStringLiteral("The page shown before"), this);
    QToolButton* forward =
        navigationButton(QStringLiteral("Forward"), QStringLiteral("The page shown after"), this);
    row->addWidget(contents);
    row->addWidget(back);
    row->addWidget(forward);
    row->addStretch(1);
    column->addLayout(row);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("guide"));
    browser_->setAccessibleName(QStringLiteral("User guide"));
    // Addresses outside the guide go to the user's browser; the guide's own pages open here.
    browser_->setOpenExternalLinks(true);
    browser_->setSource(guideUrl());
    column->addWidget(browser_, 1);

    // Both start disabled; the browser enables them through backwardAvailable and forwardAvailable
    // once its history has a page to go to.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QToolButton::clicked, this, [this] { showTopic({}); });
    connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    resize(kPreferredSize);
}

HelpViewer* HelpViewer::showGuide(QWidget* owner, const QString& topic)
{
    // One viewer per stage window: it is looked up among the window's direct children, so a later
    // call reuses it with its place and history.
    QWidget* window = owner ? owner->window() : nullptr;
    HelpViewer* viewer =
        window ? window->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) {
        viewer = new HelpViewer(window);
        // With no owner window nothing else would delete the viewer, so it deletes itself when
        // closed and the next call makes a new one.
        if (!window)
            viewer->setAttribute(Qt::WA_DeleteOnClose);
        else
            viewer->placeBeside(window);  // once: where the user puts it later, it stays
    }
    viewer->showTopic(topic);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

void HelpViewer::placeBeside(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Room for a title bar and borders, which are known only once the guide is shown.
    const QSize decoration(16, 40);
    const int width = std::min(kPreferredSize.width(), avail.width());
    const int height = std::min(kPreferredSize.height(), avail.height());
    // The top follows the window's top but is kept high enough on the screen for the full height
    // to fit.
    const int top = std::clamp(frame.top(), avail.top(), avail.bottom() - height + 1);
    QRect place;
    // Right first, then left; a side counts only with at least kNarrowest pixels. On a 1920-pixel
    // screen with the window ending at x=1400 the room is 519, so the guide starts at 1401 and is
    // 519 wide instead of 620.
    if (avail.right() - frame.right() >= kNarrowest) {
        place = QRect(frame.right() + 1, top, std::min(width, avail.right() - frame.right()), height);
    } else if (frame.left() - avail.left() >= kNarrowest) {
        const int w = std::min(width, frame.left() - avail.left());
        place = QRect(frame.left() - w, top, w, height);
    } else {
        // No room beside the window: over it, where the guide hides none of the bars that carry its
        // commands (the menu, the toolbars with Stop, the controls bar).
        QRect free = avail;
        for (const QWidget* bar : barsToKeepVisible(window)) {
            const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            // A bar wider than tall is taken as horizontal and moves the free area's top below it;
            // a tall bar trims the free area from the side its centre lies on.
            if (r.width() >= r.height())
                free.setTop(std::max(free.top(), r.bottom() + 1));
            else if (r.center().x() >= free.center().x())
                free.setRight(std::min(free.right(), r.left() - 1));
            else
                free.setLeft(std::max(free.left(), r.right() + 1));
        }
        place = QRect(free.topLeft(), QSize(std::min(width, free.width()), std::min(height, free.height())));
    }
    move(place.topLeft());
    // The decoration is taken off because resize sets the size without the frame; the result is at
    // least 200 by 200 but never larger than the place.
    resize((place.size() - decoration).expandedTo(QSize(200, 200)).boundedTo(place.size()));
}

QList<QWidget*> HelpViewer::barsToKeepVisible(QWidget* window)
{
    QList<QWidget*> bars;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Hidden widgets and separate windows take no room over the stage window; the search
        // covers all descendants, not only direct children.
        if (!child->isVisible() || child->isWindow())
            continue;
        if (qobject_cast<QToolBar*>(child) || qobject_cast<QMenuBar*>(child) ||
            child->property(kKeepVisibleProperty).toBool())
            bars << child;
    }
    return bars;
}

void HelpViewer::showTopic(const QString& topic)
{
    // Opening the guide again keeps its history; only another page or a topic moves the view.
    if (browser_->source().adjusted(QUrl::RemoveFragment) != guideUrl()) {
        QUrl page = guideUrl();
        if (!topic.isEmpty())
            page.setFragment(topic);
        browser_->setSource(page);
    } else if (topic.isEmpty()) {
        browser_->verticalScrollBar()->setValue(0);
    } else {
        browser_->scrollToAnchor(topic);
    }
}

}  // namespace vorix::help
