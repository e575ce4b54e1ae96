/*
 * Builds a command list by example: each capture inserts a text line (a Move in whole micrometres,
 * a Low or High speed line, a Pause, or a Status record read from the controller) at the
 * selection, and deleting, clearing, reversing, loading and saving edit it through the Prompter's
 * questions. CaptureHost supplies the position, settings and link, and receives the file a save or
 * load settles on. The saved_ flag tells whether the items are in a file; mayClose and the exit
 * rescue both rely on it.
 */
#include "CaptureList.h"

#include "CaptureHost.h"
#include "HostCommandFile.h"
#include "link/ControllerCommands.h"
#include "link/ProcessExit.h"
#include "link/Protocol.h"
#include "prompt/Prompter.h"

#include <QDir>
#include <QFileInfo>

namespace vorix {

namespace {

bool isSpeedLine(const QString& item)
{
    return item.startsWith(QLatin1String("Low")) || item.startsWith(QLatin1String("High"));
}

QString statusLine(const QByteArray& record)
{
    QStringList values;
    for (int value : protocol::decodeStatusRecord(record))
        values << QString::number(value);
    return QStringLiteral("Status, ") + values.join(QLatin1Char(','));
}

}  // namespace

// Each speed line moves to the start of the lines that followed it before reversing. [Low,5; A; B;
// High,9; C] reverses to [C; High,9; B; A; Low,5]; High,9 moves to 0 (front 2), Low,5 moves to 2,
// giving [High,9; C; Low,5; B; A].
QStringList reversedPath(const QStringList& items)
{
    QStringList reversed(items.crbegin(), items.crend());
    qsizetype front = 0;
    for (qsizetype i = 0; i < reversed.size(); ++i) {
        if (isSpeedLine(reversed[i])) {
            reversed.move(i, front);
            front = i + 1;
        }
    }
    return reversed;
}

// The settings are recorded so that the first capture after the user changes them notices; the
// rescue stays registered until the destructor hands its token back.
CaptureList::CaptureList(CaptureHost& host, Prompter& prompter)
    : host_(host),
      prompter_(prompter),
      velocitySeen_(host.velocity()),
      resolutionSeen_(host.resolution()),
      rescueToken_(addExitRescue([this] { rescue(); }))
{
}

CaptureList::~CaptureList()
{
    removeExitRescue(rescueToken_);
}

void CaptureList::rescue()
{
    // Only unsaved items are written, to the first free name among the stem with .dat, then
    // stem-2.dat, stem-3.dat and on in the current directory; the user is told where, or that it
    // failed.
    if (items_.isEmpty() || saved_)
        return;
    const QDir here = QDir::current();
    QString path = here.absoluteFilePath(QString::fromLatin1(kRescueFileStem) + QStringLiteral(".dat"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = here.absoluteFilePath(
            QStringLiteral("%1-%2.dat").arg(QString::fromLatin1(kRescueFileStem)).arg(n));
    const bool kept = saveHostLineTexts(path, items_);
    prompter_.showMessage(
        owner_, QString::fromLatin1(kept ? kRescuedList : kRescueFailed).arg(QDir::toNativeSeparators(path)),
        QStringLiteral("Vorix"), kept ? PromptIcon::Information : PromptIcon::Warning, PromptButtons::Ok);
}

QString CaptureList::speedLine() const
{
    return (host_.resolution() == kResolutionHigh ? QStringLiteral("High, ") : QStringLiteral("Low, ")) +
           QString::number(host_.velocity());
}

void CaptureList::insertAt(int index, const QString& text)
{
    items_.insert(index, text);
    if (selection_ >= index)
        ++selection_;  // the selected item stays selected, one place down
    showCount();
}

void CaptureList::addItem(const QString& text)
{
    // With selection_ at -1 the item goes at the end, else before the selected item.
    insertAt(selection_ >= 0 ? selection_ : count(), text);
}

void CaptureList::showCount()
{
    countText_ = QString::number(count());
}

bool CaptureList::ask(const char* text, const char* caption)
{
    // Only Yes counts as agreeing; any other answer gives false.
    return prompter_.showMessage(owner_, QString::fromLatin1(text), QString::fromLatin1(caption),
                                 PromptIcon::Warning, PromptButtons::YesNo) == PromptAnswer::Yes;
}

void CaptureList::tell(const char* text)
{
    prompter_.showMessage(owner_, QString::fromLatin1(text), QString::fromLatin1(kWarningCaption),
                          PromptIcon::Warning, PromptButtons::Ok);
}

bool CaptureList::refusedWhileBusy()
{
    // The exchange would cross the completion byte of a move under way; the window offers neither
    // capture then, and a message now would stand between the user and Stop.
    if (host_.moveUnderWay())
        return true;
    if (host_.isBusy()) {
        tell(kPressStopFirst);
        return true;
    }
    return false;
}

void CaptureList::capturePosition()
{
    if (refusedWhileBusy())
        return;
    const UmPosition here = host_.readPositionUm();
    // The seen settings are updated whether or not the speed line is accepted, so each change is
    // asked about once.
    if (host_.velocity() != velocitySeen_ || host_.resolution() != resolutionSeen_) {
        velocitySeen_ = host_.velocity();
        resolutionSeen_ = host_.resolution();
        if (ask(kAskUseNewSettings, kCaptureCaption))
            addItem(speedLine());
    }
    // While set, each capture offers to put a speed line at the top of a list that lacks one;
    // declining stops the offer until deleteItem or clearList empty the list and set the flag
    // again.
    if (checkSpeedLine_) {
        if (items_.isEmpty() || !isSpeedLine(items_.first())) {
            if (ask(kAskLeadingSpeed, kWarningCaption))
                insertAt(0, speedLine());
            else
                checkSpeedLine_ = false;
        } else {
            checkSpeedLine_ = false;
        }
    }
    addItem(QStringLiteral("Move, %1, %2, %3").arg(here.X).arg(here.Y).arg(here.Z));
    lastIsPause_ = false;
    saved_ = false;
}

void CaptureList::captureSpeed()
{
    addItem(speedLine());
    lastIsPause_ = false;
    saved_ = false;
}

void CaptureList::capturePause()
{
    // A Pause straight after a Pause is not added; deleteItem sets the flag again from whatever
    // line is then last.
    if (lastIsPause_)
        return;
    addItem(QStringLiteral("Pause "));
    lastIsPause_ = true;
    saved_ = false;
}

void CaptureList::captureStatus()
{
    if (refusedWhileBusy())
        return;
    ControllerLink& link = host_.commands().link();
    // Bytes left over from earlier exchanges must not be read as the status.
    link.purgeReceive();
    IoStatus status = link.WriteBytes(protocol::statusRequest());
    QByteArray reply;
    if (status == IoStatus::Ok)
        status = link.ReadBytes(protocol::kStatusReplySize, &reply);
    // A status that does not end in CR is garbled: it is not put in the list as if it were true.
    if (status == IoStatus::TimedOut || (status == IoStatus::Ok && !protocol::endsReply(reply))) {
        link.purgeReceive();
        tell(kNoStatusReply);
        return;
    }
    if (!host_.commands().Check(status))
        return;
    const QByteArray record = reply.left(protocol::kStatusRecordSize);
    // A record equal to the last one added is kept only if the user confirms; lastStatus_ changes
    // only when a line is added.
    if (record != lastStatus_ || ask(kAskAnotherStatus, kCaptureCaption)) {
        addItem(statusLine(record));
        lastStatus_ = record;
    }
    lastIsPause_ = false;
    saved_ = false;
}

void CaptureList::deleteItem()
{
    if (items_.isEmpty()) {
        askAppend_ = false;
        return;
    }
    askAppend_ = true;
    // Without a selection the last item goes; the selection is cleared either way.
    items_.removeAt(selection_ >= 0 ? selection_ : count() - 1);
    selection_ = -1;
    if (items_.isEmpty()) {
        countText_.clear();
        // An empty list has nothing to lose, so it counts as saved, and the next capture checks
        // again for a leading speed line.
        saved_ = true;
        checkSpeedLine_ = true;
    } else {
        showCount();
        saved_ = false;
        lastIsPause_ = items_.last().startsWith(QLatin1String("Pause"));
    }
}

void CaptureList::clearList()
{
    if (items_.isEmpty() || !ask(kAskClearList, "Clear List"))
        return;
    items_.clear();
    selection_ = -1;
    askAppend_ = false;
    countText_.clear();
    checkSpeedLine_ = true;
}

void CaptureList::reversePath()
{
    if (!ask(kAskReverse, kWarningCaption))
        return;
    items_ = reversedPath(items_);
    selection_ = -1;
}

void CaptureList::loadFile()
{
    const QString name =
        prompter_.askOpenFileName(owner_, QString::fromLatin1(kCommandListFilter), fileName_);
    if (name.isEmpty())
        return;
    // After a load or a delete, a further load asks first; declining keeps the list as it is.
    // Loaded lines always go at the end, whatever is selected.
    if (askAppend_ && prompter_.showMessage(owner_, QString::fromLatin1(kAskAppend), QStringLiteral("Append"),
                                            PromptIcon::None, PromptButtons::YesNo) != PromptAnswer::Yes) {
        showCount();
        saved_ = false;
        return;
    }
    QStringList lines;
    if (loadHostLineTexts(name, &lines)) {
        host_.assignPathFile(name);
        fileName_ = name;
        items_ += lines;
    } else {
        tell(kCannotLoadFile);
    }
    askAppend_ = true;
    showCount();
    saved_ = false;
}

void CaptureList::saveFile()
{
    // Without a leading speed line the user is asked; Yes returns without saving, and only No goes
    // on to the file prompt.
    if ((items_.isEmpty() || !isSpeedLine(items_.first())) && ask(kAskLeadingSpeed, kWarningCaption))
        return;
    const QString name =
        prompter_.askSaveFileName(owner_, QString::fromLatin1(kCommandListFilter), fileName_);
    // Only a list that reached its file counts as saved: after a cancelled or failed save, closing
    // still asks before the list is dropped.
    if (!saveHostLineTexts(name, items_)) {
        tell(kCannotWriteFile);
        return;
    }
    host_.assignPathFile(name);
    fileName_ = name;
    saved_ = true;
}

bool CaptureList::mayClose()
{
    return items_.isEmpty() || saved_ || ask(kAskQuitUnsaved, kCaptureCaption);
}

}  // namespace vorix
