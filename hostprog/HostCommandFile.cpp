/*
 * Reads and parses command-list files. classifyHostLine picks the keyword from the text before the
 * first comma and reads each numbered field with a clamped decimal parser, so Move targets become
 * microsteps and speed lines become velocity words. HostCommandReader serves a file, or a buffer
 * given to setText, through one QIODevice, handing out one line at a time with each line's kept
 * bytes capped. The list helpers turn lines into display items by cutting their line ends, and
 * write items back with CR LF after each.
 */
#include "HostCommandFile.h"

#include "settings/WholeFile.h"

#include <QBuffer>

#include <algorithm>
#include <climits>

namespace vorix {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A lone sign is accepted and reads as 0. Example: " -12abc" skips the blank, takes the sign and
// stops at 'a', giving -12.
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
    // The product is formed in 64 bits, so an INT32_MAX target gives INT32_MAX microsteps rather
    // than a wrapped negative value.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{um} * kMicrostepsPerUm, INT32_MIN, INT32_MAX));
}

bool keywordStarts(QByteArrayView keyword, const char* word, qsizetype length)
{
    // Only the start is compared: "Movement" counts as Move, "Mov" and "move" do not.
    return keyword.size() >= length && keyword.first(length) == QByteArrayView(word, length);
}

}  // namespace

// Example: for "Move, 10, -20, 5" and n = 2, two commas are skipped and " -20" is parsed, giving
// -20. With fewer than n commas the field is 0.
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
        // The sum is cut to 16 bits, so "High, 100" gives 0x8064 and "Low, 100" gives 0x0064.
        result.velocityWord = static_cast<uint16_t>(static_cast<uint32_t>(hostLineField(line, 1)) + 0x8000u);
    } else if (keywordStarts(keyword, "Low", 3)) {
        result.kind = HostLineKind::Low;
        result.velocityWord = static_cast<uint16_t>(static_cast<uint32_t>(hostLineField(line, 1)));
    } else if (keywordStarts(keyword, "Pause", 5)) {
        result.kind = HostLineKind::Pause;
    }
    return result;
}

HostCommandReader::HostCommandReader() = default;
HostCommandReader::~HostCommandReader() = default;

bool HostCommandReader::open(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    // After a failed open the reader holds an empty buffer, so atEnd() and isEmpty() are both
    // true.
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        setText({});
        return false;
    }
    // Kept now because later reads move the device, and atEnd() would no longer tell an empty file
    // apart.
    empty_ = file->atEnd();
    device_ = std::move(file);
    return true;
}

void HostCommandReader::setText(QByteArray text)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(std::move(text));
    buffer->open(QIODevice::ReadOnly);
    empty_ = buffer->atEnd();
    device_ = std::move(buffer);
}

bool HostCommandReader::atEnd() const
{
    // A reader that was never opened counts as at its end.
    return !device_ || device_->atEnd();
}

QByteArray HostCommandReader::nextLineText()
{
    QByteArray line;
    if (atEnd())
        return line;
    char chunk[4096];
    for (;;) {
        // readLine stops at the chunk size, so a long line takes several passes. Bytes past
        // kMaxKeptLineBytes are read but dropped.
        const qint64 got = device_->readLine(chunk, sizeof chunk);
        if (got <= 0)
            break;  // the end, or a read error: the line ends here
        const bool ended = chunk[got - 1] == '\n';
        const qsizetype room = kMaxKeptLineBytes - line.size();
        if (room > 0)
            line.append(chunk, std::min<qsizetype>(got, room));
        if (ended) {
            if (!line.endsWith('\n'))
                line.append('\n');  // cut short: the kept part ends as the line did
            break;
        }
        // A last line without LF ends here instead of waiting for more.
        if (device_->atEnd())
            break;
    }
    return line;
}

qsizetype countHostLines(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return -1;
    qsizetype lines = 0;
    char chunk[64 * 1024];
    for (qint64 got; (got = file.read(chunk, sizeof chunk)) > 0;)
        lines += QByteArrayView(chunk, got).count('\n');
    return lines;
}

namespace {

// A line as a list shows it: read up to its LF, it loses its last two bytes (its CR LF); a lone LF
// has only one to lose. A last line without LF is kept whole.
QString lineItemText(QByteArrayView line)
{
    if (!line.endsWith('\n'))
        return QString::fromLatin1(line);
    // Example: "Pause \r\n" gives "Pause ". "\n" gives an empty item, since the length cannot go
    // below 0.
    return QString::fromLatin1(line.first(std::max<qsizetype>(0, line.size() - 2)));
}

}  // namespace

bool loadHostLineTexts(const QString& path, QStringList* lines)
{
    HostCommandReader reader;
    if (!reader.open(path))
        return false;
    QStringList read;
    while (!reader.atEnd())
        read.append(lineItemText(reader.nextLineText()));
    *lines = std::move(read);
    return true;
}

QStringList hostLineTexts(QByteArrayView text)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lf = text.indexOf('\n', pos);
        // Each slice keeps its LF, so lineItemText cuts it exactly as it does for a file.
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(lineItemText(text.sliced(pos, end - pos)));
        pos = end;
    }
    return lines;
}

bool saveHostLineTexts(const QString& path, const QStringList& lines)
{
    QByteArray data;
    for (const QString& line : lines)
        data += line.toLatin1() + "\r\n";
    return writeWholeFile(path, data);
}

}  // namespace vorix
