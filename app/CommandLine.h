// What a start of the program is asked to do: the options of the command line, checked, and the file
// to open as the document. Plain values, so that a start can be checked without a window.
#pragma once

#include <QString>
#include <QStringList>

namespace vorix {

struct StartOptions {
    enum class Outcome { Run, ShowHelp, ShowVersion, Refused };
    Outcome outcome = Outcome::Run;
    QString message;  // the help or version text, or why the command line was refused

    bool simulate = false;
    double speedFactor = 1;
    QStringList portMappings;  // "COMn=DEVICE", in the order given
    QString traceFile;
    // Scripts may drive the window through its control socket (--no-scripts turns it off).
    bool scripts = true;
    QString documentFile;  // a file to open as the document; empty for a new one
    // The Qt toolkit's own options as given (-platform offscreen, -reverse, --style=fusion...): they
    // are left for the application object, which takes them out of the arguments itself.
    QStringList toolkitArguments;

    // The embedded and automated start switches that a component launcher passes elsewhere. There is
    // no component registry here and no container will ever ask for a document, so they are accepted
    // and the program starts as usual, with its window shown.
    bool embeddingSwitch = false;
    bool automationSwitch = false;
};

// Reads the arguments, the program's own name first. Help and version need no display, so they are
// answered here, before any window system is touched.
StartOptions parseStartOptions(const QStringList& arguments);

}  // namespace vorix
