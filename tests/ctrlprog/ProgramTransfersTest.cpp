// Downloads, uploads and slot probes on the wire, against the simulated controller: the exact bytes,
// the pacing of a download, what a short or missing reply leaves behind, and a list that goes to the
// controller and comes back unchanged.
#include "FakeLinkClock.h"
#include "LinkOnSimulator.h"
#include "ctrlprog/ProgramTransfers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

namespace vorix {
namespace {

using sim::Fault;
using sim::FaultMode;
using sim::StoredStep;
using test::hexBytes;
using Status = ProgramTransfers::UploadStatus;

constexpr int32_t kHigh = 0x8000;

const std::vector<ProgramStep> kExampleSteps = {{500, 250, -500, 750}, {0, 0, 0, 0}, {kHigh + 200, 0, 0, 25}};
const std::vector<StoredStep> kExampleStored = {{500, 250, -500, 750}, {0, 0, 0, 0}, {kHigh + 200, 0, 0, 25}};
const QByteArray kExampleLines =
    "Low,  500\r\nMove, 10, -20, 30\r\nPause  \r\nHigh,  200\r\nMove, 0, 0, 1\r\n";

class Transfers : public ::testing::Test, protected test::LinkOnSimulator {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    QByteArray fileText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }
    void useFakeClock() { link.setClock(std::make_unique<test::FakeLinkClock>()); }

    QTemporaryDir dir;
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

TEST_F(Transfers, downloadWaits100msAfterTheHeaderAndEachStep)
{
    std::vector<int> reports;
    const auto started = std::chrono::steady_clock::now();
    transfers.Download(2, kExampleSteps, [&](int done, int total) {
        EXPECT_EQ(total, 3);
        reports.push_back(done);
    });
    EXPECT_EQ(reports, (std::vector<int>{0, 1, 2, 3}));
    // Where each write after the header starts on the wire: three steps of 14 bytes, then the refresh.
    // The n-th of them cannot reach the controller before n pauses of 100 ms have passed.
    const std::vector<sim::ReceivedByte> bytes = device.received();
    ASSERT_EQ(bytes.size(), size_t(6 + 3 * 14 + 2));
    const size_t starts[] = {6, 20, 34, 48};
    for (int n = 1; n <= 4; ++n)
        EXPECT_GE(bytes[starts[n - 1]].at - started, n * std::chrono::milliseconds(100)) << "write " << n;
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
    const QString path = dir.filePath("empty.dat");
    QFile old(path);
    old.open(QIODevice::WriteOnly);
    old.write("Move, 1, 1, 1\r\n");
    old.close();
    EXPECT_EQ(transfers.Upload(10, path).status, Status::Written);
    EXPECT_EQ(received(), hexBytes("75 0A 00 0D"));
    EXPECT_EQ(fileText(path), QByteArray());  // replaced by an empty file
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
        QFile old(path);
        old.open(QIODevice::WriteOnly);
        old.write("High, 5\r\n");
        old.close();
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
