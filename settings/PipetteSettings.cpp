/*
 * Reads, checks and writes two text files in the current directory. The pipette file holds six key
 * and value lines (tilt, points, turn, tolerance, withdraw, routes); the pipette line file holds a
 * port, start, along and end line followed by those same six lines. parsePipette checks the bytes,
 * then the layout, then each value's form, then each value's range, and reports the first problem
 * it finds together with its line. formatPipette writes the form the reader takes, and
 * loadPipetteLine reads its last six lines through parsePipette. The texts at the end tell the
 * user why the pipette is not set.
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
    // At most six digits on each side of the point, so overlong values are refused as text rather
    // than read; exponents, a plus sign and a bare fraction are refused too: "1.5" passes, "1e3"
    // and ".5" do not.
    static const QRegularExpression kNumber(QStringLiteral("^-?[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    if (!kNumber.match(word).hasMatch())
        return std::nullopt;
    return word.toDouble();
}

// Six decimals at most, as the reader takes them, without trailing zeros.
QString numberText(double value)
{
    // The value is fixed to six decimals, then trimmed: 12.5 gives "12.500000" and then "12.5",
    // and 3 gives "3". A tiny negative such as -0.0000001 rounds to "-0.000000", trims to "-0",
    // and is written as "0".
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

std::optional<QString> tiltProblem(double tiltDeg)
{
    // isfinite is needed because NaN fails both comparisons and would otherwise pass.
    if (!std::isfinite(tiltDeg) || tiltDeg < 0.0 || tiltDeg > 90.0)
        return QStringLiteral("The angle to the horizontal must lie between 0 and 90 degrees.");
    return std::nullopt;
}

std::optional<QString> turnProblem(double turnDeg)
{
    if (!std::isfinite(turnDeg) || std::abs(turnDeg) > kMaxTurnDeg)
        return QStringLiteral("The angle in the X\u2013Y plane must lie between \u221290 and 90 degrees.");
    return std::nullopt;
}

std::optional<QString> toleranceProblem(double toleranceUm)
{
    if (!std::isfinite(toleranceUm) || toleranceUm < kMinToleranceUm || toleranceUm > kMaxToleranceUm)
        return QStringLiteral("The tolerance must lie between 0.1 and 1000 \u00b5m.");
    return std::nullopt;
}

std::optional<QString> withdrawProblem(int32_t withdrawUm)
{
    if (withdrawUm < 1 || withdrawUm > kMaxWithdrawUm)
        return QStringLiteral("The withdraw distance must lie between 1 and %1 \u00b5m.").arg(kMaxWithdrawUm);
    return std::nullopt;
}

}  // namespace

QString pipetteFilePath()
{
    // The path follows the process's current directory at the time of the call.
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(kPipetteFileName);
}

PipetteLoadResult parsePipette(const QByteArray& text)
{
    auto damaged = [](const QString& problem) {
        return PipetteLoadResult{PipetteLoad::Damaged, PipetteSettings{}, problem};
    };
    // Only printable ASCII plus tab, CR and LF are taken. The first other byte is reported with
    // its line, counted from the newlines before it, and its value as two hex digits.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte >= 0x7f)
            return damaged(QStringLiteral("line %1 holds a byte that is not text (0x%2)")
                               .arg(text.left(i).count('\n') + 1)
                               .arg(uint(byte), 2, 16, QLatin1Char('0')));
    }
    // A CR is kept in the text, but simplified() below drops it with the other whitespace, so CRLF
    // files read the same.
    QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // Blank lines at the end, as an editor may leave them, are not part of the file's content.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    static const char* const kKeys[6] = {"tilt", "points", "turn", "tolerance", "withdraw", "routes"};
    if (lines.isEmpty())
        return damaged(QStringLiteral("the file is empty"));
    QString values[6];
    // The six keys must come in this fixed order, one per line, each with exactly one value;
    // simplified() collapses runs of spaces and tabs, so "tilt    30" is accepted.
    for (int i = 0; i < 6; ++i) {
        if (i >= lines.size())
            return damaged(QStringLiteral("it ends after line %1, before the \"%2\" line")
                               .arg(lines.size())
                               .arg(QLatin1String(kKeys[i])));
        const QStringList words = lines[i].simplified().split(QLatin1Char(' '));
        if (words.size() != 2 || words[0] != QLatin1String(kKeys[i]))
            return damaged(QStringLiteral("line %1, \"%2\": the line should read \"%3 \" and its value")
                               .arg(i + 1)
                               .arg(lines[i].simplified(), QLatin1String(kKeys[i])));
        values[i] = words[1];
    }
    // Only blank lines may follow the sixth line, and those were removed above.
    if (lines.size() > 6)
        return damaged(QStringLiteral("line 7, \"%1\": the file ends after the \"routes\" line")
                           .arg(lines[6].simplified()));
    // What is wrong with line `i`, with its text.
    auto badLine = [&](int i, const QString& why) {
        return damaged(
            QStringLiteral("line %1, \"%2 %3\": %4").arg(i + 1).arg(QLatin1String(kKeys[i]), values[i], why));
    };
    const QString notANumber = QStringLiteral("not a plain decimal number");
    PipetteSettings pipette;
    const std::optional<double> tilt = plainNumber(values[0]);
    if (!tilt)
        return badLine(0, notANumber);
    pipette.direction.tiltDeg = *tilt;
    if (values[1] == QLatin1String("+X"))
        pipette.direction.pointing = PipettePointing::PlusX;
    else if (values[1] == QLatin1String("-X"))
        pipette.direction.pointing = PipettePointing::MinusX;
    else
        return badLine(1, QStringLiteral("the tip points along +X or -X"));
    // turn is optional: "none" leaves turnDeg empty, and the range check below then skips it.
    if (values[2] != QLatin1String("none")) {
        const std::optional<double> turn = plainNumber(values[2]);
        if (!turn)
            return badLine(2, QStringLiteral("not \"none\" nor a plain decimal number"));
        pipette.direction.turnDeg = *turn;
    }
    const std::optional<double> tolerance = plainNumber(values[3]);
    if (!tolerance)
        return badLine(3, notANumber);
    bool withdrawOk = false;
    // The conversion is base 10 and takes whole numbers only, so "10.5" or "0x10" are refused
    // here; the range is checked further down.
    const int withdraw = values[4].toInt(&withdrawOk, 10);
    if (!withdrawOk)
        return badLine(4, QStringLiteral("not a whole number of micrometres"));
    if (values[5] != QLatin1String("0") && values[5] != QLatin1String("1"))
        return badLine(5, QStringLiteral("routes are 1 (on) or 0 (off)"));
    pipette.toleranceUm = *tolerance;
    pipette.withdrawUm = withdraw;
    pipette.routes = values[5] == QLatin1String("1");
    // Each value against its range, naming the line that holds it.
    const PipetteDirection& d = pipette.direction;
    // These checks run only after every form check has passed. They go in line order, and only the
    // first failing one is reported, pointing at its own line.
    const std::pair<int, std::optional<QString>> checks[] = {
        {0, tiltProblem(d.tiltDeg)},
        {2, d.turnDeg ? turnProblem(*d.turnDeg) : std::nullopt},
        {3, toleranceProblem(pipette.toleranceUm)},
        {4, withdrawProblem(pipette.withdrawUm)},
    };
    for (const auto& [line, problem] : checks) {
        if (problem) {
            QString why = *problem;
            why[0] = why[0].toLower();
            if (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            return badLine(line, why);
        }
    }
    return {PipetteLoad::Loaded, pipette, {}};
}

PipetteLoadResult loadPipetteFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {PipetteLoad::Missing, PipetteSettings{}, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {PipetteLoad::Damaged, PipetteSettings{},
                QStringLiteral("it cannot be opened: %1").arg(file.errorString())};
    // At most 4096 bytes are read. A file that still has bytes left after that is refused as too
    // long, rather than parsed in part.
    const QByteArray text = file.read(4096);
    if (file.error() != QFileDevice::NoError)
        return {PipetteLoad::Damaged, PipetteSettings{},
                QStringLiteral("it cannot be read: %1").arg(file.errorString())};
    if (!file.atEnd())
        return {PipetteLoad::Damaged, PipetteSettings{},
                QStringLiteral("it is longer than a pipette file can be")};
    return parsePipette(text);
}

QByteArray formatPipette(const PipetteSettings& pipette)
{
    const PipetteDirection& d = pipette.direction;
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

// The same range checks as parsePipette, in the same order, for values that do not come from a
// file; nullopt when all of them pass.
std::optional<QString> pipetteProblem(const PipetteSettings& pipette)
{
    const PipetteDirection& d = pipette.direction;
    if (std::optional<QString> problem = tiltProblem(d.tiltDeg))
        return problem;
    if (d.turnDeg)
        if (std::optional<QString> problem = turnProblem(*d.turnDeg))
            return problem;
    if (std::optional<QString> problem = toleranceProblem(pipette.toleranceUm))
        return problem;
    return withdrawProblem(pipette.withdrawUm);
}

// A move continues the stored line only with the same direction and with every axis within
// kLineHoldMicrosteps of the line's end; when no line is stored, nothing continues it. The
// differences are taken in 64 bits so extreme int32 positions cannot overflow.
bool continuesLine(const std::optional<PipetteLine>& line, const StagePosition& from,
                   const PipetteDirection& direction)
{
    if (!line || line->direction != direction)
        return false;
    auto near = [](int32_t a, int32_t b) { return std::llabs(int64_t{a} - b) <= kLineHoldMicrosteps; };
    return near(from.X, line->end.X) && near(from.Y, line->end.Y) && near(from.Z, line->end.Z);
}

QString pipetteLineFilePath()
{
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(kPipetteLineFileName);
}

namespace {

QString positionText(const StagePosition& p)
{
    return QStringLiteral("%1 %2 %3").arg(p.X).arg(p.Y).arg(p.Z);
}

std::optional<StagePosition> positionFrom(const QStringList& words)
{
    if (words.size() != 4)
        return std::nullopt;
    bool ok[3] = {};
    const StagePosition p{words[1].toInt(&ok[0]), words[2].toInt(&ok[1]), words[3].toInt(&ok[2])};
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    return p;
}

}  // namespace

std::optional<PipetteLine> loadPipetteLine(const QString& path, const QString& port)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Any failure to open or any wrong layout gives nullopt, the same answer as no stored line.
    // SkipEmptyParts lets blank lines anywhere pass, and the ten lines are four of header plus the
    // six pipette lines.
    const QByteArray text = file.read(4096);
    // The line's direction is written as the pipette file writes one, and read back by the same reader.
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 10)
        return std::nullopt;
    auto words = [&](int i) { return lines[i].simplified().split(QLatin1Char(' ')); };
    // A line saved for another port is ignored: the first line must be exactly "port" followed by
    // the current port name.
    if (words(0) != QStringList{QStringLiteral("port"), port})
        return std::nullopt;
    const std::optional<StagePosition> start = positionFrom(words(1));
    const std::optional<StagePosition> end = positionFrom(words(3));
    bool alongOk = false;
    // value(1) gives an empty string when the line holds only one word, so the conversion fails
    // instead of indexing past the end. The start and end results are tested first in the
    // condition below, so their word lists already hold four words before their first word is
    // compared.
    const double um = words(2).value(1).toDouble(&alongOk);
    if (!start || !end || words(1)[0] != QLatin1String("start") || words(3)[0] != QLatin1String("end") ||
        words(2).size() != 2 || words(2)[0] != QLatin1String("along") || !alongOk || !std::isfinite(um))
        return std::nullopt;
    // Lines five to ten are joined back with newlines and read by parsePipette, so the direction
    // must meet the same layout and ranges as in the pipette file.
    const PipetteLoadResult pipette = parsePipette(lines.mid(4).join(QLatin1Char('\n')).toLatin1());
    if (pipette.status != PipetteLoad::Loaded)
        return std::nullopt;
    return PipetteLine{*start, pipette.values.direction, um, *end};
}

bool savePipetteLine(const QString& path, const QString& port, const PipetteLine& line)
{
    // Only the direction is taken from the line. The other pipette values in the written block are
    // those of a default PipetteSettings, and loadPipetteLine keeps only the direction.
    PipetteSettings direction;
    direction.direction = line.direction;
    // The along distance is written with 17 significant digits, so the double it reads back is the
    // one that was saved.
    const QByteArray text =
        QStringLiteral("port %1\nstart %2\nalong %3\nend %4\n")
            .arg(port, positionText(line.start), QString::number(line.um, 'g', 17), positionText(line.end))
            .toLatin1() +
        formatPipette(direction);
    return writeWholeFile(path, text);
}

void forgetPipetteLine(const QString& path)
{
    // Removing the file forgets the line, and loadPipetteLine then gives nullopt.
    QFile::remove(path);
}

QString pipetteDamagedText(const QString& path, const QString& problem)
{
    // An empty problem leaves out the parenthesis entirely.
    const QString why = problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem);
    return QStringLiteral(
               "The pipette file %1 cannot be read%2, so the pipette is not set: Advance, Withdraw and "
               "safe routes are off. Set the pipette again (Setup > Pipette) to use them.")
        .arg(QDir::toNativeSeparators(path), why);
}

QString pipetteUnknownRouteText(const QString& path, const QString& problem)
{
    return QStringLiteral(
               "The pipette file %1 cannot be read (%2), so whether this move should take the safe route "
               "cannot be told. Nothing was moved. Set the pipette again (Setup > Pipette), or remove the "
               "file to move without routes.")
        .arg(QDir::toNativeSeparators(path), problem);
}

}  // namespace vorix
