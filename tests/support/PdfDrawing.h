// What a PDF file that the program printed draws: its compressed streams inflated, one after the
// other. The page's own stream reads as PDF drawing operators ("x y w h re" a rectangle, "x y m" and
// "x y l" a line, "r g b scn" a fill colour), so a test can find what it knows was drawn.
#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QLine>
#include <QString>
#include <QtEndian>

namespace vorix::test {

inline QByteArray pdfDrawing(const QString& path)
{
    const QByteArray pdf = readFile(path);
    QByteArray drawn;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype begin = at + 6;
        if (begin < pdf.size() && pdf[begin] == '\r')
            ++begin;
        if (begin < pdf.size() && pdf[begin] == '\n')
            ++begin;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        const QByteArray body = pdf.mid(begin, end - begin);
        // A zlib stream; qUncompress takes the size it may grow to first.
        if (!body.isEmpty() && static_cast<unsigned char>(body[0]) == 0x78) {
            QByteArray sized(4, '\0');
            qToBigEndian<quint32>(quint32(body.size() * 64), sized.data());
            drawn += qUncompress(sized + body) + '\n';
        }
        at = end + 9;
    }
    return drawn;
}

// The operators a straight line from (x1, y1) to (x2, y2) is drawn with on the page.
inline QByteArray pdfLine(const QLine& line)
{
    return QString("%1 %2 m\n%3 %4 l").arg(line.x1()).arg(line.y1()).arg(line.x2()).arg(line.y2()).toLatin1();
}

}  // namespace vorix::test
