/*
 * Builds the stage window's status bar and the note bar beneath it. The status bar stacks two
 * pages: a row of eight fixed-width labels with the safe-travel and script notes after them, and a
 * single prompt label. showPrompt switches pages by whether the prompt is empty, so the bar's
 * height never changes. Pane text is stored as given and shown with its leading tabs turned into
 * alignment. Tool tips come from fixed rectangles, while double-clicks test the panes' real
 * geometry and raise signals for the resolution and velocity panes; NoteBar paints its note itself
 * and keeps a right-aligned progress label.
 */
#include "CStageStatusBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QToolTip>

namespace vorix {

namespace {

// One fixed width in pixels per pane, by index; pane 0 is the one the double-click handler treats
// as resolution and pane 1 as velocity.
constexpr int kPaneWidths[CStageStatusBar::kPaneCount] = {115, 135, 175, 75, 30, 75, 30, 75};
// Which panes get a sunken panel; panes 2, 4 and 6 have no frame.
constexpr bool kPaneBorders[CStageStatusBar::kPaneCount] = {true,  true, false, true,
                                                            false, true, false, true};

// A rectangle of the bar and the tip shown inside it; toolTipAt returns the first region that
// contains the point.
struct TipRegion {
    QRect rect;
    const char* text;
};

// Fixed regions in the bar's own coordinates; they do not follow the panes' layout.
const TipRegion kTipRegions[] = {
    {QRect(QPoint(0, 2), QPoint(120, 22)), "Current Resolution (Double Click)"},
    {QRect(QPoint(123, 2), QPoint(263, 22)), "Current Velocity (Double Click)"},
    {QRect(QPoint(449, 2), QPoint(529, 22)), "Current X Position"},
    {QRect(QPoint(570, 2), QPoint(650, 22)), "Current Y Position"},
    {QRect(QPoint(691, 2), QPoint(742, 22)), "Current Z Position"},
};

// Tells the accessibility tools that a widget was enabled or disabled, as Qt does when it repaints
// the widget for it.
void announceEnabledChange(QWidget* widget)
{
#if QT_CONFIG(accessibility)
    // The event carries only which state changed, the disabled flag; the tools read the widget's
    // current state themselves.
    QAccessible::State state;
    state.disabled = true;
    QAccessibleStateChangeEvent changed(widget, state);
    QAccessible::updateAccessibility(&changed);
#else
    Q_UNUSED(widget);
#endif
}

}  // namespace

CStageStatusBar::CStageStatusBar(QWidget* parent) : QWidget(parent)
{
    // The panes' text and frames keep their colours while the bar is disabled: it is disabled only so
    // that it takes no clicks during a move.
    QPalette colours = palette();
    // Copies each role's Active colour over its Disabled one, so pane text keeps its normal colour
    // while the bar is disabled.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        colours.setColor(QPalette::Disabled, colorRole, colours.color(QPalette::Active, colorRole));
    }
    setPalette(colours);

    // The panes and the prompt are two pages of one stack, so showing a prompt never changes the
    // bar's size, and with it the window's.
    stack_ = new QStackedLayout(this);
    // No margins, so each page fills the whole bar.
    stack_->setContentsMargins(0, 0, 0, 0);
    auto* panesPage = new QWidget(this);
    auto* layout = new QHBoxLayout(panesPage);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (int i = 0; i < kPaneCount; ++i) {
        panes_[i] = new QLabel(panesPage);
        // Each pane gets a number as its name, 101 for pane 0 up to 108 for pane 7, so it can be
        // looked up with findChild.
        panes_[i]->setObjectName(QString::number(101 + i));
        panes_[i]->setFixedWidth(kPaneWidths[i]);
        panes_[i]->setFrameShape(kPaneBorders[i] ? QFrame::Panel : QFrame::NoFrame);
        panes_[i]->setFrameShadow(QFrame::Sunken);
        layout->addWidget(panes_[i]);
    }
    // Hidden until showSafeTravel turns it on.
    safeTravel_ = new QLabel(QStringLiteral("Safe travel on"), panesPage);
    safeTravel_->setObjectName(QStringLiteral("safeTravel"));
    safeTravel_->setFrameShape(QFrame::Panel);
    safeTravel_->setFrameShadow(QFrame::Sunken);
    safeTravel_->setVisible(false);
    layout->addWidget(safeTravel_);
    scriptNote_ = new QLabel(QStringLiteral("Script connected"), panesPage);
    scriptNote_->setObjectName(QStringLiteral("scriptConnected"));
    scriptNote_->setAccessibleName(QStringLiteral("Script connected"));
    scriptNote_->setFrameShape(QFrame::Panel);
    scriptNote_->setFrameShadow(QFrame::Sunken);
    scriptNote_->setVisible(false);
    layout->addWidget(scriptNote_);
    // The stretch keeps the panes at the left; any spare width goes after the notes.
    layout->addStretch(1);
    stack_->addWidget(panesPage);

