/*
 * Reads, checks and writes the pipette settings file, six "key value" lines in a fixed order.
 * loadPipetteFile reads the bytes and hands them to parsePipette, which rejects stray bytes, a
 * wrong line count, a key out of place or a malformed value. It then runs pipetteProblem, so a
 * loaded file meets the same ranges as settings checked there. formatPipette writes the layout
 * parsePipette reads back. Every Damaged result carries default settings.
 */
#include "PipetteSettings.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <QStringList>
#include <cmath>

namespace vorix {

namespace {

// A plain decimal number as the dialog writes it: an optional minus sign, digits, an optional fraction.
std::optional<double> plainNumber(const QString& word)
{
    // At most six digits on each side of the point, so "1e3", "+5", ".5" and "5." are refused;
    // "12.5" passes and "1234567" fails.
    static const QRegularExpression kNumber(QStringLiteral("^-?[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    if (!kNumber.match(word).hasMatch())
        return std::nullopt;
    return word.toDouble();
}

// Six decimals at most, as the reader takes them, without trailing zeros.
QString numberText(double value)
{
    // 12.5 prints as "12.500000" and is chopped to "12.5"; 3.0 goes through "3." to "3";
    // -0.0000001 prints as "-0.000000", ends as "-0" and is written as "0".
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

}  // namespace

QString pipetteFilePath()
{
    // Built from the working directory at the time of the call, so the path follows any change of
    // that directory.
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(kPipetteFileName);
}

PipetteLoadResult parsePipette(const QByteArray& text)
{
    const PipetteLoadResult damaged{PipetteLoad::Damaged, PipetteSettings{}};
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x7f and above and control bytes other than newline, CR and tab mark the file
        // damaged, so the Latin-1 decoding below only ever sees ASCII.
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte >= 0x7f)
            return damaged;
    }
    QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // A closing newline leaves an empty last piece; dropping it lets a file that ends in "\n"
    // count exactly six lines.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    static const char* const kKeys[6] = {"tilt", "points", "turn", "tolerance", "withdraw", "routes"};
    if (lines.size() != 6)
        return damaged;
    QString values[6];
    for (int i = 0; i < 6; ++i) {
        // simplified trims the line and collapses inner whitespace, a CR left by a CRLF ending
        // included, so "tilt   45\r" splits into exactly two words.
        const QStringList words = lines[i].simplified().split(QLatin1Char(' '));
        if (words.size() != 2 || words[0] != QLatin1String(kKeys[i]))
            return damaged;
        values[i] = words[1];
    }
    PipetteSettings pipette;
    const std::optional<double> tilt = plainNumber(values[0]);
    if (!tilt)
        return damaged;
    pipette.direction.tiltDeg = *tilt;
    if (values[1] == QLatin1String("+X"))
        pipette.direction.pointing = PipettePointing::PlusX;
    else if (values[1] == QLatin1String("-X"))
        pipette.direction.pointing = PipettePointing::MinusX;
    else
        return damaged;
    // "none" leaves turnDeg unset, and formatPipette writes an unset turn back as "none".
    if (values[2] != QLatin1String("none")) {
        const std::optional<double> turn = plainNumber(values[2]);
        if (!turn)
            return damaged;
        pipette.direction.turnDeg = *turn;
    }
    const std::optional<double> tolerance = plainNumber(values[3]);
    bool withdrawOk = false;
    // Base 10 only, with no fraction, so "12.0" is damaged; the range is left to pipetteProblem.
    const int withdraw = values[4].toInt(&withdrawOk, 10);
    if (!tolerance || !withdrawOk || (values[5] != QLatin1String("0") && values[5] != QLatin1String("1")))
        return damaged;
    pipette.toleranceUm = *tolerance;
    pipette.withdrawUm = withdraw;
    pipette.routes = values[5] == QLatin1String("1");
    // Well-formed values outside the allowed ranges make the whole file damaged rather than being
    // clamped.
    if (pipetteProblem(pipette))
        return damaged;
    return {PipetteLoad::Loaded, pipette};
}

PipetteLoadResult loadPipetteFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {PipetteLoad::Missing, PipetteSettings{}};
    if (!file.open(QIODevice::ReadOnly))
        return {PipetteLoad::Damaged, PipetteSettings{}};
    // Reads at most 4096 bytes; a longer file is not at its end afterwards and counts as damaged.
    const QByteArray text = file.read(4096);
    if (file.error() != QFileDevice::NoError || !file.atEnd())
        return {PipetteLoad::Damaged, PipetteSettings{}};
    return parsePipette(text);
}

QByteArray formatPipette(const PipetteSettings& pipette)
{
    const PipetteDirection& d = pipette.direction;
    // The keys and their order match kKeys in parsePipette, and every number goes through
    // numberText, whose output plainNumber accepts again.
    QString text =
        QStringLiteral("tilt %1\npoints %2\nturn %3\ntolerance %4\nwithdraw %5\nroutes %6\n")
            .arg(numberText(d.tiltDeg), QLatin1String(d.pointing == PipettePointing::PlusX ? "+X" : "-X"),
                 d.turnDeg ? numberText(*d.turnDeg) : QStringLiteral("none"), numberText(pipette.toleranceUm),
                 QString::number(pipette.withdrawUm), QLatin1String(pipette.routes ? "1" : "0"));
    return text.toLatin1();
}

bool savePipetteFile(const QString& path, const PipetteSettings& pipette)
{
    return writeWholeFile(path, formatPipette(pipette));
}

std::optional<QString> pipetteProblem(const PipetteSettings& pipette)
{
    const PipetteDirection& d = pipette.direction;
    if (!std::isfinite(d.tiltDeg) || d.tiltDeg < 0.0 || d.tiltDeg > 90.0)
        return QStringLiteral("The angle to the horizontal must lie between 0 and 90 degrees.");
    if (d.turnDeg && (!std::isfinite(*d.turnDeg) || std::abs(*d.turnDeg) > kMaxTurnDeg))
        return QStringLiteral("The angle in the X\u2013Y plane must lie between \u221290 and 90 degrees.");
    if (!std::isfinite(pipette.toleranceUm) || pipette.toleranceUm < kMinToleranceUm ||
        pipette.toleranceUm > kMaxToleranceUm)
        return QStringLiteral("The tolerance must lie between 0.1 and 1000 \u00b5m.");
    if (pipette.withdrawUm < 1 || pipette.withdrawUm > kMaxWithdrawUm)
        return QStringLiteral("The withdraw distance must lie between 1 and %1 \u00b5m.").arg(kMaxWithdrawUm);
    return std::nullopt;
}

QString pipetteDamagedText(const QString& path)
{
    return QStringLiteral(
               "The pipette file %1 cannot be read, so the pipette is not set: Advance, Withdraw and "
               "safe routes are off, and every move goes as a single move. Set the pipette again "
               "(Setup > Pipette) to use them.")
        .arg(QDir::toNativeSeparators(path));
}

}  // namespace vorix
