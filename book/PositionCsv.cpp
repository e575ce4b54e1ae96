/*
 * Exports the book as CSV and imports it back in two stages. positionsToCsv writes a header line
 * and then one row per entry, quoting text fields only when needed. readPositionsCsv runs
 * CsvSplitter over the bytes record by record, decodes each field as UTF-8, checks the header and
 * each row's six fields, and on the first problem returns no entries with the line it is on.
 * importPositionsCsv then hands the rows to PositionBook::append, so the book gains every row or
 * none, and maps a refused row back to its file line through the parallel list of line numbers.
 */
#include "PositionCsv.h"

#include <QStringDecoder>

#include <optional>

namespace vorix {

namespace {

// Name, three axes, note and time, in the order positionsToCsv writes them.
constexpr int kFieldCount = 6;

QByteArray csvField(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Commas, quotes and line ends force quoting, and so does a blank at either end. Example: say
    // "hi" is written as "say ""hi""".
    const bool quoted = bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
                        bytes.contains('\r') ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return bytes;
    QByteArray doubled = bytes;
    doubled.replace("\"", "\"\"");
    return '"' + doubled + '"';
}

// One record of the CSV: its raw fields and the line it starts on.
struct Record {
    QList<QByteArray> fields;
    int line = 0;
};

// Splits the text into records as RFC 4180 does (quoted fields may hold commas, quotes doubled and
// line ends). The bytes that matter are ASCII, so UTF-8 text is split safely byte by byte.
class CsvSplitter {
public:
    explicit CsvSplitter(const QByteArray& text) : text_(text)
    {
        // A UTF-8 byte order mark is skipped, so it does not become part of the first header
        // field.
        if (text_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // The line the next record starts on, counting from 1.
    int line() const { return line_; }

    // The next record; nothing, with *problem set, when it is malformed.
    std::optional<Record> next(QString* problem)
    {
        Record record;
        record.line = line_;
        QByteArray field;
        for (;;) {
            // End of text closes the record with its last field, so a final row without a line end
            // is still read.
            if (atEnd()) {
                record.fields.append(field);
                return record;
            }
            const char c = text_[pos_];
            // A quote opens a quoted field only as its first byte; inField_ then marks the field
            // as begun even when the quoted text was empty, so in ""x the x is refused below
            // rather than appended.
            if (c == '"' && field.isEmpty() && !inField_) {
                if (!readQuoted(&field, problem))
                    return std::nullopt;
                inField_ = true;
                continue;
            }
            if (c == ',') {
                record.fields.append(std::exchange(field, {}));
                inField_ = false;
                ++pos_;
                continue;
            }
            if (c == '\r' || c == '\n') {
                // CR LF counts as one line end; a lone CR or LF also ends the record.
                pos_ += (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
                ++line_;
                record.fields.append(field);
                inField_ = false;
                return record;
            }
            // After a closing quote only a comma or a line end may follow.
            if (inField_ && quotedField_) {
                *problem = QStringLiteral("text follows the closing quote of a field");
                return std::nullopt;
            }
            // A quote in the middle of an unquoted field is refused rather than kept.
            if (c == '"') {
                *problem = QStringLiteral("a quote inside a field that does not start with one");
                return std::nullopt;
            }
            field.append(c);
            inField_ = true;
            // quotedField_ stays true after a quoted field until the next unquoted byte; inField_
            // being false after a comma keeps it from affecting the next field.
            quotedField_ = false;
            ++pos_;
        }
    }

private:
    bool readQuoted(QByteArray* field, QString* problem)
    {
        // Kept so an unclosed field is reported at the line it opened on, not at the end of the
        // text.
        const int startLine = line_;
        ++pos_;
        for (;;) {
            if (atEnd()) {
                *problem = QStringLiteral("a quoted field opened on line %1 is never closed").arg(startLine);
                return false;
            }
            const char c = text_[pos_++];
            if (c == '"') {
                // Two quotes in a row inside a quoted field stand for one quote, and the field
                // goes on.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field->append('"');
                    ++pos_;
                    continue;
                }
                quotedField_ = true;
                return true;
            }
            // Only LF advances line_, so a CR LF inside a quoted field counts once.
            if (c == '\n')
                ++line_;
            field->append(c);
        }
    }

    // A reference: the splitter reads the caller's bytes and must not outlive them.
    const QByteArray& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    bool inField_ = false;
    bool quotedField_ = false;
};

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Stateless decoding reports invalid sequences through hasError; splitting at ASCII bytes
    // never cuts a multi-byte character, so each field decodes on its own.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<int32_t> micrometres(const QString& text)
{
    bool ok = false;
    // toInt fails for fractions and for values beyond the int range, so "12.5" and "3000000000"
    // are refused; blanks around the number are allowed.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

QByteArray positionsToCsv(const PositionBook& book)
{
    // Lines end with CR LF on every platform; numbers and the time are never quoted since they
    // hold no comma, quote or blank.
    QByteArray csv = QByteArray(kPositionCsvHeader) + "\r\n";
    for (const BookEntry& entry : book.entries()) {
        csv += csvField(entry.name) + ',' + QByteArray::number(entry.um.X) + ',' +
               QByteArray::number(entry.um.Y) + ',' + QByteArray::number(entry.um.Z) + ',' +
               csvField(entry.note) + ',' + bookTimeText(entry.marked).toLatin1() + "\r\n";
    }
    return csv;
}

CsvRead readPositionsCsv(const QByteArray& csv, const QDateTime& now)
{
    CsvRead read;
    // Clears what was read so far, so a failed read never carries partial entries, and returns a
    // copy of read.
    auto bad = [&read](int line, const QString& problem) {
        read.entries.clear();
        read.lines.clear();
        read.badLine = line;
        read.problem = problem;
        return read;
    };
    CsvSplitter splitter(csv);
    bool header = true;
    while (!splitter.atEnd()) {
        QString problem;
        const int line = splitter.line();
        std::optional<Record> record = splitter.next(&problem);
        if (!record)
            return bad(line, problem);
        // A line with nothing on it is skipped, before or after the header.
        if (record->fields.size() == 1 && record->fields[0].isEmpty())
            continue;  // an empty line
        QStringList fields;
        for (const QByteArray& raw : record->fields) {
            std::optional<QString> text = utf8Text(raw);
            if (!text)
                return bad(line, QStringLiteral("the row is not UTF-8 text"));
            fields.append(*text);
        }
        if (header) {
            // Compared after joining with commas, so a header whose fields were quoted still
            // matches; blanks at its ends are ignored.
            if (fields.join(QLatin1Char(',')).trimmed() != QLatin1String(kPositionCsvHeader))
                return bad(line,
                           QStringLiteral("the first line must be the header %1").arg(kPositionCsvHeader));
            header = false;
            continue;
        }
        if (fields.size() != kFieldCount)
            return bad(line,
                       QStringLiteral("the row has %1 fields, not %2").arg(fields.size()).arg(kFieldCount));
        BookEntry entry;
        entry.name = fields[0];
        const char* axes[] = {"x_um", "y_um", "z_um"};
        int32_t* values[] = {&entry.um.X, &entry.um.Y, &entry.um.Z};
        for (int i = 0; i < 3; ++i) {
            const std::optional<int32_t> um = micrometres(fields[1 + i]);
            if (!um)
                return bad(line, QStringLiteral("%1 \"%2\" is not a whole number of micrometres")
                                     .arg(QLatin1String(axes[i]), fields[1 + i]));
            *values[i] = *um;
        }
        entry.note = fields[4];
        const QString marked = fields[5].trimmed();
        // A blank time takes `now`, so a hand-made file may leave the column empty.
        entry.marked = marked.isEmpty() ? now.toUTC() : bookTimeFromText(marked);
        if (!entry.marked.isValid())
            return bad(line,
                       QStringLiteral("marked_utc \"%1\" is not a time such as 2026-12-18T01:02:03.456Z")
                           .arg(marked));
        read.entries.append(entry);
        // lines runs parallel to entries, so importPositionsCsv can name the file line of an entry
        // that append refused.
        read.lines.append(line);
    }
    // Still expecting the header here means the text was empty or held only blank lines.
    if (header)
        return bad(
            1, QStringLiteral("the file is empty; it must start with the header %1").arg(kPositionCsvHeader));
    return read;
}

BookAnswer importPositionsCsv(PositionBook& book, const QByteArray& csv, const QDateTime& now)
{
    const CsvRead read = readPositionsCsv(csv, now);
    if (!read.ok())
        return BookAnswer::refused(
            QStringLiteral("Nothing was imported: line %1: %2.").arg(read.badLine).arg(read.problem));
    qsizetype bad = 0;
    // Nothing is added unless every entry passes, so a refused import leaves the book unchanged;
    // bad indexes read.entries, and read.lines turns it into a line of the file.
    const BookAnswer added = book.append(read.entries, &bad);
    if (!added.accepted())
        return BookAnswer::refused(
            QStringLiteral("Nothing was imported: line %1: %2").arg(read.lines[bad]).arg(added.refusal));
    return added;
}

}  // namespace vorix
