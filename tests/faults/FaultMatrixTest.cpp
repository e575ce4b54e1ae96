// The fault matrix against the simulated controller. Each cell runs in a child process of its own
// (this program with --cell EXCHANGE FAILURE): a cell whose program must end at once ends only its
// child, and a cell that hangs is killed and reported as hung instead of stopping the suite.
//
// The child drives a stage window as a person would, meets the failure, answers the warning with Yes
// (the communications dialog then finds the controller answering again, or the line still gone), and
// reports on standard output what it saw: each message, the end of the program, and the checks that
// nothing was lost and the next move still lands. The parent compares that with the table, and wants
// each check the cell must make to be reported as passed: a check that was skipped fails the cell.
#include "FaultMatrix.h"
#include "StageFixture.h"
#include "TestFiles.h"
#include "WhenReady.h"
#include "ctrlprog/ProgramTransfers.h"
#include "ctrlprog/StoredProgramRun.h"
#include "ctrlprog/dialogs/CUploadDlg.h"
#include "hostprog/CaptureList.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "link/ProcessExit.h"
#include "res/Resources.h"
#include "settings/SettingsFile.h"
#include "stage/ControlsBar.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace vorix;
using namespace vorix::test;

namespace {

// What a cell reports, one line each: "message NAME", "check NAME ok|failed: why", "end CODE", "done".
void report(const QString& line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

void check(const char* name, bool ok, const QString& why = {})
{
    report(
        QStringLiteral("check %1 %2").arg(QLatin1String(name), ok ? QStringLiteral("ok") : "failed: " + why));
}

// Whether a message's text is `format` with numbers in its places (%1, %2).
bool matchesFormat(const QString& text, const char* format)
{
    QString pattern = QRegularExpression::escape(QString::fromLatin1(format));
    pattern.replace(QRegularExpression(QStringLiteral(R"(\\%\d)")), QStringLiteral(R"(\d+)"));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

QString messageName(const ShownPrompt& prompt)
{
    // The upload window's own messages, each a warning with the warning icon.
    const auto uploadWarning = [&prompt](const char* name) {
        if (prompt.caption == QLatin1String(kWarningCaption) && prompt.icon == PromptIcon::Warning)
            return QString::fromLatin1(name);
        return QStringLiteral("%1 (caption \"%2\", icon %3)").arg(name, prompt.caption).arg(int(prompt.icon));
    };
    if (prompt.text == QLatin1String(kGarbledUpload))
        return uploadWarning(kGarbledUploadMessage);
    if (matchesFormat(prompt.text, kShortUpload))
        return uploadWarning(kShortUploadMessage);
    if (matchesFormat(prompt.text, kUploadSkipped))
        return uploadWarning(kUploadSkippedMessage);
    if (prompt.text == QLatin1String(kCannotCommunicate))
        return kWarning;
    // Where the stage stopped is in its text, perhaps below 0.
    const QString cutShort = QString::fromUtf8(kMoveCutShort).section(QLatin1String("%1"), 0, 0);
    const QString runCutShort = QString::fromUtf8(kRunCutShort).section(QLatin1String("%1"), 0, 0);
    if (prompt.text.startsWith(cutShort) || prompt.text.startsWith(runCutShort))
        return kCutShortMessage;
    if (prompt.text == QLatin1String(kCannotOpenPort))
        return kCannotOpen;
    if (prompt.text == QLatin1String(kNoStatusReply))
        return kNoStatus;
    if (prompt.text.startsWith(QString::fromLatin1(kRescuedList).section(QLatin1String("%1"), 0, 0)))
        return kListKept;
    return '"' + prompt.text + '"';
}

const std::vector<sim::StoredStep> kProgram{{1000, 5000, 0, 0}, {1000, 5000, 5000, 0}};
constexpr int kLateMs = 2000;
// What the upload's file held before: it stays so, or becomes the whole upload.
const QByteArray kOldUpload = "Low, 1\r\nMove, 1, 2, 3\r\n";

char commandOf(Exchange exchange)
{
    switch (exchange) {
        case Exchange::Position:
            return 'c';
        case Exchange::MoveWait:
            return 'm';
        case Exchange::CaptureStatus:
            return 's';
        case Exchange::Upload:
        case Exchange::UploadPadded:
            return 'u';
        case Exchange::DownloadRecords:
        case Exchange::DownloadRecordsKept:
            return 0;  // the controller as a whole: the records have no answer of their own
        case Exchange::DownloadRefresh:
            return 'n';
        case Exchange::ModeCommand:
            return 'a';
        case Exchange::ProgramWait:
            return 'k';
        case Exchange::Halt:
            return 0;
    }
    return 0;
}

class Cell {
public:
    Cell(Exchange exchange, Failure failure) : exchange_(exchange), failure_(failure)
    {
        // Late: the device's clock steps with the link's, so that a reply two seconds late is two ticks
        // late. Three cells keep the real clock: the waits for a move's completion byte and a program's
        // end byte look at no clock, and Halt's sequence has several late answers on their way at once,
        // a fraction of a second apart, which whole-second steps would bunch together.
        const bool lateOnTicks = failure == Failure::Late && exchange != Exchange::MoveWait &&
                                 exchange != Exchange::ProgramWait && exchange != Exchange::Halt;
        fx_.fakeClock = failure != Failure::Late || lateOnTicks;
        fx_.deviceOnLinkClock = lateOnTicks;
        fx_.pointPortAtDevice();
        fx_.writeSettings(kExampleLine);
        settingsBefore_ = fx_.settingsOnDisk();
        // The user answers the warning with Yes; in the communications dialog the controller is found
        // answering again, back under its name, or still gone.
        fx_.prompter.onMessage([this](const ShownPrompt& prompt) {
            if (failed_)
                report("message " + messageName(prompt));
        });
        fx_.onCommChoice = [this](LinkSettings&) {
            fx_.device.setFault({});
            if (failure_ == Failure::LineBack) {
                fx_.device.start();
                fx_.pointPortAtDevice();
                lineBackAt_ = fx_.device.receivedBytes().size();
            }
        };
    }

    void run()
    {
        setExitHandler([this](int code) { finish(code); });
        frame_ = fx_.start();
        fx_.device.setProgram(1, kProgram);
        fx_.device.setProgram(2, kProgram);
        fx_.device.clearReceived();
        start_ = fx_.device.position();
        fx_.prompter.clear();
        for (int n = 0; n < 8; ++n)
            fx_.prompter.answer(PromptAnswer::Yes);

        switch (exchange_) {
            case Exchange::Position:
                position();
                break;
            case Exchange::MoveWait:
                moveWait();
                break;
            case Exchange::CaptureStatus:
                captureStatus();
                break;
            case Exchange::Upload:
                upload();
                break;
            case Exchange::UploadPadded:
                fx_.device.setBehaviour({false, false, 0, {0x20}});
                upload();
                break;
            case Exchange::DownloadRecords:
                downloadRecords();
                break;
            case Exchange::DownloadRecordsKept:
                fx_.device.setBehaviour({false, true, 0, {}});
                downloadRecords();
                break;
            case Exchange::DownloadRefresh:
                downloadRefresh();
                break;
            case Exchange::ModeCommand:
                modeCommand();
                break;
            case Exchange::ProgramWait:
                programWait();
                break;
            case Exchange::Halt:
                halt();
                break;
        }
        fx_.device.setFault({});
        checkNothingLost();
        nextMoveLands();
        finish(0);
    }

private:
    // The failure, as it starts: a fault on the replies to the exchange's command, or the line going.
    void fail()
    {
        const char command = commandOf(exchange_);
        failed_ = true;
        switch (failure_) {
            case Failure::Silent:
                fx_.device.setFault({sim::FaultMode::Silent, 0, 1, command});
                break;
            case Failure::Late:
                fx_.device.setFault({sim::FaultMode::Late, kLateMs, 1, command});
                break;
            case Failure::Short:
                fx_.device.setFault({sim::FaultMode::Short, 0, 1, command});
                break;
            case Failure::Garbage:
                fx_.device.setFault({sim::FaultMode::Garbage, 0, 1, command});
                break;
            case Failure::LineGone:
            case Failure::LineBack:
                // The device goes, and its name with it, as an unplugged adapter's does: the freed
                // pseudo-terminal may be taken by another test running beside this one, and must not
                // be opened in its place. (LineBack gives the name back with the new device.)
                fx_.device.closeLine();
                QFile::remove(fx_.portDevice);
                break;
        }
    }
    bool lineFails() const { return failure_ == Failure::LineGone || failure_ == Failure::LineBack; }

    void position()
    {
        fail();
        frame_->action(res::ID_UPDATE_COORDINATES)->trigger();
        checkPositionShown();
    }

    // A move of 1 mm (1 s); the line goes during the wait for its end, and a person presses Stop when
    // the stage stands and the window still waits for it.
    void moveWait()
    {
        if (lineFails())
            failDuringTheWaitFor('m');
        else
            fail();
        if (failure_ == Failure::Silent || failure_ == Failure::Short)
            pressWhenStuck(
                'm', [this] { return frame_->isBusy(); }, [this] { frame_->RunCommand(res::ID_STOP); });
        frame_->controlsBar()->edit(res::IDC_EDIT_X)->setText(QStringLiteral("1000"));
        frame_->controlsBar()->button(res::IDC_MOVE)->click();
        checkPositionShown();
        checkNoMotionResent();
    }

    void captureStatus()
    {
        frame_->action(res::ID_HOST_CAPTURE)->trigger();
        auto* dialog = frame_->findChild<CCaptureDlg*>();
        capture_ = &dialog->list();
        capture_->capturePosition();  // the leading speed line is asked for: Yes
        fx_.prompter.clear();
        for (int n = 0; n < 8; ++n)
            fx_.prompter.answer(PromptAnswer::Yes);
        captured_ = capture_->items();
        fail();
        capture_->captureStatus();
        check(kCheckCaptureListKept, capture_->items().mid(0, captured_.size()) == captured_,
              capture_->items().join('|'));
        const int added = capture_->items().size() - captured_.size();
        const bool whole = failure_ == Failure::Late;
        check(kCheckStatusLine, added == (whole ? 1 : 0), QString::number(added));
    }

    void upload()
    {
        ProgramTransfers transfers(frame_->commands());
        const QString reference = fx_.dir.filePath(QStringLiteral("reference.dat"));
        transfers.Upload(2, reference);
        fx_.device.clearReceived();
        uploadPath_ = fx_.dir.filePath(QStringLiteral("upload.dat"));
        writeFile(uploadPath_, kOldUpload);
        uploadWhole_ = readFile(reference);
        fail();
        // As a person uploads: slot 2 in the upload window, the file named, Upload. Its messages come
        // through the prompter like every other.
        CUploadDlg dialog(*frame_, fx_.prompter, frame_);
        dialog.show();
        dialog.slotButton(2)->click();
        fx_.prompter.fileName(uploadPath_);
        dialog.findChild<QPushButton*>(QStringLiteral("1041"))->click();
    }

    void downloadRefresh()
    {
        ProgramTransfers transfers(frame_->commands());
        const std::vector<ProgramStep> steps{{1000, 250, 0, 0}, {0, 0, 0, 0}, {200 | 0x8000, 0, 0, 25}};
        std::vector<sim::StoredStep> stored;
        for (const ProgramStep& step : steps)
            stored.push_back({step.velocityWord, step.X, step.Y, step.Z});
        // The download sleeps without looking at events, so the line is pulled from another thread, when
        // the refresh has reached the controller; the refresh's answer is held back until then.
        std::jthread unplug;
        if (lineFails()) {
            fx_.device.setFault({sim::FaultMode::Hold, 0, 1, 'n'});
            unplug = std::jthread([this](std::stop_token stop) {
                while (!stop.stop_requested() && !bytesOf(fx_.device.receivedBytes()).endsWith("n\r"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!stop.stop_requested())
                    fail();
            });
        } else {
            fail();
        }
        const bool told = reportDownload(transfers.Download(4, steps));
        unplug = {};
        check(kCheckProgramStored, fx_.device.program(4) == stored);
        check(kCheckRecoveryTold, told == (failure_ != Failure::Late), QString::number(told));
    }

    // The failure comes after the header and the first step have reached the controller.
    void downloadRecords()
    {
        ProgramTransfers transfers(frame_->commands());
        const std::vector<ProgramStep> steps{{1000, 250, 0, 0}, {0, 0, 0, 0}, {200 | 0x8000, 0, 0, 25}};
        std::vector<sim::StoredStep> stored;
        for (const ProgramStep& step : steps)
            stored.push_back({step.velocityWord, step.X, step.Y, step.Z});
        // The download sleeps without looking at events: the failure starts from another thread.
        std::jthread during([this](std::stop_token stop) {
            while (!stop.stop_requested() &&
                   !fx_.device.waitForReceived(6 + 14, std::chrono::milliseconds(1))) {
            }
            if (!stop.stop_requested())
                fail();
        });
        const bool told = reportDownload(transfers.Download(4, steps));
        during = {};
        check(kCheckStoredOrTold, told || fx_.device.program(4) == stored);
    }

    // The download window's messages after a recovery; true when one is shown.
    bool reportDownload(ProgramTransfers::DownloadResult result)
    {
        if (result == ProgramTransfers::DownloadResult::CutOff)
            report(QStringLiteral("message ") + kDownloadCutOffMessage);
        if (result == ProgramTransfers::DownloadResult::Unconfirmed)
            report(QStringLiteral("message ") + kDownloadUnconfirmedMessage);
        return result != ProgramTransfers::DownloadResult::Sent;
    }

    void modeCommand()
    {
        StoredProgramRun run(*frame_, fx_.prompter, frame_);
        fail();
        run.MayExit();
    }

    // A two-step program of 2 s in all; the line goes during the wait for its end, and a person presses
    // Halt when the stage stands and the window still waits for the run's end.
    void programWait()
    {
        StoredProgramRun run(*frame_, fx_.prompter, frame_);
        frame_->setSelectedProgram(1);
        if (lineFails())
            failDuringTheWaitFor('k');
        else
            fail();
        if (failure_ == Failure::Silent || failure_ == Failure::Short)
            pressWhenStuck(
                'k', [&run] { return run.executing(); }, [&run] { run.Halt(); });
        run.Execute(ExecutionMode::Absolute);
        checkPositionShown();
        checkNoMotionResent();
    }

    // Halt while a program runs: the failure meets the Halt sequence and the run's closing exchanges.
    void halt()
    {
        StoredProgramRun run(*frame_, fx_.prompter, frame_);
        frame_->setSelectedProgram(1);
        whenReady(
            frame_, [this] { return fx_.device.moving(); },
            [this, &run] {
                fail();
                run.Halt();
            });
        run.Execute(ExecutionMode::Absolute);
        checkPositionShown();
        checkNoMotionResent();
    }

    // Whether the controller has received `command` since the cell began.
    bool received(char command) const
    {
        for (const QByteArray& sent : commandsOnWire(bytesOf(fx_.device.receivedBytes())))
            if (sent.startsWith(command))
                return true;
        return false;
    }

    // The line goes while the window waits for the end byte of `command` (a move, a program run). The
    // end is held back, so that the window still waits however late the test gets to look: the line
    // goes once the command has reached the controller.
    void failDuringTheWaitFor(char command)
    {
        fx_.device.setFault({sim::FaultMode::Hold, 0, 1, command});
        whenReady(
            frame_, [this, command] { return received(command); }, [this] { fail(); });
    }

    // Presses a button (Stop, Halt) once the controller has taken `command` and the stage stands while
    // the window still waits: the end it waits for will never come. (What the wait costs meanwhile is
    // measured by bench_move_wait.)
    void pressWhenStuck(char command, std::function<bool()> waiting, std::function<void()> press)
    {
        whenReady(
            frame_,
            [this, command, waiting] {
                return done_ || (received(command) && !fx_.device.moving() && !fx_.device.programRunning() &&
                                 waiting());
            },
            [this, press] {
                if (!done_)
                    press();
            });
    }

    // The position shown is the controller's. One that went on with its move while the line was away
    // may still move when the position is read after the recovery: then the position shown is one the
    // stage passed, between where it stood before and where it comes to rest.
    void checkPositionShown()
    {
        const bool wasMoving = fx_.device.moving() || fx_.device.programRunning();
        waitUntil([this] { return !fx_.device.moving() && !fx_.device.programRunning(); });
        const sim::Position device = fx_.device.position();
        const StagePosition shown = frame_->stage().position();
        const auto between = [](int value, int a, int b) {
            return std::min(a, b) <= value && value <= std::max(a, b);
        };
        const bool ok = wasMoving
                            ? between(shown.X, start_.x, device.x) && between(shown.Y, start_.y, device.y) &&
                                  between(shown.Z, start_.z, device.z)
                            : shown == StagePosition{device.x, device.y, device.z};
        check(kCheckPositionShown, ok,
              QStringLiteral("shown %1 %2 %3, controller %4 %5 %6")
                  .arg(shown.X)
                  .arg(shown.Y)
                  .arg(shown.Z)
                  .arg(device.x)
                  .arg(device.y)
                  .arg(device.z));
    }

    // After the line came back, the program sends no move, run or continue of its own.
    void checkNoMotionResent()
    {
        if (failure_ != Failure::LineBack)
            return;
        const QByteArray after = bytesOf(fx_.device.receivedBytes()).mid(qsizetype(lineBackAt_));
        // Halt's 'e' is allowed: it follows the crawl velocity, and the interrupt follows it.
        bool resent = false;
        bool crawling = false;
        for (const QByteArray& command : commandsOnWire(after)) {
            if (command.startsWith('V'))
                crawling = command == protocol::velocity(1);
            resent = resent || command.startsWith('m') || command.startsWith('k') ||
                     (command.startsWith('e') && !crawling);
        }
        check(kCheckMotionNotResumed, !resent, after.toHex(' '));
    }

    void checkNothingLost()
    {
        const QByteArray settings = fx_.settingsOnDisk();
        const SettingsLoadResult loaded = loadSettingsFile(fx_.dir.filePath(QStringLiteral("Vorix.ini")));
        // Rewritten it may be, but only with the values it held.
        check(kCheckSettingsWhole,
              settings == settingsBefore_ || (loaded.status == SettingsLoad::Loaded &&
                                              loaded.values == parseSettings(settingsBefore_).values),
              settings);
        if (!uploadPath_.isEmpty()) {
            const QByteArray upload = readFile(uploadPath_);
            check(kCheckUploadFile, upload == kOldUpload || upload == uploadWhole_, upload);
        }
    }

    // With the controller answering again, a move of 0.5 mm lands where it should, and the position
    // shown is the controller's: nothing the failure left on the line is taken for a reply.
    void nextMoveLands()
    {
        const StagePosition from = frame_->stage().position();
        const StagePosition target{from.X + 2500, from.Y, from.Z};
        frame_->MoveAndWait(target.X, target.Y, target.Z);
        const sim::Position device = fx_.device.position();
        check(kCheckNextMove,
              frame_->stage().position() == target && StagePosition{device.x, device.y, device.z} == target,
              QStringLiteral("shown %1, controller %2, target %3")
                  .arg(frame_->stage().position().X)
                  .arg(device.x)
                  .arg(target.X));
    }

    // The end of the cell, also when the program ends at once: what an unsaved list left behind.
    [[noreturn]] void finish(int code)
    {
        done_ = true;
        if (code != 0) {
            report(QStringLiteral("end %1").arg(code));
            checkNothingLost();
            if (capture_) {
                const QString kept =
                    QDir(fx_.dir.path()).filePath(QString::fromLatin1(kRescueFileStem) + ".dat");
                check(kCheckUnsavedListWritten,
                      QFile::exists(kept) && readFile(kept) == captured_.join("\r\n").toLatin1() + "\r\n");
            }
        }
        report(QStringLiteral("done"));
        fx_.dir.remove();
        std::_Exit(0);
    }

    Exchange exchange_;
    Failure failure_;
    StageFixture fx_{1.0};
    CMainFrame* frame_ = nullptr;
    QByteArray settingsBefore_;
    size_t lineBackAt_ = 0;
    sim::Position start_{};
    CaptureList* capture_ = nullptr;
    QStringList captured_;
    QString uploadPath_;
    QByteArray uploadWhole_;
    std::atomic<bool> failed_ = false;  // the failure has started: messages from now on are the cell's
    bool done_ = false;
};

// What a child reported.
struct Observed {
    QStringList messages;
    bool ends = false;
    QStringList failedChecks;
    QStringList passedChecks;
    bool done = false;
    QString output;
};

Observed runChild(Exchange exchange, Failure failure)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--cell"), exchangeName(exchange), failureName(failure)});
    Observed seen;
    // A cell takes a few seconds; one that has not ended in a minute hangs.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        seen.output = QStringLiteral("hung");
        return seen;
    }
    seen.output = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const QString& line : seen.output.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("message ")))
            seen.messages << line.mid(8);
        else if (line.startsWith(QLatin1String("end ")))
            seen.ends = true;
        else if (line.startsWith(QLatin1String("check ")) && line.endsWith(QLatin1String(" ok")))
            seen.passedChecks << line.mid(6).chopped(3);
        else if (line.startsWith(QLatin1String("check ")))
            seen.failedChecks << line.mid(6);
        else if (line == QLatin1String("done"))
            seen.done = true;
    }
    return seen;
}

}  // namespace

