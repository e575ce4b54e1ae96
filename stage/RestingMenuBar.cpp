#include "RestingMenuBar.h"

#include <QAction>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace vorix {

namespace {
// The bar at rest and greyed during a move, and room for a look changed since.
constexpr std::size_t kPicturesKept = 4;
}  // namespace

RestingMenuBar::RestingMenuBar(QWidget* parent) : QMenuBar(parent) {}

QString RestingMenuBar::lookKey() const
{
    QString key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8|")
                      .arg(width())
                      .arg(height())
                      .arg(devicePixelRatioF())
                      .arg(palette().cacheKey())
                      .arg(font().key())
                      .arg(isActiveWindow())
                      .arg(isEnabled())
                      .arg(reinterpret_cast<quintptr>(style()));
    for (const QAction* title : actions()) {
        key += title->isVisible() ? QLatin1Char('v') : QLatin1Char('h');
        key += title->isEnabled() ? QLatin1Char('e') : QLatin1Char('d');
        key += title->isSeparator() ? QLatin1Char('s') : QLatin1Char('t');
        key += title->text();
        key += QLatin1Char('\n');
    }
    return key;
}

bool RestingMenuBar::inUse() const
{
    return activeAction() != nullptr || hasFocus();
}

void RestingMenuBar::paintEvent(QPaintEvent* event)
{
    // In use the bar changes with every movement of the mouse: it is drawn as usual, not kept.
    if (!drawingInFull_ && !inUse()) {
        const QString key = lookKey();
        const auto found =
            std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.key == key; });
        if (found != pictures_.end()) {
            QPainter painter(this);
            painter.setClipRegion(event->region());
            painter.drawPixmap(0, 0, found->pixmap);
            return;
        }
        // A look not seen before is drawn now, and its picture taken once the event loop is free (a
        // widget cannot be drawn into a picture from inside its own painting).
        if (!pictureDue_) {
            pictureDue_ = true;
            QTimer::singleShot(0, this, &RestingMenuBar::takePicture);
        }
    }
    if (!drawingInFull_)
        ++fullDrawings_;
    QMenuBar::paintEvent(event);
}

void RestingMenuBar::takePicture()
{
    pictureDue_ = false;
    if (inUse() || !isVisible())
        return;
    const QString key = lookKey();
    if (std::any_of(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.key == key; }))
        return;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    drawingInFull_ = true;
    render(&pixmap, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground);
    drawingInFull_ = false;
    ++fullDrawings_;
    if (pictures_.size() >= kPicturesKept)
        pictures_.erase(pictures_.begin());
    pictures_.push_back({key, pixmap});
}

void RestingMenuBar::changeEvent(QEvent* event)
{
    // A new style, palette or font draws everything differently: the pictures are of no use.
    switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
            pictures_.clear();
            break;
        default:
            break;
    }
    QMenuBar::changeEvent(event);
}

void RestingMenuBar::resizeEvent(QResizeEvent* event)
{
    pictures_.clear();
    QMenuBar::resizeEvent(event);
}

}  // namespace vorix
