#include "CSafeTravelDlg.h"

#include "prompt/Prompter.h"
#include "res/DialogButtons.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vorix {

namespace {

const char* const kAxisNames[3] = {"X", "Y", "Z"};
const char* const kBoundNames[2] = {"minimum", "maximum"};

}  // namespace

CSafeTravelDlg::CSafeTravelDlg(SafeTravelGuard& guard, std::function<StagePosition()> readPosition,
                               const QString& path, Prompter& prompter, QWidget* parent)
    : QDialog(parent), guard_(guard), readPosition_(std::move(readPosition)), path_(path), prompter_(prompter)
{
    setWindowTitle(QString::fromLatin1(kSafeTravelCaption));
    // What another window or a script may have written since: OK must not put back an older box.
    guard_.refresh();
    const bool damaged = guard.damaged();
    auto* layout = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    enabled_ = new QCheckBox(QStringLiteral("&Keep every move within these limits"), this);
    // A damaged file may have held the limits on: they stay on unless the user turns them off.
    enabled_->setChecked(damaged || guard.travel().enabled);
    column->addWidget(enabled_);

    auto* grid = new QGridLayout;
    const SafeTravel& travel = guard.travel();
    for (int axis = 0; axis < 3; ++axis) {
        const QString name = QLatin1String(kAxisNames[axis]);
        for (int bound = 0; bound < 2; ++bound) {
            const QString boundName = QLatin1String(kBoundNames[bound]);
            const AxisRange& range = travel.axes[static_cast<size_t>(axis)];
            auto* label = new QLabel(QStringLiteral("%1 %2 (µm):").arg(name, boundName), this);
            auto* edit = new QLineEdit(QString::number(bound == 0 ? range.minUm : range.maxUm), this);
            edit->setObjectName(QStringLiteral("%1%2").arg(name, boundName));
            edit->setMaxLength(kControlTextLimit);
            if (damaged) {
                // The values the file still held; the others are left empty for the user to fill in.
                const std::optional<int32_t> kept =
                    guard.salvage().bounds[static_cast<size_t>(axis)][static_cast<size_t>(bound)];
                edit->setText(kept ? QString::number(*kept) : QString());
                if (!kept) {
                    edit->setPlaceholderText(QStringLiteral("fill in"));
                    edit->setAccessibleDescription(
                        QStringLiteral("Could not be read from the file: fill in"));
                    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
                }
            }
            label->setBuddy(edit);
            auto* use = new QPushButton(QStringLiteral("Use Current Position"), this);
            use->setAccessibleName(QStringLiteral("Use Current Position as %1 %2").arg(name, boundName));
            use->setAutoDefault(false);
            connect(use, &QPushButton::clicked, this,
                    [this, axis, bound] { useCurrentPosition(axis, bound); });
            const int row = axis * 2 + bound;
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            grid->addWidget(use, row, 2);
            edits_[axis][bound] = edit;
            useCurrent_[axis][bound] = use;
        }
    }
    column->addLayout(grid);
    if (damaged) {
        // OK writes a good file from what the user confirms here.
        auto* note = new QLabel(QStringLiteral("The safe travel file could not be read, so no move is sent "
                                               "until the limits are set here again. The values that could "
                                               "still be read are shown; fill in the empty ones."),
                                this);
        note->setObjectName(QStringLiteral("damagedNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    layout->addLayout(column);
    res::addOkCancelColumn(this, layout);
}

void CSafeTravelDlg::warn(const QString& text)
{
    prompter_.showMessage(this, text, QString::fromLatin1(kSafeTravelCaption), PromptIcon::Warning,
                          PromptButtons::Ok);
}

void CSafeTravelDlg::useCurrentPosition(int axis, int bound)
{
    const StagePosition microsteps = readPosition_();
    const int32_t values[3] = {microsteps.X, microsteps.Y, microsteps.Z};
    // Rounded outwards, so the position the bound was taken at stays inside the box.
    const double um = double(values[axis]) / kMicrostepsPerUm;
    const int64_t taken = static_cast<int64_t>(bound == 0 ? std::floor(um) : std::ceil(um));
    edits_[axis][bound]->setText(QString::number(taken));
}

std::optional<SafeTravel> CSafeTravelDlg::enteredTravel()
{
    SafeTravel travel;
    travel.enabled = enabled_->isChecked();
    for (int axis = 0; axis < 3; ++axis) {
        int32_t bounds[2] = {};
        for (int bound = 0; bound < 2; ++bound) {
            const std::optional<int64_t> value = wholeInteger(edits_[axis][bound]->text());
            if (!value) {
                warn(QStringLiteral("The %1 %2 must be a whole number of micrometres.")
                         .arg(QLatin1String(kAxisNames[axis]), QLatin1String(kBoundNames[bound])));
                edits_[axis][bound]->setFocus();
                return std::nullopt;
            }
            // Far beyond the travel stays beyond it: the range check below refuses it.
            bounds[bound] =
                static_cast<int32_t>(std::clamp<int64_t>(*value, -kTravelLimitUm - 1, kTravelLimitUm + 1));
        }
        travel.axes[static_cast<size_t>(axis)] = {bounds[0], bounds[1]};
    }
    return travel;
}

void CSafeTravelDlg::accept()
{
    const std::optional<SafeTravel> travel = enteredTravel();
    if (!travel)
        return;
    if (const std::optional<QString> problem = safeTravelProblem(*travel)) {
        warn(*problem);
        return;
    }
    // In force from here, even when it cannot be kept: the user asked for these limits. Once saved the
    // file is followed, as every program on the machine follows it; unsaved, they hold here alone.
    if (saveSafeTravelFile(path_, *travel)) {
        guard_.set(*travel);
        guard_.follow(path_);
    } else {
        guard_.set(*travel);
        warn(QStringLiteral("The safe travel could not be saved to %1. The limits hold until the program "
                            "ends.")
                 .arg(QDir::toNativeSeparators(path_)));
    }
    QDialog::accept();
}

}  // namespace vorix
