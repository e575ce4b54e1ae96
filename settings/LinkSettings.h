// The serial link's settings as the application keeps them for the whole run: port, baud, mode string.
#pragma once

#include <QString>

namespace vorix {

constexpr int kPortRadioCom1 = 1023;  // .. 1026 for COM4
constexpr int kPortRadioCom4 = 1026;
constexpr int kBaudRadio2400 = 1027;  // 2400, 4800, 9600, 19200
constexpr int kBaudRadio19200 = 1030;

struct LinkSettings {
    bool m_bRecoveryOpen = false;  // set while the communications choice runs for start-up or recovery
    int m_nPortRadio = 1023;
    int m_nBaudRadio = 1029;
    QString m_strPort = QStringLiteral("COM1");
    QString m_strBaud = QStringLiteral("9600");
    QString m_strSettings = QStringLiteral("9600,N,8,1");
};

// "COM1".."COM4" for the radio ids 1023..1026; empty for any other id.
QString portNameForRadio(int radioId);
// 1023..1026 for exactly "COM1".."COM4"; 0 for anything else.
int radioForPortName(const QString& port);
// "2400", "4800", "9600", "19200" for 1027..1030; empty otherwise.
QString baudTextForRadio(int radioId);
// 1027..1030 for the four baud texts; 0 otherwise.
int radioForBaudText(const QString& baud);
// The mode string the program builds from a baud text: "9600" gives "9600,N,8,1".
QString modeStringForBaud(const QString& baud);

// The baud rate that the first field of a mode string names. The classic mode syntax also takes the
// two-digit short forms 11, 15, 30, 60, 12, 24, 48, 96 and 19 for 110, 150, 300, 600, 1200, 2400, 4800,
// 9600 and 19200 baud (settings files written by older tools hold "96,N,8,1"); any other number is the
// rate as written. 0 when the field is not a positive number.
int baudOfModeField(const QString& field);

// A line mode string such as "9600,N,8,1" taken apart; parse() refuses what no serial port can take.
struct LineMode {
    int baud = 9600;
    char parity = 'N';  // N, E, O, M or S
    int dataBits = 8;   // 5..8
    int stopBits = 1;   // 1 or 2; "1.5" is read as 15
    static bool parse(const QString& text, LineMode* out);
};

}  // namespace vorix