namespace vorix::test {
// Names for the cells in the test list.
void PrintTo(Exchange exchange, std::ostream* out)
{
    *out << exchangeName(exchange);
}
void PrintTo(Failure failure, std::ostream* out)
{
    *out << failureName(failure);
}
}  // namespace vorix::test

namespace {

using CellParam = std::tuple<Exchange, Failure>;

class FaultMatrix : public testing::TestWithParam<CellParam> {};

TEST_P(FaultMatrix, EndsInAClearMessageOrARecoveryAndLosesNothing)
{
    const auto [exchange, failure] = GetParam();
    const CellExpectation expected = expectation(exchange, failure);
    const Observed seen = runChild(exchange, failure);
    ASSERT_TRUE(seen.done) << "the cell did not finish: " << qPrintable(seen.output);
    QStringList messages = seen.messages;
    if (expected.mayRepeat)
        messages.removeDuplicates();
    EXPECT_EQ(messages.join(", ").toStdString(), expected.messages.join(", ").toStdString());
    EXPECT_EQ(seen.ends, expected.ends);
    EXPECT_TRUE(seen.failedChecks.isEmpty()) << qPrintable(seen.failedChecks.join('\n'));
    // A check the cell skipped would pass unseen: each one the cell must make has to come.
    for (const QString& wanted : expectedChecks(exchange, failure))
        EXPECT_TRUE(seen.passedChecks.contains(wanted))
            << "check not reported as passed: " << qPrintable(wanted) << "\n"
            << qPrintable(seen.output);
}

INSTANTIATE_TEST_SUITE_P(EveryExchangeAndFailure, FaultMatrix,
                         testing::Combine(testing::ValuesIn(kExchanges), testing::ValuesIn(kFailures)),
                         [](const testing::TestParamInfo<CellParam>& info) {
                             return std::string(exchangeName(std::get<0>(info.param))) + "_" +
                                    failureName(std::get<1>(info.param));
                         });

// The README shows this table; a change to one without the other fails here.
TEST(FaultMatrixTable, IsTheOneInTheReadme)
{
    QFile readme(QStringLiteral(VORIX_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    EXPECT_TRUE(text.contains(markdownTable()))
        << "README.md should hold the table that `faults_matrix --markdown` prints:\n"
        << qPrintable(markdownTable());
}

template <typename T, size_t N>
std::optional<T> byName(const std::array<T, N>& all, const char* (*name)(T), const QString& wanted)
{
    for (T value : all)
        if (wanted == QLatin1String(name(value)))
            return value;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--cell") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const auto exchange = byName(kExchanges, exchangeName, QString::fromLatin1(argv[2]));
        const auto failure = byName(kFailures, failureName, QString::fromLatin1(argv[3]));
        if (!exchange || !failure)
            return 2;
        Cell cell(*exchange, *failure);
        cell.run();
    }
    if (argc == 2 && std::string(argv[1]) == "--markdown") {
        QTextStream(stdout) << markdownTable();
        return 0;
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
