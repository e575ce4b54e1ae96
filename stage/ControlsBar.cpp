#include "ControlsBar.h"

#include "res/Resources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

namespace vorix {

using namespace res;

namespace {

// The id, the tip and the prompt of a control; a screen reader names it by `name` and reads the
// prompt as its description.
void describe(QWidget* widget, int id, const QString& name)
{
    const CommandString text = commandString(id);
    widget->setObjectName(QString::number(id));
    widget->setToolTip(text.tip);
    widget->setStatusTip(text.prompt);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(text.prompt);
}

// A group box drawn once into an image and copied from it after. Every move locks and unlocks the
// controls inside it, and each of them is drawn over the box; the style draws the box's frame from a
// stretched image whose cost grows with the whole box, however little of it is asked for.
class DrawnOnceGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const qreal ratio = devicePixelRatioF();
        if (look_.isNull() || look_.size() != size() * ratio) {
            look_ = QPixmap(size() * ratio);
            look_.setDevicePixelRatio(ratio);
            look_.fill(Qt::transparent);
            // What the group box draws of itself, drawn into the image.
            QPainter drawn(&look_);
            drawn.setFont(font());
            drawn.setPen(palette().color(foregroundRole()));
            QStyleOptionGroupBox option;
            initStyleOption(&option);
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &drawn, this);
        }
        QPainter painter(this);
        for (const QRect& part : event->region())
            painter.drawPixmap(part, look_,
                               QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
    void changeEvent(QEvent* event) override
    {
        look_ = QPixmap();
        QGroupBox::changeEvent(event);
    }

private:
    QPixmap look_;
};

}  // namespace

ControlsBar::ControlsBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("159"));
    auto* layout = new QVBoxLayout(this);

    auto* absolute = new DrawnOnceGroupBox(QStringLiteral("Absolute"), this);
    auto* grid = new QGridLayout(absolute);
    const int editIds[3] = {IDC_EDIT_X, IDC_EDIT_Y, IDC_EDIT_Z};
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        edits_[i] = new QLineEdit(absolute);
        // Named by the label before it, not by the group box around it.
        describe(edits_[i], editIds[i], QString::fromLatin1(axes[i]));
        edits_[i]->setMaximumWidth(80);
        auto* label = new QLabel(QString::fromLatin1(axes[i]), absolute);
        label->setBuddy(edits_[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(edits_[i], i, 1);
        grid->addWidget(new QLabel(QStringLiteral("µm"), absolute), i, 2);
    }
    auto* move = new QPushButton(QStringLiteral("Move"), absolute);
    describe(move, IDC_MOVE, move->text());
    buttons_ << move;
    grid->addWidget(move, 3, 0, 1, 3, Qt::AlignHCenter);
    // Shown only while the coordinates are from before the controller's origin moved.
    staleNote_ = new QLabel(QStringLiteral("From before the new origin"), absolute);
    staleNote_->setObjectName(QStringLiteral("staleNote"));
    staleNote_->setWordWrap(true);
    update_ = new QPushButton(QStringLiteral("Update"), absolute);
    update_->setObjectName(QStringLiteral("update"));
    update_->setAccessibleName(update_->text());
    update_->setToolTip(QStringLiteral("Read the stage's position from the controller"));
    update_->setAccessibleDescription(
        QStringLiteral("The coordinates shown are from before the new origin: read the stage's position from "
                       "the controller"));
    staleNote_->setBuddy(update_);
    staleNote_->hide();
    update_->hide();
    grid->addWidget(staleNote_, 4, 0, 1, 3);
    grid->addWidget(update_, 5, 0, 1, 3, Qt::AlignHCenter);
    connect(update_, &QPushButton::clicked, this, &ControlsBar::updateRequested);
    layout->addWidget(absolute);

    auto* step = new DrawnOnceGroupBox(QStringLiteral("Step"), this);
    auto* steps = new QGridLayout(step);
    steps->addWidget(new QLabel(QStringLiteral("X  Y"), step), 0, 0, 1, 3, Qt::AlignHCenter);
    steps->addWidget(new QLabel(QStringLiteral("Z"), step), 0, 4, Qt::AlignHCenter);
    const struct {
        int id;
        int icon;
        int row;
        int column;
    } arrows[] = {{IDC_STEP_BACK, IDI_ARROW_UP, 1, 1},    {IDC_STEP_RIGHT, IDI_ARROW_RIGHT, 2, 2},
                  {IDC_STEP_FRONT, IDI_ARROW_DOWN, 3, 1}, {IDC_STEP_LEFT, IDI_ARROW_LEFT, 2, 0},
                  {IDC_STEP_UP, IDI_ARROW_UP, 1, 4},      {IDC_STEP_DOWN, IDI_ARROW_DOWN, 3, 4}};
    for (const auto& arrow : arrows) {
        // The buttons show only an arrow: they are named by the direction they step in.
        auto* button = new QPushButton(step);
        describe(button, arrow.id, commandString(arrow.id).tip.trimmed());
        button->setIcon(arrowIcon(arrow.icon));
        button->setFixedSize(30, 30);
        steps->addWidget(button, arrow.row, arrow.column);
        buttons_ << button;
    }
    steps->setColumnMinimumWidth(3, 12);
    stepSize_ = new QComboBox(step);
    stepSize_->setEditable(true);
    stepSize_->addItems(
        {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000")});
    describe(stepSize_, IDC_STEP_SIZE, commandString(IDC_STEP_SIZE).tip.trimmed());
    // Some platforms name an editable box by its text; its edit carries the name as well.
    stepSize_->lineEdit()->setAccessibleName(stepSize_->accessibleName());
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(stepSize_);
    sizeRow->addWidget(new QLabel(QStringLiteral("µm"), step));
    steps->addLayout(sizeRow, 4, 0, 1, 5);
    // A step of the same size along the pipette. Ctrl with Page Down and Page Up, as Page Down and Page
    // Up step Z down and up on the plan.
    auto* pipetteRow = new QHBoxLayout;
    const struct {
        int id;
        const char* text;
        QKeyCombination key;
    } alongPipette[] = {{IDC_ADVANCE, "Advance", Qt::CTRL | Qt::Key_PageDown},
                        {IDC_WITHDRAW, "Withdraw", Qt::CTRL | Qt::Key_PageUp}};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(alongPipette[i].text), step);
        describe(button, alongPipette[i].id, button->text());
        button->setShortcut(QKeySequence(alongPipette[i].key));
        button->setEnabled(false);
        pipetteRow->addWidget(button);
        buttons_ << button;
        pipetteButtons_[i] = button;
    }
    steps->addLayout(pipetteRow, 5, 0, 1, 5);
    layout->addWidget(step);

    connection_ = new QLabel(QStringLiteral("Vorix is connected via COM1"), this);
    connection_->setObjectName(QString::number(IDC_CONNECTION_LABEL));
    setAccessibleName(QStringLiteral("Controls"));
    connection_->setAlignment(Qt::AlignCenter);
    connection_->setWordWrap(true);
    layout->addWidget(connection_);
    layout->addStretch(1);

    for (QPushButton* button : buttons_) {
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, [this, id] { emit commandTriggered(id); });
    }
}

