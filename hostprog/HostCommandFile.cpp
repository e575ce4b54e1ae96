#include "HostCommandFile.h"

#include <QSaveFile>
#include <algorithm>
#include <climits>

namespace vorix {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t leadingDecimal(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

// Micrometres to microsteps for a file's target: a value whose microsteps leave the 32-bit range
// stops at its end instead of wrapping round to the opposite side of the travel.
int32_t fileUmToMicrosteps(int32_t um)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{um} * kMicrostepsPerUm, INT32_MIN, INT32_MAX));
}

bool keywordStarts(QByteArrayView keyword, const char* word, qsizetype length)
{
    return keyword.size() >= length && keyword.first(length) == QByteArrayView(word, length);
}

}  // namespace

int32_t hostLineField(QByteArrayView line, int n)
{
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype comma = line.indexOf(',', start);
        if (comma < 0)
            return 0;
        start = comma + 1;
    }
    qsizetype end = line.indexOf(',', start);
    if (end < 0)
        end = line.size();
    return leadingDecimal(line.sliced(start, end - start));
}

HostLine classifyHostLine(QByteArrayView line)
{
    const qsizetype comma = line.indexOf(',');
    const QByteArrayView keyword = comma < 0 ? line : line.first(comma);
    HostLine result;
    if (keywordStarts(keyword, "Move", 4)) {
        result.kind = HostLineKind::Move;
        result.microsteps = {fileUmToMicrosteps(hostLineField(line, 1)),
                             fileUmToMicrosteps(hostLineField(line, 2)),
                             fileUmToMicrosteps(hostLineField(line, 3))};
    } else if (keywordStarts(keyword, "High", 4)) {
        result.kind = HostLineKind::High;
        result.velocityWord = static_cast<uint16_t>(static_cast<uint32_t>(hostLineField(line, 1)) + 0x8000u);
    } else if (keywordStarts(keyword, "Low", 3)) {
        result.kind = HostLineKind::Low;
        result.velocityWord = static_cast<uint16_t>(static_cast<uint32_t>(hostLineField(line, 1)));
    } else if (keywordStarts(keyword, "Pause", 5)) {
        result.kind = HostLineKind::Pause;
    }
    return result;
}

namespace {

bool readWhole(const QString& path, QByteArray* data)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxCommandListBytes)
        return false;
    *data = file.read(kMaxCommandListBytes + 1);
    return data->size() <= kMaxCommandListBytes && file.error() == QFileDevice::NoError;
}

}  // namespace

bool HostCommandReader::open(const QString& path)
{
    QByteArray data;
    const bool read = readWhole(path, &data);
    setText(read ? std::move(data) : QByteArray());
    return read;
}

void HostCommandReader::setText(QByteArray text)
{
    data_ = std::move(text);
    pos_ = 0;
}

QByteArray HostCommandReader::nextLineText()
{
    if (atEnd())
        return {};
    const qsizetype lf = data_.indexOf('\n', pos_);
    const qsizetype end = lf < 0 ? data_.size() : lf + 1;
    QByteArray line = data_.sliced(pos_, end - pos_);
    pos_ = end;
    return line;
}

qsizetype countHostLines(const QString& path)
{
    QByteArray data;
    if (!readWhole(path, &data))
        return -1;
    return data.count('\n');
}

bool loadHostLineTexts(const QString& path, QStringList* lines)
{
    QByteArray data;
    if (!readWhole(path, &data))
        return false;
    *lines = hostLineTexts(data);
    return true;
}

QStringList hostLineTexts(QByteArrayView text)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lf = text.indexOf('\n', pos);
        if (lf < 0) {
            lines.append(QString::fromLatin1(text.sliced(pos)));
            break;
        }
        // The line with its LF loses two bytes; a lone LF has only one to lose.
        const qsizetype keep = std::max<qsizetype>(0, lf + 1 - pos - 2);
        lines.append(QString::fromLatin1(text.sliced(pos, keep)));
        pos = lf + 1;
    }
    return lines;
}

bool saveHostLineTexts(const QString& path, const QStringList& lines)
{
    QByteArray data;
    for (const QString& line : lines)
        data += line.toLatin1() + "\r\n";
    QSaveFile file(path);
    // Written in place when the directory does not let a new file be made beside it.
    file.setDirectWriteFallback(true);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

}  // namespace vorix
