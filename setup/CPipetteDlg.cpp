/*
 * Shows the pipette in force, or a default PipetteSettings when none is set, in line edits, a
 * pointing combo and two check boxes. On OK it either removes the pipette file or turns the
 * controls into PipetteSettings, checks them with pipetteProblem and saves them. A bad entry shows
 * a warning, puts focus on that edit where one is named, and keeps the dialog open. accepted_
 * holds the values as the file's format reads them back, and cleared_ records a removal.
 */
#include "CPipetteDlg.h"

#include "prompt/Prompter.h"
#include "res/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

namespace vorix {

namespace {

QString numberText(double value)
{
    // Twelve significant digits in 'g' form, so 37.5 shows as "37.5" without trailing zeros.
    return QString::number(value, 'g', 12);
}

// A decimal number typed by the user, blanks around it allowed: nothing when it is not one.
std::optional<double> typedNumber(const QString& text)
{
    bool ok = false;
    // The C locale always takes '.' as the decimal point whatever the system locale, and the whole
    // trimmed text must parse, so "12abc" gives nothing.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

CPipetteDlg::CPipetteDlg(const std::optional<PipetteSettings>& current, const QString& path,
                         Prompter& prompter, QWidget* parent)
    : QDialog(parent), path_(path), prompter_(prompter)
{
    setWindowTitle(QString::fromLatin1(kPipetteCaption));
    const PipetteSettings shown = current.value_or(PipetteSettings{});
    auto* layout = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    // Opened to set a pipette, the switch is on; unticked, OK takes the pipette away.
    set_ = new QCheckBox(QStringLiteral("The pipette is s&et (Advance, Withdraw and safe routes)"), this);
    // Ticked even when no pipette is set, because opening the dialog counts as setting one.
    set_->setChecked(true);
    column->addWidget(set_);
    auto* form = new QFormLayout;

    auto addEdit = [this, form](const QString& label, const QString& name, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        edit->setMaxLength(kControlTextLimit);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        return edit;
    };
    tilt_ = addEdit(QStringLiteral("&Angle to the horizontal (X\u2013Z, degrees):"), QStringLiteral("tilt"),
                    numberText(shown.direction.tiltDeg));
    pointing_ = new QComboBox(this);
    pointing_->setObjectName(QStringLiteral("pointing"));
    pointing_->addItem(QStringLiteral("+X"));
    pointing_->addItem(QStringLiteral("\u2212X"));
    // Index 0 is +X and any other pointing shows as −X; enteredPipette maps the index back the
    // same way.
    pointing_->setCurrentIndex(shown.direction.pointing == PipettePointing::PlusX ? 0 : 1);
    auto* pointingLabel = new QLabel(QStringLiteral("Tip &points along:"), this);
    pointingLabel->setBuddy(pointing_);
    form->addRow(pointingLabel, pointing_);
    turn_ = addEdit(QStringLiteral("A&ngle in the X\u2013Y plane (degrees, empty for none):"),
                    QStringLiteral("turn"),
                    shown.direction.turnDeg ? numberText(*shown.direction.turnDeg) : QString());
    tolerance_ = addEdit(QStringLiteral("&Tolerance from the straight line (\u00b5m):"),
                         QStringLiteral("tolerance"), numberText(shown.toleranceUm));
    withdraw_ = addEdit(QStringLiteral("&Withdraw along the pipette for routes (\u00b5m):"),
                        QStringLiteral("withdraw"), QString::number(shown.withdrawUm));
    column->addLayout(form);
    routes_ = new QCheckBox(QStringLiteral("&Safe routes between positions"), this);
    routes_->setChecked(shown.routes);
    column->addWidget(routes_);
    auto* note =
        new QLabel(QStringLiteral("The tilt is measured down from the horizontal towards the sample. "
                                  "A safe route backs the tip out along the pipette, travels, and "
                                  "goes in along the pipette to the target."),
                   this);
    note->setWordWrap(true);
    column->addWidget(note);
    layout->addLayout(column);
    res::addOkCancelColumn(this, layout);
}

void CPipetteDlg::warn(const QString& text)
{
    prompter_.showMessage(this, text, QString::fromLatin1(kPipetteCaption), PromptIcon::Warning,
                          PromptButtons::Ok);
}

std::optional<PipetteSettings> CPipetteDlg::enteredPipette()
{
    PipetteSettings pipette;
    auto number = [this](QLineEdit* edit, const char* sentence) -> std::optional<double> {
        const std::optional<double> value = typedNumber(edit->text());
        if (!value) {
            warn(QString::fromUtf8(sentence));
            edit->setFocus();
        }
        return value;
    };
    const std::optional<double> tilt =
        number(tilt_, "The angle to the horizontal must be a number of degrees.");
    if (!tilt)
        return std::nullopt;
    pipette.direction.tiltDeg = *tilt;
    pipette.direction.pointing =
        pointing_->currentIndex() == 0 ? PipettePointing::PlusX : PipettePointing::MinusX;
    // An empty turn box is not an error: turnDeg keeps the value a default PipetteSettings gives
    // it.
    if (!turn_->text().trimmed().isEmpty()) {
        const std::optional<double> turn =
            number(turn_, "The angle in the X\u2013Y plane must be a number of degrees, or empty for none.");
        if (!turn)
            return std::nullopt;
        pipette.direction.turnDeg = *turn;
    }
    const std::optional<double> tolerance =
        number(tolerance_, "The tolerance must be a number of micrometres.");
    if (!tolerance)
        return std::nullopt;
    pipette.toleranceUm = *tolerance;
    // Unlike the other fields the withdraw must be a whole number, since withdrawUm holds an
    // integer.
    const std::optional<int64_t> withdraw = wholeInteger(withdraw_->text());
    if (!withdraw) {
        warn(QStringLiteral("The withdraw distance must be a whole number of micrometres."));
        withdraw_->setFocus();
        return std::nullopt;
    }
    // Far beyond the range stays beyond it: the check of the values refuses it.
    pipette.withdrawUm = static_cast<int32_t>(std::clamp<int64_t>(*withdraw, 0, kMaxWithdrawUm + 1));
    pipette.routes = routes_->isChecked();
    return pipette;
}

void CPipetteDlg::accept()
{
    if (!set_->isChecked()) {
        // A missing file already counts as removed. Only a failed removal keeps the dialog open,
        // with the pipette still set.
        if (QFile::exists(path_) && !QFile::remove(path_)) {
            warn(QStringLiteral("The pipette file %1 could not be removed, so the pipette stays set.")
                     .arg(QDir::toNativeSeparators(path_)));
            return;
        }
        cleared_ = true;
        QDialog::accept();
        return;
    }
    const std::optional<PipetteSettings> pipette = enteredPipette();
    if (!pipette)
        return;
    // Values that parse but fail pipetteProblem keep the dialog open, with the reason shown to the
    // user.
    if (const std::optional<QString> problem = pipetteProblem(*pipette)) {
        warn(*problem);
        return;
    }
    // As the file keeps it (six decimals), so the pipette in force is the one read back next time.
    accepted_ = parsePipette(formatPipette(*pipette)).values;
    if (!savePipetteFile(path_, *pipette))
        warn(QStringLiteral("The pipette could not be saved to %1. It is set until the program ends.")
                 .arg(QDir::toNativeSeparators(path_)));
    QDialog::accept();
}

}  // namespace vorix