QLineEdit* ControlsBar::edit(int id) const
{
    switch (id) {
        case IDC_EDIT_X:
            return edits_[0];
        case IDC_EDIT_Y:
            return edits_[1];
        case IDC_EDIT_Z:
            return edits_[2];
        default:
            return nullptr;
    }
}

QPushButton* ControlsBar::button(int id) const
{
    for (QPushButton* button : buttons_)
        if (button->objectName().toInt() == id)
            return button;
    return nullptr;
}

QString ControlsBar::stepSizeText() const
{
    return stepSize_->currentText();
}

void ControlsBar::setStepSizeText(const QString& text)
{
    stepSize_->setEditText(text);
}

void ControlsBar::showPosition(int x, int y, int z)
{
    edits_[0]->setText(QString::number(x));
    edits_[1]->setText(QString::number(y));
    edits_[2]->setText(QString::number(z));
}

void ControlsBar::setPositionStale(bool stale)
{
    if (stale == stale_)
        return;
    stale_ = stale;
    for (QLineEdit* edit : edits_) {
        QPalette look = edit->palette();
        look.setColor(QPalette::Active, QPalette::Text,
                      stale ? palette().color(QPalette::Disabled, QPalette::Text)
                            : palette().color(QPalette::Active, QPalette::Text));
        look.setColor(QPalette::Inactive, QPalette::Text,
                      stale ? palette().color(QPalette::Disabled, QPalette::Text)
                            : palette().color(QPalette::Inactive, QPalette::Text));
        edit->setPalette(look);
        edit->setAccessibleDescription(
            stale ? QStringLiteral("From before the new origin: Update reads the position")
                  : commandString(edit->objectName().toInt()).prompt);
    }
    staleNote_->setVisible(stale);
    update_->setVisible(stale);
}

void ControlsBar::setInputsEnabled(bool enabled)
{
    for (QLineEdit* edit : edits_)
        edit->setEnabled(enabled);
    stepSize_->setEnabled(enabled);
    update_->setEnabled(enabled);
}

void ControlsBar::setCommandsEnabled(bool enabled)
{
    commandsEnabled_ = enabled;
    for (QPushButton* button : buttons_)
        button->setEnabled(enabled);
    for (QPushButton* button : pipetteButtons_)
        button->setEnabled(enabled && pipetteSet_);
}

void ControlsBar::setPipetteSet(bool set)
{
    pipetteSet_ = set;
    setCommandsEnabled(commandsEnabled_);
}

}  // namespace vorix
