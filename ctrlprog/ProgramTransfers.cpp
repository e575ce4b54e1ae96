#include "ProgramTransfers.h"

#include "link/ControllerCommands.h"

#include <QSaveFile>
#include <algorithm>
#include <chrono>

namespace vorix {

namespace {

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

void ProgramTransfers::Download(int slot, const std::vector<ProgramStep>& steps, const Progress& progress)
{
    ControllerLink& link = commands_.link();
    const int total = static_cast<int>(steps.size());
    if (!commands_.Check(link.WriteBytes(protocol::downloadHeader(slot, static_cast<int16_t>(total)))))
        return;
    Pacer pacer(link, progress);
    pacer.settle(0, total);
    for (int i = 0; i < total; ++i) {
        for (const QByteArray& part : protocol::downloadStep(steps[static_cast<size_t>(i)]))
            if (!commands_.Check(link.WriteBytes(part)))
                return;
        pacer.settle(i + 1, total);
    }
    FinishDownload();
}

void ProgramTransfers::FinishDownload()
{
    commands_.RefreshControllerDisplay();
    commands_.link().purgeAll();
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

void ProgramTransfers::finishReply()
{
    ControllerLink& link = commands_.link();
    // The records are all in; a missing CR is not worth a warning, the purge clears what is left.
    const IoStatus status = link.ReadUntilCR();
    if (status == IoStatus::LineGone)
        commands_.Check(status);
    link.purgeAll();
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
    if (*count < 0) {
        link.purgeAll();
        return {UploadStatus::GarbledReply, *count, 0};
    }
    const int announced = *count;
    const std::vector<ProgramStep> records = readRecords(announced, progress);
    const int received = static_cast<int>(records.size());
    if (received < announced) {
        link.purgeAll();
        return {UploadStatus::ShortReply, announced, received};
    }
    // The file is written only from a reply that ends where its count says: records that were garbled
    // on the line, or a count that was, would otherwise make a file that looks whole.
    QByteArray end;
    const IoStatus endStatus = link.ReadBytes(1, &end);
    if (endStatus == IoStatus::LineGone)
        commands_.Check(endStatus);
    link.purgeAll();
    if (endStatus != IoStatus::Ok || !protocol::endsReply(end))
        return {UploadStatus::GarbledReply, announced, received};
    const QByteArray text = uploadedProgramText(records);
    if (file.write(text) != text.size() || !file.commit())
        return {UploadStatus::CannotWriteFile, announced, received};
    return {UploadStatus::Written, announced, received};
}

std::optional<int> ProgramTransfers::ProbeSlot(int slot, const Progress& progress)
{
    const std::optional<int> count = RequestCount(slot);
    if (!count)
        return std::nullopt;
    if (static_cast<int>(readRecords(std::max(0, *count), progress).size()) < *count)
        commands_.link().purgeAll();
    else
        finishReply();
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
