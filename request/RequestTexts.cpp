#include "RequestTexts.h"

#include "ctrlprog/StoredProgramRun.h"
#include "ctrlprog/TransferTexts.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostCommandFile.h"
#include "hostprog/HostProgramRunner.h"

namespace vorix::cli {

namespace {

// Texts of message boxes break lines with CR; the console shows them as one line.
QString oneLine(const QString& text)
{
    return text.simplified();
}

}  // namespace

QString terminalText(const QString& text)
{
    struct Rewording {
        const char* window;
        const char* terminal;  // empty: vorix-run reports it itself, with the file or slot it concerns
    };
    static const Rewording kRewordings[] = {
        {kEmptyProgram, ""},
        {kCannotLoadFile, ""},
        {kNoStatusReply, ""},
        {kLoopNeedsStops,
         "the list has no Move or Pause line, so it gives no chance to halt a loop: it ran once"},
        {kListTooLong, "the list is longer than 32767 steps, the most a program can hold"},
        {kGarbledUpload, "the controller's reply did not end where its step count said; no file was written"},
    };
    for (const Rewording& rewording : kRewordings)
        if (text == QLatin1String(rewording.window))
            return QString::fromLatin1(rewording.terminal);
    return oneLine(text);
}

QString noBookPositionText(const QString& name)
{
    return QStringLiteral(
               "there is no position \"%1\" in the book of positions (VorixPositions.json); vorix-run "
               "positions lists it")
        .arg(name);
}

}  // namespace vorix::cli
