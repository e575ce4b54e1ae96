/*
 * Checks a command list line by line, using the same HostCommandReader and classifyHostLine that a
 * run uses, and writes a sentence for each way a run would read a line differently from how it is
 * written. Number fields are judged by comparing the raw text (fieldText) with what hostLineField
 * makes of it. Keywords are judged by comparing the written word with the kind the classifier
 * chose. Findings come out in line order, and one line may give several of them. A line with
 * nothing to say adds nothing, because add drops empty problems.
 */
#include "ListCheck.h"

#include "geometry/Units.h"
#include "hostprog/HostCommandFile.h"
#include "settings/VelocityEntry.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

namespace vorix::cli {

namespace {

constexpr int32_t kTravelUm = 12700;

struct Field {
    bool present = false;
    QByteArray text;  // without the blanks around it
};

// Field n (1-based), as hostLineField finds it.
Field fieldText(QByteArrayView line, int n)
{
    // Skips n commas from the start, so n = 0 is the keyword and n = 1 is the first value. With
    // fewer than n commas the field is absent: "Move, 5, 7" has field 2 ("7") but no field 3.
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype comma = line.indexOf(',', start);
        if (comma < 0)
            return {};
        start = comma + 1;
    }
    qsizetype end = line.indexOf(',', start);
    if (end < 0)
        end = line.size();
    return {true, line.sliced(start, end - start).toByteArray().trimmed()};
}

// What is wrong with a field read as a number, or empty when it reads as written.
QString numberProblem(QByteArrayView line, int n, const QString& name)
{
    const Field field = fieldText(line, n);
    const int32_t value = hostLineField(line, n);
    if (!field.present)
        return QStringLiteral("%1 is missing and reads as 0").arg(name);
    if (field.text.isEmpty())
        return QStringLiteral("%1 is empty and reads as 0").arg(name);
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression leading(QStringLiteral("^[+-]?[0-9]"));
    const QString text = QString::fromLatin1(field.text);
    // A field like "12.5" begins like a number, so the message reports the value hostLineField
    // actually read from it. A field like "abc" is reported as reading as 0.
    if (!whole.match(text).hasMatch()) {
        if (leading.match(text).hasMatch())
            return QStringLiteral("%1 \"%2\" is not a whole number and reads as %3")
                .arg(name, text)
                .arg(value);
        return QStringLiteral("%1 \"%2\" is not a number and reads as 0").arg(name, text);
    }
    // Only digits with an optional sign get this far; toInt then fails only when the value is
    // beyond int's range, and the message shows what hostLineField made of it.
    bool fits = false;
    text.toInt(&fits);
    if (!fits)
        return QStringLiteral("%1 %2 is beyond the 32-bit range and reads as %3").arg(name, text).arg(value);
    return {};
}

// The keyword as written, and the word a run reads it as.
QString keywordProblem(QByteArrayView line, const char* word)
{
    const qsizetype comma = line.indexOf(',');
    const QByteArray keyword = (comma < 0 ? line : line.first(comma)).toByteArray().trimmed();
    if (keyword == word)
        return {};
    return QStringLiteral("the keyword \"%1\" is read as %2")
        .arg(QString::fromLatin1(keyword), QLatin1String(word));
}

void add(std::vector<ListFinding>* findings, int line, const QString& problem)
{
    if (!problem.isEmpty())
        findings->push_back({line, problem});
}

void checkMove(QByteArrayView line, int number, std::vector<ListFinding>* findings)
{
    static const char* const kAxes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        const QString name = QLatin1String(kAxes[axis]);
        const QString problem = numberProblem(line, axis + 1, name);
        add(findings, number, problem);
        const int32_t um = hostLineField(line, axis + 1);
        // The value is widened to 64 bits before abs, so the most negative 32-bit value still has
        // a magnitude. For example, -13000 gives 13000, which is above 12700 and becomes a
        // finding.
        if (std::abs(int64_t{um}) > kTravelUm)
            add(findings, number,
                QStringLiteral("%1 %2 is outside the travel of -%3 to %3 um")
                    .arg(name)
                    .arg(um)
                    .arg(kTravelUm));
    }
    // A fourth field after X, Y and Z gives one finding, however many extra fields follow.
    if (fieldText(line, 4).present)
        add(findings, number, QStringLiteral("the fields after Z are ignored"));
}

void checkSpeed(QByteArrayView line, int number, bool high, std::vector<ListFinding>* findings)
{
    add(findings, number, numberProblem(line, 1, QStringLiteral("the velocity")));
    const int32_t velocity = hostLineField(line, 1);
    // The upper bound depends on the line's kind: High lines are judged against
    // kHighResolutionVelocityMax and Low lines against kVelocityMax.
    const int most = high ? kHighResolutionVelocityMax : kVelocityMax;
    if (velocity < 0 || velocity > most)
        add(findings, number,
            QStringLiteral("the velocity %1 is outside 0 to %2 um/s%3")
                .arg(velocity)
                .arg(most)
                .arg(high ? QStringLiteral(" at high resolution") : QString()));
    if (fieldText(line, 2).present)
        add(findings, number, QStringLiteral("the fields after the velocity are ignored"));
}

}  // namespace

std::vector<ListFinding> checkCommandList(QByteArrayView contents, const SafeTravelGuard* safeTravel)
{
    std::vector<ListFinding> findings;
    HostCommandReader reader;
    reader.setText(contents.toByteArray());
    for (int number = 1; !reader.atEnd(); ++number) {
        const QByteArray line = reader.nextLineText();
        switch (classifyHostLine(line).kind) {
            case HostLineKind::Move:
                // This is a finding when the classifier took the line as a Move but its first
                // field, trimmed, is not exactly "Move".
                add(&findings, number, keywordProblem(line, "Move"));
                checkMove(line, number, &findings);
                // The guard is optional. The line is classified again to get its target in
                // microsteps, which is what the guard judges.
                if (safeTravel) {
                    if (const std::optional<QString> where =
                            safeTravel->outside(classifyHostLine(line).microsteps))
                        add(&findings, number, *where);
                }
                break;
            case HostLineKind::High:
                add(&findings, number, keywordProblem(line, "High"));
                checkSpeed(line, number, true, &findings);
                break;
            case HostLineKind::Low:
                add(&findings, number, keywordProblem(line, "Low"));
                checkSpeed(line, number, false, &findings);
                break;
            case HostLineKind::Pause:
                add(&findings, number, keywordProblem(line, "Pause"));
                break;
            // Blank lines and exact Status lines pass silently. Any other line is skipped by a run
            // and so becomes a finding. A keyword that begins with a known one in any case also
            // gets a hint: "status" is reported as unknown, with "(keywords are written Status)".
            case HostLineKind::Other: {
                const QByteArray text = line.trimmed();
                const qsizetype comma = text.indexOf(',');
                const QByteArray keyword = (comma < 0 ? text : text.first(comma)).trimmed();
                if (text.isEmpty() || keyword == "Status")
                    break;
                QString problem = QStringLiteral("the keyword \"%1\" is unknown and the line is skipped")
                                      .arg(QString::fromLatin1(keyword));
                for (const char* known : {"Move", "High", "Low", "Pause", "Status"})
                    if (QString::fromLatin1(keyword).startsWith(QLatin1String(known), Qt::CaseInsensitive))
                        problem += QStringLiteral(" (keywords are written %1)").arg(QLatin1String(known));
                add(&findings, number, problem);
                break;
            }
        }
    }
    return findings;
}

}  // namespace vorix::cli
