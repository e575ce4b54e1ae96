// Downloads, uploads and slot probes on the wire, against the simulated controller: the exact bytes,
// the pacing of a download, what a short or missing reply leaves behind, and a list that goes to the
// controller and comes back unchanged.
#include "FakeLinkClock.h"
#include "FiveLineExample.h"
#include "LinkOnSimulator.h"
#include "TestFiles.h"
#include "ctrlprog/ProgramTransfers.h"
#include "ctrlprog/UnfinishedSlots.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

namespace vorix {
namespace {

using sim::Fault;
using sim::FaultMode;
using sim::StoredStep;
using test::hexBytes;
using Status = ProgramTransfers::UploadStatus;

constexpr int32_t kHigh = 0x8000;

// The five-line example's steps, as sent, as stored and as an upload writes them.
const std::vector<ProgramStep>& kExampleSteps = test::kFiveLineSteps;
const std::vector<StoredStep>& kExampleStored = test::kFiveLineStored;
const QByteArray& kExampleLines = test::kFiveLinesUploaded;

class Transfers : public ::testing::Test, protected test::LinkOnSimulator {
protected:
    // The slots a download left unfinished are remembered in the working directory: the test's own.
    void SetUp() override
    {
        ASSERT_TRUE(open());
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previousDir); }

    static QByteArray fileText(const QString& path) { return test::readFile(path); }
    void useFakeClock() { link.setClock(std::make_unique<test::FakeLinkClock>()); }

