// Build step: writes the application icon for the desktop, as vorix.svg and vorix-N.png for each
// installed size N, into the folder given, from the same drawing the program shows.
#include "res/Resources.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorix-make-icons OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vorix-make-icons: cannot make %s\n", argv[1]);
        return 1;
    }
    QFile svg(output.filePath(QStringLiteral("vorix.svg")));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(vorix::res::applicationIconSvg()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "vorix-make-icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int size : vorix::res::applicationIconSizes()) {
        const QString name = output.filePath(QStringLiteral("vorix-%1.png").arg(size));
        if (!vorix::res::applicationIconImage(size).save(name, "PNG")) {
            std::fprintf(stderr, "vorix-make-icons: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
