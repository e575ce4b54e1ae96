#include "SettingsFile.h"

#include "settings/LinkSettings.h"
#include "settings/WholeFile.h"

#include <QDir>
#include <QFile>

#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>

namespace vorix {

namespace {

constexpr qsizetype kWordLimit = 15;  // longest port or line settings word the file can hold

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the fields of the file text. Each read skips white space first; a read that finds nothing it
// can take marks the reader failed, and every later read fails too.
class FieldReader {
public:
    explicit FieldReader(const QByteArray& text) : text_(text) {}

    bool failed() const { return failed_; }

    std::optional<QByteArray> word()
    {
        if (!start())
            return std::nullopt;
        const qsizetype begin = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_]))
            ++pos_;
        return text_.mid(begin, pos_ - begin);
    }

    // A well-formed integer, or nothing when the field holds none (the reader then fails). The value
    // is exact up to the 64-bit range and held at its ends beyond it, so a range check still sees it.
    std::optional<int64_t> integer()
    {
        if (!start())
            return std::nullopt;
        qsizetype at = pos_;
        const bool negative = at < text_.size() && text_[at] == '-';
        if (at < text_.size() && (text_[at] == '-' || text_[at] == '+'))
            ++at;
        if (at >= text_.size() || !isDigit(text_[at]))
            return fail();
        int64_t magnitude = 0;
        constexpr int64_t kCap = int64_t{1} << 40;  // far beyond any field's range
        for (; at < text_.size() && isDigit(text_[at]); ++at)
            magnitude = std::min(magnitude * 10 + (text_[at] - '0'), kCap);
        pos_ = at;
        return negative ? -magnitude : magnitude;
    }

    // A decimal number with optional fraction and exponent: "250", "-2.5", ".5", "2.5e2".
    std::optional<double> real()
    {
        if (!start())
            return std::nullopt;
        qsizetype at = pos_;
        if (at < text_.size() && (text_[at] == '-' || text_[at] == '+'))
            ++at;
        int digits = 0;
        for (; at < text_.size() && isDigit(text_[at]); ++at)
            ++digits;
        if (at < text_.size() && text_[at] == '.') {
            ++at;
            for (; at < text_.size() && isDigit(text_[at]); ++at)
                ++digits;
        }
        if (digits == 0)
            return fail();
        // An exponent counts only when digits follow it; otherwise the number ends before the 'e'.
        if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
            qsizetype exponent = at + 1;
            if (exponent < text_.size() && (text_[exponent] == '-' || text_[exponent] == '+'))
                ++exponent;
            if (exponent < text_.size() && isDigit(text_[exponent])) {
                while (exponent < text_.size() && isDigit(text_[exponent]))
                    ++exponent;
                at = exponent;
            }
        }
        bool ok = false;
        const double value = text_.mid(pos_, at - pos_).toDouble(&ok);
        pos_ = at;
        // toDouble refuses only values out of the double range: a number all the same, just too large.
        return ok ? value : std::numeric_limits<double>::infinity();
    }

private:
    bool start()
    {
        if (failed_)
            return false;
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            failed_ = true;
        return !failed_;
    }

    std::nullopt_t fail()
    {
        failed_ = true;
        return std::nullopt;
    }

    const QByteArray& text_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

template <typename T>
bool fits(int64_t value)
{
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// The velocity bits of the velocity word; bit 15 is the resolution.
constexpr int64_t kVelocityFieldMax = kHighResolutionBit - 1;

// A step size whose whole part is an int32_t: -2147483648 <= value < 2147483648, as a float.
bool stepFitsTheBox(float value)
{
    constexpr float kLimit = 2147483648.0f;  // 2^31, exact as a float
    return value >= -kLimit && value < kLimit;
}

bool isPortName(const QByteArray& word)
{
    return radioForPortName(QString::fromLatin1(word)) != 0;
}

}  // namespace

QString settingsFilePath()
{
    // A working directory that has been removed has no path; the file then cannot be found or
    // written, rather than landing in the root directory.
    const QString directory = QDir::currentPath();
    if (directory.isEmpty())
        return {};
    return directory + QLatin1Char('/') + QLatin1String(kSettingsFileName);
}

SettingsLoadResult parseSettings(const QByteArray& text)
{
    SettingsLoadResult result;
    result.status = SettingsLoad::InvalidPort;
    FieldReader reader(text);
    const auto port = reader.word();
    if (!port || !isPortName(*port))
        return result;
    result.status = SettingsLoad::Loaded;
    StageSettings& values = result.values;
    values.port = QString::fromLatin1(*port);

    // Each field keeps its default unless it is read and fits.
    auto readInt32 = [&reader](int32_t& field) {
        if (const auto value = reader.integer(); value && fits<int32_t>(*value))
            field = static_cast<int32_t>(*value);
    };
    for (UmPosition& preset : values.presets) {
        readInt32(preset.X);
        readInt32(preset.Y);
        readInt32(preset.Z);
    }
    // Bit 15 of the velocity word is the resolution, which the file keeps in a field of its own: a
    // stored velocity that would set it would switch the controller to high resolution unasked.
    if (const auto velocity = reader.integer(); velocity && *velocity >= 0 && *velocity <= kVelocityFieldMax)
        values.velocity = static_cast<uint16_t>(*velocity);
    int32_t resolution = values.resolution;
    readInt32(resolution);
    values.resolution = resolution;
    // The step size box shows the step as a whole number, so it must fit the integer range.
    if (const auto step = reader.real();
        step && std::isfinite(*step) && stepFitsTheBox(static_cast<float>(*step)))
        values.stepSize = static_cast<float>(*step);
    if (const auto line = reader.word(); line && line->size() <= kWordLimit)
        values.lineSettings = QString::fromLatin1(*line);
    return result;
}

SettingsLoadResult loadSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {SettingsLoad::Missing, StageSettings{}};
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {SettingsLoad::Missing, StageSettings{}};
    return parseSettings(text);
}

QString formatSettings(const StageSettings& settings)
{
    QStringList fields;
    fields << settings.port;
    for (const UmPosition& preset : settings.presets)
        fields << QString::number(preset.X) << QString::number(preset.Y) << QString::number(preset.Z);
    fields << QString::number(settings.velocity) << QString::number(settings.resolution)
           << QString::number(static_cast<double>(settings.stepSize), 'g', 6) << settings.lineSettings;
    return fields.join(QLatin1Char(' '));
}

bool saveSettingsFile(const QString& path, const StageSettings& settings)
{
    return writeWholeFile(path, formatSettings(settings).toLatin1());
}

QString baudFromLineSettings(const QString& lineSettings)
{
    const QString baud = QString::number(baudOfModeField(lineSettings.section(QLatin1Char(','), 0, 0)));
    return radioForBaudText(baud) ? baud : QString();
}

}  // namespace vorix
