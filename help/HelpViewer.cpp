#include "HelpViewer.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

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

    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QToolButton::clicked, this, [this] { showTopic({}); });
    connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    resize(620, 700);
}

HelpViewer* HelpViewer::showGuide(QWidget* owner, const QString& topic)
{
    QWidget* window = owner ? owner->window() : nullptr;
    HelpViewer* viewer =
        window ? window->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) {
        viewer = new HelpViewer(window);
        if (!window)
            viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer->showTopic(topic);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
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