    QTemporaryDir dir;
    QString previousDir;
    ProgramTransfers transfers{commands};
};

TEST_F(Transfers, downloadSendsHeaderStepsThenTheClosingRefresh)
{
    transfers.Download(4, kExampleSteps);
    EXPECT_EQ(received(), hexBytes("64 04 00 03 00 0D"
                                   "F4 01  FA 00 00 00  0C FE FF FF  EE 02 00 00"
                                   "00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                                   "C8 80  00 00 00 00  00 00 00 00  19 00 00 00"
                                   "6E 0D"));
    EXPECT_EQ(device.program(4), kExampleStored);
    EXPECT_TRUE(prompter.shown().isEmpty());
}

// Passes writes on, and notes when each one was handed to the port.
class TimedWrites final : public SerialLineOps {
public:
    explicit TimedWrites(std::vector<std::pair<std::chrono::steady_clock::time_point, QByteArray>>* log)
        : log_(log)
    {
    }
    qint64 write(QSerialPort& port, const QByteArray& bytes) override
    {
        log_->emplace_back(std::chrono::steady_clock::now(), bytes);
        return SerialLineOps::write(port, bytes);
    }

private:
    std::vector<std::pair<std::chrono::steady_clock::time_point, QByteArray>>* log_;
};

TEST_F(Transfers, downloadWaits100msAfterTheHeaderAndEachStep)
{
    std::vector<std::pair<std::chrono::steady_clock::time_point, QByteArray>> writes;
    link.setLineOps(std::make_unique<TimedWrites>(&writes));
    std::vector<int> reports;
    transfers.Download(2, kExampleSteps, [&](int done, int total) {
        EXPECT_EQ(total, 3);
        reports.push_back(done);
    });
    EXPECT_EQ(reports, (std::vector<int>{0, 1, 2, 3}));
    // The header, four writes for each step, then the refresh. Before the first write of each step,
    // and before the refresh, the previous write has had its full pause: each gap on its own, so a
    // pause that is missing cannot hide behind a longer one elsewhere.
    ASSERT_EQ(writes.size(), size_t(1 + 3 * 4 + 1));
    EXPECT_EQ(writes.back().second, hexBytes("6E 0D"));
    for (size_t next : {size_t(1), size_t(5), size_t(9), size_t(13)})
        EXPECT_GE(writes[next].first - writes[next - 1].first, std::chrono::milliseconds(100))
            << "before write " << next;
    // Each step is its four writes, 14 bytes in all.
    for (size_t step : {size_t(1), size_t(5), size_t(9)})
        EXPECT_EQ(writes[step].second.size() + writes[step + 1].second.size() +
                      writes[step + 2].second.size() + writes[step + 3].second.size(),
                  protocol::kDownloadStepSize);
}

// The line fails after the header and the first step. Whether the controller keeps waiting for the
// records that did not come or drops the download, after the recovery it takes commands again: the
// position request is answered and a move lands. The slot never holds the program as sent.
TEST_F(Transfers, downloadCutOffByTheLineIsReportedAndLeavesTheControllerTakingCommands)
{
    const struct {
        const char* what;
        bool keeps;
        size_t cutAfter;                 // bytes of the message that reach the controller
        std::vector<StoredStep> stored;  // by a controller that keeps waiting
    } cases[] = {
        // The records that came, then pause steps for those filled in.
        {"the controller keeps waiting for the records",
         true,
         6 + 14,
         {kExampleStored[0], {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"the controller drops the download", false, 6 + 14, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setBehaviour({false, c.keeps, 0, {}});
        device.setProgram(4, {{1000, 25, 0, 0}});
        prompter.clear();
        prompter.answer(PromptAnswer::Yes);
        commands.setCommChoice([this] {
            ASSERT_TRUE(device.start());
            link.ports().map("COM1", test::devicePath(device));
        });
        device.clearReceived();
        const size_t cutAfter = c.cutAfter;
        std::jthread unplug([this, cutAfter](std::stop_token stop) {
            while (!stop.stop_requested() &&
                   !device.waitForReceived(cutAfter, std::chrono::milliseconds(1))) {
            }
            if (!stop.stop_requested())
                device.closeLine();
        });
        EXPECT_EQ(transfers.Download(4, kExampleSteps), ProgramTransfers::DownloadResult::CutOff);
        unplug = {};
        EXPECT_EQ(prompter.texts(), QStringList{kCannotCommunicate});
        EXPECT_NE(device.program(4), kExampleStored);
        if (c.keeps) {
            EXPECT_EQ(device.program(4), c.stored);
        }
        // Whatever it holds, the slot is not run until a download to it completes.
        EXPECT_TRUE(UnfinishedSlots::contains(4));
        device.setPosition({100, 0, 0});
        EXPECT_EQ(commands.ReadPosition(), (StagePosition{100, 0, 0}));
        ASSERT_TRUE(commands.SendMove({2500, 0, 0}));
        QByteArray done;
        EXPECT_EQ(link.ReadBytes(1, &done), IoStatus::Ok);
        EXPECT_EQ(commands.ReadPosition(), (StagePosition{2500, 0, 0}));
        EXPECT_EQ(prompter.texts(), QStringList{kCannotCommunicate});
        EXPECT_EQ(transfers.Download(4, kExampleSteps), ProgramTransfers::DownloadResult::Sent);
        EXPECT_FALSE(UnfinishedSlots::contains(4));
    }
}

// The filler after a cut-off download is bounded, and stops when its window's Cancel is pressed.
TEST_F(Transfers, fillerAfterACutOffDownloadIsBoundedAndCanBeStopped)
{
    const std::vector<ProgramStep> steps(20, ProgramStep{1000, 25, 0, 0});
    const struct {
        const char* what;
        int limit;
        int stopAfter;  // records the filler's window lets go before its Cancel; -1 never
        int records;    // records of zeros on the wire
    } cases[] = {
        {"bounded", 5, -1, 5},
        {"cancelled", 100, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setBehaviour({false, false, 0, {}});
        prompter.clear();
        prompter.answer(PromptAnswer::Yes);
        commands.setCommChoice([this] {
            ASSERT_TRUE(device.start());
            link.ports().map("COM1", test::devicePath(device));
            device.clearReceived();
        });
        device.clearReceived();
        std::jthread unplug([this](std::stop_token stop) {
            while (!stop.stop_requested() && !device.waitForReceived(6 + 14, std::chrono::milliseconds(1))) {
            }
            if (!stop.stop_requested())
                device.closeLine();
        });
        ProgramTransfers bounded(commands);
        bounded.setFillerLimit(c.limit);
        int told = 0;
        const int stopAfter = c.stopAfter;
        EXPECT_EQ(bounded.Download(4, steps, {},
                                   [&told, stopAfter](int done, int) {
                                       told = done;
                                       return stopAfter < 0 || done < stopAfter;
                                   }),
                  ProgramTransfers::DownloadResult::CutOff);
        unplug = {};
        EXPECT_EQ(told, c.records);
        // On the reopened port: the zeros, then the closing refresh.
        EXPECT_EQ(received(), QByteArray(14 * c.records, '\0') + hexBytes("6E 0D"));
    }
}

TEST_F(Transfers, downloadWhoseClosingRefreshFailsIsUnconfirmed)
{
    useFakeClock();
    device.setFault({FaultMode::Silent, 0, 1, 'n'});
    prompter.answer(PromptAnswer::Yes);
    commands.setCommChoice([this] {
        device.setFault({});
        link.setClock(std::make_unique<SystemLinkClock>());
    });
    EXPECT_EQ(transfers.Download(4, kExampleSteps), ProgramTransfers::DownloadResult::Unconfirmed);
    EXPECT_EQ(prompter.texts(), QStringList{kCannotCommunicate});
    EXPECT_EQ(transfers.Download(5, kExampleSteps), ProgramTransfers::DownloadResult::Sent);
}

TEST_F(Transfers, uploadWritesTheExampleLines)
{
    device.setProgram(7, kExampleStored);
    const QString path = dir.filePath("up.dat");
    const auto result = transfers.Upload(7, path);
    EXPECT_EQ(result.status, Status::Written);
    EXPECT_EQ(result.announced, 3);
    EXPECT_EQ(received(), hexBytes("75 07 00 0D"));
    EXPECT_EQ(fileText(path), kExampleLines);
}

TEST_F(Transfers, uploadOfSlot10AndOfAnEmptySlot)
{
    // An empty slot's count is 0 or less: the controller may send either.
    for (int16_t emptyCount : {int16_t(0), int16_t(-1)}) {
        SCOPED_TRACE(emptyCount);
        device.setBehaviour({false, false, emptyCount, {}});
        device.clearReceived();
        const QString path = dir.filePath("empty.dat");
        test::writeFile(path, "Move, 1, 1, 1\r\n");
        const auto result = transfers.Upload(10, path);
        EXPECT_EQ(result.status, Status::Written);
        EXPECT_EQ(result.announced, emptyCount);
        EXPECT_EQ(result.skipped, 0);
        EXPECT_EQ(received(), hexBytes("75 0A 00 0D"));
        EXPECT_EQ(fileText(path), QByteArray());  // replaced by an empty file
        EXPECT_EQ(transfers.ProbeSlot(10), emptyCount);
        EXPECT_TRUE(prompter.shown().isEmpty());
    }
}

TEST_F(Transfers, bytesBeforeTheClosingCRAreSkippedAndCounted)
{
    const struct {
        const char* padding;
        int16_t emptyCount;
        int slot;
        QByteArray file;
    } cases[] = {
        {"00", 0, 7, kExampleLines},
        {"41 42 43 FF", 0, 7, kExampleLines},
    };
    device.setProgram(7, kExampleStored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        const QByteArray padding = hexBytes(c.padding);
        device.setBehaviour({false, false, c.emptyCount, {padding.begin(), padding.end()}});
        const QString path = dir.filePath("padded.dat");
        const auto result = transfers.Upload(c.slot, path);
        EXPECT_EQ(result.status, Status::Written);
        EXPECT_EQ(result.skipped, padding.size());
        EXPECT_EQ(fileText(path), c.file);
        // Nothing of the reply is left to be read as the next one.
        device.setPosition({1, 2, 3});
        EXPECT_EQ(commands.ReadPosition(), (StagePosition{1, 2, 3}));
        EXPECT_TRUE(prompter.shown().isEmpty());
    }
}

TEST_F(Transfers, garbledCountLeavesTheFileAndNothingOfTheReplyBehind)
{
    // Records that hold a CR byte early on (X = 13 in the second), so a read up to CR after a count
    // garbled too small stops inside them while the rest of the reply is still on its way.
    const std::vector<StoredStep> program = {
        {1000, 25, 0, 0}, {1000, 13, 0, 0}, {1000, 50, 0, 0}, {1000, 75, 0, 0}};
    const struct {
        const char* what;
        int16_t count;
        std::vector<uint8_t> padding;
    } cases[] = {
        {"count 0 with records after it", 0, {}},
        {"count -1 with records after it", -1, {}},
        {"count 1, a CR inside the next record", 1, {}},
        {"an empty slot's count, padded", 0, {0x20, 0x20}},
    };
    device.setPacing(true);
    device.setProgram(3, program);
    const QString path = dir.filePath("old.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Behaviour garbled;
        garbled.garbledUploadCount = c.count;
        garbled.uploadPadding = c.padding;
        if (!c.padding.empty()) {
            device.setProgram(4, {});
            garbled.garbledUploadCount.reset();
        }
        device.setBehaviour(garbled);
        test::writeFile(path, "High, 5\r\n");
        const auto result = transfers.Upload(c.padding.empty() ? 3 : 4, path);
        EXPECT_EQ(result.status, Status::GarbledReply);
        EXPECT_EQ(fileText(path), QByteArray("High, 5\r\n"));
        // Nothing of the reply is left to be read as the next one.
        device.setBehaviour({});
        device.setPosition({1, 2, 3});
        EXPECT_EQ(commands.ReadPosition(), (StagePosition{1, 2, 3}));
        EXPECT_EQ(transfers.ProbeSlot(3), 4);
        EXPECT_TRUE(prompter.shown().isEmpty());
    }
}

TEST_F(Transfers, uploadToAFileThatCannotBeOpenedSendsNothing)
{
    EXPECT_EQ(transfers.Upload(1, dir.filePath("no/such/dir/up.dat")).status, Status::CannotOpenFile);
    EXPECT_EQ(transfers.Upload(1, QString()).status, Status::CannotOpenFile);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(Transfers, replyNotWholeLeavesTheOldFileAndSaysWhatCame)
{
    struct Case {
        const char* what;
        int droppedBytes;
        Status status;
        int received;
    };
    const Case cases[] = {
        {"the last record and the closing CR never come", 17, Status::ShortReply, 2},
        // Every record came, but what follows them is not the CR: garbled on the line, records cannot be
        // told from true ones.
        {"the closing CR never comes", 1, Status::GarbledReply, 3},
    };
    useFakeClock();
    device.setProgram(3, kExampleStored);
    const QString path = dir.filePath("old.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.setFault({FaultMode::Short, 0, c.droppedBytes, 'u'});
        test::writeFile(path, "High, 5\r\n");
        const auto result = transfers.Upload(3, path);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.announced, 3);
        EXPECT_EQ(result.received, c.received);
        EXPECT_EQ(fileText(path), QByteArray("High, 5\r\n"));
        EXPECT_TRUE(prompter.shown().isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{"old.dat"});  // no half-written file beside it
    }
    // Nothing of them is left to be read as the next reply.
    device.setFault({});
    EXPECT_EQ(transfers.Upload(3, path).status, Status::Written);
}

TEST_F(Transfers, noReplyRunsTheRecoveryAndWritesNoFile)
{
    useFakeClock();
    device.setFault({FaultMode::Silent, 0, 1, 'u'});
    prompter.answer(PromptAnswer::Yes);
    const QString path = dir.filePath("none.dat");
    EXPECT_EQ(transfers.Upload(3, path).status, Status::NoReply);
    EXPECT_EQ(prompter.texts(), QStringList{kCannotCommunicate});
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Transfers, probeReadsTheCountAndLeavesNothingBehind)
{
    device.setProgram(5, kExampleStored);
    EXPECT_EQ(transfers.ProbeSlot(5), 3);
    EXPECT_EQ(transfers.ProbeSlot(6), 0);
    EXPECT_EQ(transfers.ProbeSlot(0), 0);
    EXPECT_EQ(received(), hexBytes("75 05 00 0D 75 06 00 0D 75 00 00 0D"));
    // A reply read without a purge before it (as a move's completion byte is) gets the controller's
    // answer, not a leftover of the probe.
    device.setPosition({1, 2, 3});
    ASSERT_EQ(link.WriteBytes(protocol::positionRequest()), IoStatus::Ok);
    QByteArray reply;
    ASSERT_EQ(link.ReadBytes(protocol::kPositionReplySize, &reply), IoStatus::Ok);
    EXPECT_EQ(protocol::decodePosition(reply), (StagePosition{1, 2, 3}));
}

TEST_F(Transfers, listDownloadedAndUploadedBackDownloadsToTheSameSteps)
{
    const std::vector<ProgramStep> list = {{kHigh + 1310, -317500, 317500, 25},
                                           {0, 0, 0, 0},
                                           {1, 0, 0, 0},
                                           {6550, 1000, 2000, 3000},
                                           {6550, -25, 0, 0}};
    transfers.Download(1, list);
    const QString path = dir.filePath("back.dat");
    ASSERT_EQ(transfers.Upload(1, path).status, Status::Written);
    std::vector<ProgramStep> again;
    ASSERT_EQ(appendProgramStepsFromFile(path, 1000, &again), StepFileRead::Read);
    EXPECT_EQ(again, list);
    device.clearReceived();
    transfers.Download(2, again);
    EXPECT_EQ(device.program(2), device.program(1));
}

}  // namespace
}  // namespace vorix