    auto* promptPage = new QWidget(this);
    auto* promptLayout = new QHBoxLayout(promptPage);
    promptLayout->setContentsMargins(2, 2, 2, 2);
    prompt_ = new QLabel(promptPage);
    prompt_->setFrameShape(QFrame::Panel);
    prompt_->setFrameShadow(QFrame::Sunken);
    // No minimum width and an Ignored horizontal policy let a long prompt be clipped instead of
    // widening the bar and the window.
    prompt_->setMinimumWidth(0);
    prompt_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    promptLayout->addWidget(prompt_);
    stack_->addWidget(promptPage);
    setMinimumHeight(24);
    // The bar is disabled during every move and looks the same either way: nothing of it is painted
    // again when it is disabled or enabled.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void CStageStatusBar::changeEvent(QEvent* event)
{
    // The bar's own enable change is only announced; skipping QWidget::changeEvent keeps the bar
    // from being repainted for it.
    if (event->type() == QEvent::EnabledChange)
        announceEnabledChange(this);
    else
        QWidget::changeEvent(event);
}

bool CStageStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows a child's enable change, so its own changeEvent, and the repaint it
    // would make, never runs; only the accessibility notice is kept.
    if (event->type() == QEvent::EnabledChange && watched->isWidgetType()) {
        announceEnabledChange(static_cast<QWidget*>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CStageStatusBar::SetPaneText(int pane, const QString& text)
{
    // An index outside 0..7 is ignored without a word.
    if (pane < 0 || pane >= kPaneCount)
        return;
    // texts_ keeps the text with its tabs: after "\t12.5", paneText returns "\t12.5" while the
    // label shows "12.5" centred.
    texts_[pane] = text;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString shown = text;
    // Two tabs are tested before one, since a text with two tabs also starts with one.
    if (shown.startsWith(QLatin1String("\t\t"))) {
        alignment = Qt::AlignRight;
        shown = shown.mid(2);
    } else if (shown.startsWith(QLatin1Char('\t'))) {
        alignment = Qt::AlignHCenter;
        shown = shown.mid(1);
    }
    panes_[pane]->setAlignment(alignment | Qt::AlignVCenter);
    panes_[pane]->setText(shown);
    // repaint paints the pane at once, not at the next pass of the event loop.
    panes_[pane]->repaint();
}

QRect CStageStatusBar::paneRect(int index) const
{
    // A pane's geometry is relative to the panes page; mapping it into the bar lets it be compared
    // with points in the bar's coordinates.
    const QRect pane = panes_[index]->geometry();
    return QRect(panes_[index]->parentWidget()->mapTo(this, pane.topLeft()), pane.size());
}

int CStageStatusBar::OnToolHitTest(const QPoint& point) const
{
    for (int i = 0; i < kPaneCount; ++i)
        if (paneRect(i).contains(point))
            return i;
    // No pane contains the point.
    return kPaneCount;
}

QString CStageStatusBar::toolTipAt(const QPoint& point)
{
    for (const TipRegion& region : kTipRegions)
        if (region.rect.contains(point))
            return QString::fromLatin1(region.text);
    return {};
}

void CStageStatusBar::showPrompt(const QString& prompt)
{
    prompt_->setText(prompt);
    // An empty prompt brings back the panes page (index 0).
    stack_->setCurrentIndex(prompt.isEmpty() ? 0 : 1);
}

void CStageStatusBar::showSafeTravel(bool on, bool stageOutside)
{
    safeTravel_->setText(stageOutside ? QStringLiteral("Stage outside the safe travel")
                                      : QStringLiteral("Safe travel on"));
    safeTravel_->setVisible(on);
}

void CStageStatusBar::showScriptConnected(bool connected)
{
    scriptNote_->setVisible(connected);
}

QString CStageStatusBar::prompt() const
{
    // The prompt counts only while its page is the one shown.
    return stack_->currentIndex() == 1 ? prompt_->text() : QString();
}

bool CStageStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        // With no tip at the point, any tip already up is hidden; true is still returned so the
        // base class adds nothing.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void CStageStatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Unlike the tips, double-clicks test where the panes actually lie.
    const QPoint point = event->position().toPoint();
    if (paneRect(0).contains(point))
        emit resolutionPaneDoubleClicked();
    else if (paneRect(1).contains(point))
        emit velocityPaneDoubleClicked();
    // The event goes on to the base class whichever pane was hit.
    QWidget::mouseDoubleClickEvent(event);
}

NoteBar::NoteBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("noteBar"));
    setFixedHeight(20);
    // The status bar above is full with its panes; here the progress has the bar's width to itself
    // (the resolution dialog's note, when one was drawn, shows to its left and under it if both are
    // too long for the window).
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    // The stretch pushes the progress label to the right edge; the note is painted behind the
    // layout by paintEvent.
    layout->addStretch(1);
    runProgress_ = new QLabel(this);
    runProgress_->setObjectName(QStringLiteral("runProgress"));
    runProgress_->setAccessibleName(QStringLiteral("Run progress"));
    runProgress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filled background lets the label cover any part of the note it overlaps.
    runProgress_->setAutoFillBackground(true);
    runProgress_->hide();
    layout->addWidget(runProgress_);
}

void NoteBar::showRunProgress(const QString& text)
{
    runProgress_->setText(text);
    runProgress_->setVisible(!text.isEmpty());
}

void NoteBar::drawNote(const QString& text)
{
    note_ = text;
    // repaint draws the new note at once.
    repaint();
}

void NoteBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().dark().color());
    // The rectangle is shrunk by one pixel so its right and bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (note_.isEmpty())
        return;
    // The grey box starts at x 0, y 2 and is exactly as wide as the note's text.
    const QRect textRect(0, 2, painter.fontMetrics().horizontalAdvance(note_),
                         painter.fontMetrics().height());
    painter.fillRect(textRect, QColor(192, 192, 192));
    painter.setPen(QColor(128, 0, 0));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, note_);
}

}  // namespace vorix
