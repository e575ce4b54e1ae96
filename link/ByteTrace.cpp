/*
 * Writes one text line per event to the trace file: a UTC timestamp with milliseconds, a mark ('>'
 * sent, '<' received, 'x' discarded, '#' note) and the body, with bytes as upper-case hex pairs
 * separated by spaces.
 */
#include "ByteTrace.h"

#include <QDateTime>

namespace vorix {

bool ByteTrace::open(const QString& path)
{
    file_.setFileName(path);
    // Append keeps earlier traces in the file, and Unbuffered sends each write straight to the
    // file.
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void ByteTrace::bytes(Direction direction, const QByteArray& data)
{
    if (!file_.isOpen() || data.isEmpty())
        return;
    const char mark = direction == Direction::Sent ? '>' : direction == Direction::Received ? '<' : 'x';
    line(mark, QString::fromLatin1(data.toHex(' ').toUpper()));
}

void ByteTrace::note(const QString& text)
{
    if (file_.isOpen())
        line('#', text);
}

void ByteTrace::line(char mark, const QString& body)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    file_.write((stamp + QLatin1Char(' ') + QLatin1Char(mark) + QLatin1Char(' ') + body + QLatin1Char('\n'))
                    .toUtf8());
}

}  // namespace vorix
