/*
 * Moves command lists into the controller's program slots and back out, and turns each result into
 * a ProgramFileOutcome: an exit status, a message and the JSON fields. downloadProgramFile checks
 * the safe travel and reads the file into steps before anything is sent, so a refused or
 * unreadable list costs no exchange with the controller. uploadProgramFile receives the slot into
 * a temporary file, then copies the text into the target through QSaveFile. The target is
 * therefore replaced only when the whole program has arrived and the controller reported a
 * program.
 */
#include "ProgramFiles.h"

#include "ExitStatus.h"
#include "RequestTexts.h"
#include "ctrlprog/ProgramSteps.h"
#include "ctrlprog/TransferTexts.h"
#include "hostprog/HostCommandFile.h"
#include "link/ControllerCommands.h"
#include "link/Protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace vorix::cli {

ProgramFileOutcome downloadProgramFile(ControllerCommands& commands, uint16_t storedVelocityWord, int slot,
                                       const QString& path, const QString& shown,
                                       const ProgramTransfers::Progress& progress,
                                       const ProgramTransfers::FillerProgress& filler)
{
    // The safe travel is judged on the file itself, before any step is read. A refusal returns
    // kExitSafeTravel, with the guard's text after the shown name.
    if (const std::optional<QString> outside = safeTravelRefusalOfList(path, commands.safeTravel()))
        return {kExitSafeTravel, QStringLiteral("%1: %2").arg(shown, *outside), {}};
    std::vector<ProgramStep> steps;
    // The steps are appended to the empty vector. Each StepFileRead result other than Read ends
    // the request with kExitFile.
    switch (appendProgramStepsFromFile(path, storedVelocityWord, &steps)) {
        case StepFileRead::Read:
            break;
        case StepFileRead::CannotOpen:
            return {kExitFile, QStringLiteral("cannot read %1").arg(shown), {}};
        case StepFileRead::TooManySteps:
            return {kExitFile,
                    QStringLiteral("%1: %2").arg(shown, terminalText(QLatin1String(kListTooLong))),
                    {}};
    }
    // A file that reads without error but gives no steps is refused here, so an empty program is
    // never sent into a slot.
    if (steps.empty())
        return {kExitFile,
                QStringLiteral("%1 holds no Move or Pause line: there is nothing to download").arg(shown),
                {}};
    using Sent = ProgramTransfers::DownloadResult;
    const Sent sent = ProgramTransfers(commands).Download(slot, steps, progress, filler);
    // Any result other than Sent gives kExitSilent. A cut-off transfer and an unconfirmed end each
    // have their own text, and both name the slot.
    if (sent != Sent::Sent) {
        // Never reported as done: the slot may hold part of the program, or the controller may not
        // have taken its end.
        return {
            kExitSilent,
            terminalText(
                QString::fromLatin1(sent == Sent::CutOff ? kDownloadCutOff : kDownloadUnconfirmed).arg(slot)),
            {}};
    }
    // On success the fields report the slot and how many steps were sent.
    return {kExitOk,
            {},
            {{QStringLiteral("slot"), slot}, {QStringLiteral("steps"), static_cast<int>(steps.size())}}};
}

ProgramFileOutcome uploadProgramFile(ControllerCommands& commands, int slot, const QString& file,
                                     const ProgramTransfers::Progress& progress)
{
    // The file is replaced only by a whole program: it is opened beside its name first (so one that
    // cannot be written costs no exchange) and takes the program's text at the end.
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return {kExitFile, QStringLiteral("cannot write %1: %2").arg(file, target.errorString()), {}};
    // The QTemporaryFile is opened only so that it has a path to hand to Upload. Being a
    // QTemporaryFile, it is removed when it goes out of scope.
    QTemporaryFile received;
    if (!received.open())
        return {
            kExitFile, QStringLiteral("cannot make a temporary file: %1").arg(received.errorString()), {}};
    const QString receivedPath = received.fileName();
    const ProgramTransfers::UploadResult result =
        ProgramTransfers(commands).Upload(slot, receivedPath, progress);
    QString note;
    using Status = ProgramTransfers::UploadStatus;
    switch (result.status) {
        case Status::Written:
            // Skipped records do not fail the upload: the exit stays 0, and the note tells the
            // caller how many records were skipped.
            if (result.skipped > 0)
                note = QString::fromLatin1(kUploadSkipped).arg(result.skipped);
            break;
        case Status::CannotOpenFile:
        case Status::CannotWriteFile:
            return {kExitFile, QStringLiteral("cannot write the program to a temporary file"), {}};
        case Status::ShortReply:
            return {kExitSilent,
                    QString::fromLatin1(kShortUpload).arg(result.received).arg(result.announced),
                    {}};
        case Status::GarbledReply:
            return {kExitSilent, terminalText(QLatin1String(kGarbledUpload)), {}};
        case Status::NoReply:
            return {kExitSilent, QStringLiteral("the controller did not answer"), {}};
    }
    // A slot announced with no steps counts as empty. cancelWriting drops the half-made save file,
    // so an existing file keeps its contents, and the message says whether such a file was there.
    if (result.announced <= 0) {
        target.cancelWriting();
        return {kExitEmptySlot,
                QStringLiteral("program slot %1 holds no program; %2 was %3")
                    .arg(slot)
                    .arg(file, QFileInfo::exists(file) ? QStringLiteral("left as it was")
                                                       : QStringLiteral("not written")),
                {}};
    }
    QFile text(receivedPath);
    const QByteArray program = text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
    // commit replaces the target only after every byte has been written. If the write is short,
    // commit is skipped and the old file stays as it was.
    if (target.write(program) != program.size() || !target.commit())
        return {kExitFile, QStringLiteral("cannot write %1: %2").arg(file, target.errorString()), {}};
    return {kExitOk,
            note,
            {{QStringLiteral("slot"), slot},
             {QStringLiteral("steps"), result.announced},
             {QStringLiteral("file"), file}}};
}

}  // namespace vorix::cli
