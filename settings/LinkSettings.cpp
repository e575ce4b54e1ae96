/*
 * Maps the settings dialog's port and baud radio ids to their texts and back, builds the default
 * mode string from a baud text, and takes a mode string apart into a LineMode. The ids in each
 * group are consecutive, so every lookup indexes its table by the id's offset from the group's
 * first id.
 */
#include "LinkSettings.h"

#include <QStringList>

namespace vorix {

namespace {
const char* const kPortNames[] = {"COM1", "COM2", "COM3", "COM4"};
const char* const kBaudTexts[] = {"2400", "4800", "9600", "19200"};
}  // namespace

QString portNameForRadio(int radioId)
{
    // Ids outside the port range give an empty name rather than reading past the table.
    if (radioId < kPortRadioCom1 || radioId > kPortRadioCom4)
        return {};
    return QString::fromLatin1(kPortNames[radioId - kPortRadioCom1]);
}

int radioForPortName(const QString& port)
{
    for (int i = 0; i < 4; ++i)
        if (port == QLatin1String(kPortNames[i]))
            return kPortRadioCom1 + i;
    // The comparison is exact, so "com1" or " COM1" give 0, which is never one of the radio ids.
    return 0;
}

QString baudTextForRadio(int radioId)
{
    if (radioId < kBaudRadio2400 || radioId > kBaudRadio19200)
        return {};
    return QString::fromLatin1(kBaudTexts[radioId - kBaudRadio2400]);
}

int radioForBaudText(const QString& baud)
{
    for (int i = 0; i < 4; ++i)
        if (baud == QLatin1String(kBaudTexts[i]))
            return kBaudRadio2400 + i;
    return 0;
}

QString modeStringForBaud(const QString& baud)
{
    return baud + QStringLiteral(",N,8,1");
}

int baudOfModeField(const QString& field)
{
    // The short forms of the classic mode syntax: the first two digits of the rate.
    const struct {
        int shortForm;
        int baud;
    } shortForms[] = {{11, 110},  {15, 150},  {30, 300},  {60, 600},  {12, 1200},
                      {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    // A zero, negative or non-numeric field gives 0, which parse() takes as a refusal.
    if (!ok || value <= 0)
        return 0;
    for (const auto& form : shortForms)
        if (value == form.shortForm)
            return form.baud;
    // Numbers that are not short forms pass through unchanged: "9600" gives 9600, while "96"
    // matches the table and also gives 9600.
    return value;
}

bool LineMode::parse(const QString& text, LineMode* out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // An empty text still splits into one empty part, which baudOfModeField then refuses. Fields
    // left off the end keep LineMode's defaults: "4800,E" gives 4800 baud, parity E, 8 data bits
    // and 1 stop bit.
    if (parts.size() < 1 || parts.size() > 4)
        return false;
    // The mode is built in a local and copied to out only when every field passes, so a refused
    // text leaves *out as the caller had it.
    LineMode mode;
    bool ok = false;
    mode.baud = baudOfModeField(parts[0]);
    if (mode.baud <= 0)
        return false;
    if (parts.size() > 1) {
        const QString parity = parts[1].trimmed().toUpper();
        if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
            return false;
        mode.parity = parity[0].toLatin1();
    }
    if (parts.size() > 2) {
        mode.dataBits = parts[2].trimmed().toInt(&ok);
        if (!ok || mode.dataBits < 5 || mode.dataBits > 8)
            return false;
    }
    if (parts.size() > 3) {
        const QString stop = parts[3].trimmed();
        // 1.5 stop bits is stored as 15 so the field can stay an integer.
        if (stop == QLatin1String("1"))
            mode.stopBits = 1;
        else if (stop == QLatin1String("1.5"))
            mode.stopBits = 15;
        else if (stop == QLatin1String("2"))
            mode.stopBits = 2;
        else
            return false;
    }
    *out = mode;
    return true;
}

}  // namespace vorix
