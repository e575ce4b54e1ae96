#include "ProgramTransfers.h"

#include "UnfinishedSlots.h"
#include "link/ControllerCommands.h"

#include <QSaveFile>
#include <algorithm>
#include <chrono>

namespace vorix {

namespace {

// After a reply's closing CR, the line must stay quiet this long (a dozen bytes at the slowest baud
// rate) for the reply to have ended there.
constexpr int kReplyQuietMs = 50;

// The controller takes a download without acknowledging anything: the host gives it 100 ms after the
// header and after each step. The pause counts from the end of the write, whatever the progress shown
// meanwhile costs, so a long download keeps its pacing. What is left of it is the link's settling pause.
class Pacer {
public:
    Pacer(ControllerLink& link, const ProgramTransfers::Progress& progress) : link_(link), progress_(progress)
    {
    }
    void settle(int done, int total)
    {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        if (progress_)
            progress_(done, total);
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        link_.pause(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
    }

private:
    ControllerLink& link_;
    const ProgramTransfers::Progress& progress_;
};

}  // namespace

ProgramTransfers::DownloadResult ProgramTransfers::Download(int slot, const std::vector<ProgramStep>& steps,
                                                            const Progress& progress,
                                                            const FillerProgress& filler)
{
    // From the header on, the slot's previous program is gone, and until the last record is in, the
    // slot holds a part of this one.
    UnfinishedSlots::mark(slot);
    const ControllerCommands::DownloadUnderWay underWay(commands_);
    ControllerLink& link = commands_.link();
    const int total = static_cast<int>(steps.size());
    // The bytes of the message that have not surely left the line.
    qint64 missing = protocol::kDownloadHeaderSize + qint64{protocol::kDownloadStepSize} * total;
    auto send = [&](const QByteArray& bytes) {
        if (!commands_.Check(link.WriteBytes(bytes)))
            return false;
        missing -= bytes.size();
        return true;
    };
    Pacer pacer(link, progress);
    bool whole = send(protocol::downloadHeader(slot, static_cast<int16_t>(total)));
    if (whole)
        pacer.settle(0, total);
    for (int i = 0; whole && i < total; ++i) {
        for (const QByteArray& part : protocol::downloadStep(steps[static_cast<size_t>(i)]))
            if (whole && !send(part))
                whole = false;
        if (whole)
            pacer.settle(i + 1, total);
    }
    if (!whole) {
        settleCutOffDownload(missing, filler);
        return DownloadResult::CutOff;
    }
    if (FinishDownload()) {
        UnfinishedSlots::clear(slot);
        return DownloadResult::Sent;
    }
    // The refresh was not answered: the controller may have missed any of the records on the way, and
    // still be waiting for them.
    settleCutOffDownload(qint64{protocol::kDownloadStepSize} * total, filler);
    return DownloadResult::Unconfirmed;
}

void ProgramTransfers::settleCutOffDownload(qint64 missing, const FillerProgress& filler)
{
    // A controller cannot see the host reopen its port: it may still be waiting for the records that
    // did not come, and would take the next command's bytes for them. It is given as many bytes as it
    // can still be waiting for, each 0, a byte that starts no command, paced as records are. A
    // controller still waiting completes the download with them (what it stores is no longer the
    // list: a record cut inside holds part of a real move, which is why the slot stays unfinished); one
    // that dropped the download, or another controller on another port, takes them for line noise.
    // Its answer to the closing refresh then shows it takes commands again. The filler is bounded, and
    // the user may stop it: a controller still waiting after that does not answer the refresh, and the
    // link's warning follows.
    ControllerLink& link = commands_.link();
    const qint64 needed = (missing + protocol::kDownloadStepSize - 1) / protocol::kDownloadStepSize;
    const int records = static_cast<int>(std::min<qint64>(needed, fillerLimit_));
    bool stopped = false;
    const Progress tell = [&](int done, int total) { stopped = filler && !filler(done, total); };
    Pacer pacer(link, tell);
    for (int i = 0; i < records && !stopped; ++i) {
        const qint64 size = std::min<qint64>(missing, protocol::kDownloadStepSize);
        // A second failure gives up: the user has been told again, and the slot is reported as not stored.
        if (!commands_.Check(link.WriteBytes(QByteArray(size, '\0'))))
            return;
        missing -= size;
        pacer.settle(i + 1, records);
    }
    FinishDownload();
}

bool ProgramTransfers::FinishDownload()
{
    const ControllerCommands::RecoveryMark mark = commands_.recoveryMark();
    commands_.RefreshControllerDisplay();
    commands_.link().purgeAll();
    return !commands_.recoveredSince(mark);
}

std::vector<ProgramStep> ProgramTransfers::readRecords(int count, const Progress& progress)
{
    std::vector<ProgramStep> records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        QByteArray record;
        const IoStatus status = commands_.link().ReadBytes(protocol::kUploadRecordSize, &record);
        if (status == IoStatus::LineGone)
            commands_.Check(status);
        if (status != IoStatus::Ok)
            break;
        records.push_back(*protocol::decodeUploadRecord(record));
        if (progress)
            progress(i + 1, count);
    }
    return records;
}

bool ProgramTransfers::finishReply(qint64* skipped)
{
    ControllerLink& link = commands_.link();
    const IoStatus status = link.ReadUntilCR(skipped);
    if (status == IoStatus::LineGone)
        commands_.Check(status);
    // A CR inside the records (a count garbled too small) ends the read early; the rest of the reply is
    // then still on its way, and would be read as the count of the next one.
    const bool more = status == IoStatus::Ok && !link.drainUntilQuiet(kReplyQuietMs).isEmpty();
    link.purgeAll();
    return status == IoStatus::Ok && !more;
}

ProgramTransfers::UploadResult ProgramTransfers::Upload(int slot, const QString& path,
                                                        const Progress& progress)
{
    ControllerLink& link = commands_.link();
    // The file is written beside its final name and takes that name only once the reply is whole.
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        link.purgeAll();
        return {UploadStatus::CannotOpenFile};
    }
    const std::optional<int> count = RequestCount(slot);
    if (!count)
        return {UploadStatus::NoReply};
    const int announced = *count;
    const std::vector<ProgramStep> records = readRecords(std::max(0, announced), progress);
    const int received = static_cast<int>(records.size());
    if (received < announced) {
        link.purgeAll();
        return {UploadStatus::ShortReply, announced, received};
    }
    // The file is written only from a reply that ends in its CR: records that were garbled on the
    // line, or a count that was, would otherwise make a file that looks whole.
    // An empty slot's reply is its count and the CR: bytes between them are records under a garbled
    // count, and an empty file would replace the user's with nothing.
    qint64 skipped = 0;
    if (!finishReply(&skipped) || (announced <= 0 && skipped > 0))
        return {UploadStatus::GarbledReply, announced, received, skipped};
    const QByteArray text = uploadedProgramText(records);
    if (file.write(text) != text.size() || !file.commit())
        return {UploadStatus::CannotWriteFile, announced, received, skipped};
    return {UploadStatus::Written, announced, received, skipped};
}

std::optional<int> ProgramTransfers::ProbeSlot(int slot, const Progress& progress,
                                               std::vector<ProgramStep>* steps)
{
    const std::optional<int> count = RequestCount(slot);
    if (!count)
        return std::nullopt;
    std::vector<ProgramStep> records = readRecords(std::max(0, *count), progress);
    if (static_cast<int>(records.size()) < *count)
        commands_.link().purgeAll();
    else
        finishReply();
    if (steps)
        *steps = std::move(records);
    return count;
}

std::optional<int> ProgramTransfers::RequestCount(int slot)
{
    // The upload request and the count that opens its reply; on a failure the link's recovery has run.
    ControllerLink& link = commands_.link();
    QByteArray head;
    IoStatus status = link.WriteBytes(protocol::uploadRequest(slot));
    if (status == IoStatus::Ok)
        status = link.ReadBytes(2, &head);
    if (status != IoStatus::Ok) {
        link.purgeAll();
        commands_.Check(status);
        return std::nullopt;
    }
    return protocol::decodeInt16(head);
}

}  // namespace vorix
