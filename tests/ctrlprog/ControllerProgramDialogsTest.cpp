// The download and upload dialogs of a stage window on the simulated controller, as the user drives
// them: the files chosen, the slot asked for, the texts shown and the bytes sent; and the Controller
// menu opening the three dialogs.
#include "FiveLineExample.h"
#include "SlotPrompt.h"
#include "StageFixture.h"
#include "TestFiles.h"
#include "ctrlprog/dialogs/CDownloadDlg.h"
#include "ctrlprog/dialogs/CExecStoredDlg.h"
#include "ctrlprog/dialogs/CProgramNumberDlg.h"
#include "ctrlprog/dialogs/CTransferProgress.h"
#include "ctrlprog/dialogs/CUploadDlg.h"
#include "res/Resources.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <thread>

using namespace vorix;
using namespace vorix::test;

namespace {

}  // namespace

class ControllerProgramDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void downloadFiveLineExampleToSlot4();
    void moveBeforeAnySpeedLineCarriesTheStoredSetting_data();
    void moveBeforeAnySpeedLineCarriesTheStoredSetting();
    void twoFilesAppendAndDownloadTogether();
    void downloadRearmsAfterACancelledFilePrompt();
    void cancelledSlotPromptSendsOnlyTheRefresh();
    void downloadNeedsAFileAndReportsOneThatCannotBeOpened();
    void fileThatWouldPassTheStepLimitIsRefused();
    void slotPromptRefusesWithTheUsualMessages_data();
    void slotPromptRefusesWithTheUsualMessages();
    void downloadShowsItsProgress();
    void uploadSlot10WritesTheFile();
    void uploadShowsItsProgress();
    void uploadReportsAFileThatCannotBeWritten();
    void uploadTellsOfBytesItSkipped();
    void downloadNotSurelyStoredIsToldAfterTheRecovery_data();
    void downloadNotSurelyStoredIsToldAfterTheRecovery();
    void editsAndButtonsCarryTheirNames();
    void controllerMenuOpensTheThreeDialogs_data();
    void controllerMenuOpensTheThreeDialogs();

private:
    QString writeFile(const char* name, const QByteArray& text);

    // init recreates the fixture for every test, so each test starts with a fresh simulated
    // controller, folder and prompter.
    std::unique_ptr<StageFixture> fx;
    CMainFrame* frame = nullptr;
    // This is the download dialog shown on frame in init. Tests click its button 1034 (Select
    // File) and 1033 (Download File), the texts editsAndButtonsCarryTheirNames checks.
    std::unique_ptr<CDownloadDlg> download;
};

void ControllerProgramDialogsTest::init()
{
    fx = std::make_unique<StageFixture>();
    fx->writeSettings(kExampleLine);  // velocity 1000, low resolution
    frame = fx->start();
    // The dialog gets the fixture's prompter, so file names and slot answers are queued in advance
    // and every message it shows is recorded.
    download = std::make_unique<CDownloadDlg>(*frame, fx->prompter, frame);
    download->show();
    // This clears what start put on the wire, so fx->wire() in a test holds only the bytes its own
    // clicks sent.
    fx->device.clearReceived();
}

void ControllerProgramDialogsTest::cleanup()
{
    // The dialog is released first, while frame, which it was built on and parented to, still
    // exists.
    download.reset();
    fx.reset();
    frame = nullptr;
}

QString ControllerProgramDialogsTest::writeFile(const char* name, const QByteArray& text)
{
    // The method shares its name with the free writeFile it wraps, hence the qualified call. Files
    // land in the fixture's folder, and the path is returned for the prompter.
    const QString path = fx->dir.filePath(QString::fromLatin1(name));
    vorix::test::writeFile(path, text);
    return path;
}

void ControllerProgramDialogsTest::downloadFiveLineExampleToSlot4()
{
    QCOMPARE(download->windowTitle(), QString("     Download to Controller"));
    QVERIFY(download->countText()->text().isEmpty());
    // The file name is queued before the click and answers the open file prompt that the click
    // shows.
    fx->prompter.fileName(writeFile("five.dat", kFiveLines));
    download->button(1034)->click();
    // Three of the five lines are downloadable commands.
    QCOMPARE(download->countText()->text(), QString("File contains 3"));
    QCOMPARE(download->commandsText()->text(), QString("downloadable commands"));
    QVERIFY(download->m_bFileSelected);

    // The slot answer is armed before the click that shows the slot prompt.
    answerSlotPrompt(*fx, "4");
    download->button(1033)->click();
    // The wire holds the header, the three records, then the same closing bytes that go out alone
    // when the slot prompt is cancelled.
    QCOMPARE(fx->wire(), hexBytes("64 04 00 03 00 0D") + kFiveLineRecords + hexBytes("6E 0D"));
    // After a download the selection is cleared but the command count remains. The prompter saw
    // only the file prompt, so a successful download shows no message.
    QVERIFY(!download->m_bFileSelected);
    QCOMPARE(download->m_nCommands, 3);  // the list stays for the next download
    QVERIFY(download->isVisible());
    QCOMPARE(fx->prompter.texts(), QStringList{"open file prompt"});
}

void ControllerProgramDialogsTest::moveBeforeAnySpeedLineCarriesTheStoredSetting_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("low") << kResolutionLow << hexBytes("E8 03");
    QTest::newRow("high") << kResolutionHigh << hexBytes("E8 83");
}

void ControllerProgramDialogsTest::moveBeforeAnySpeedLineCarriesTheStoredSetting()
{
    QFETCH(int, resolution);
    QFETCH(QByteArray, word);
    // The file has no speed line, so the first record's leading word comes from frame's
    // resolution. The two rows differ only in that word.
    frame->m_nResolution = resolution;
    fx->prompter.fileName(writeFile("move.dat", "Move, 0, 0, 1\r\n"));
    download->button(1034)->click();
    answerSlotPrompt(*fx, "1");
    download->button(1033)->click();
    QCOMPARE(fx->wire(),
             hexBytes("64 01 00 01 00 0D") + word + hexBytes("00 00 00 00 00 00 00 00 19 00 00 00 6E 0D"));
}

void ControllerProgramDialogsTest::twoFilesAppendAndDownloadTogether()
{
    fx->prompter.fileName(writeFile("five.dat", kFiveLines));
    // Two file names are queued for two clicks. The second file adds its one move to the three
    // already listed, giving 4.
    fx->prompter.fileName(writeFile("one.dat", "Move, 4, 5, 6\r\n"));
    download->button(1034)->click();
    download->button(1034)->click();
    QCOMPARE(download->countText()->text(), QString("File contains 4"));
    answerSlotPrompt(*fx, "2");
    download->button(1033)->click();
    // The one move is appended after the five-line records, under a header for 4.
    QCOMPARE(fx->wire(), hexBytes("64 02 00 04 00 0D") + kFiveLineRecords +
                             hexBytes("E8 03 64 00 00 00 7D 00 00 00 96 00 00 00 6E 0D"));
    QCOMPARE(fx->device.program(2).size(), size_t(4));
}

void ControllerProgramDialogsTest::downloadRearmsAfterACancelledFilePrompt()
{
    fx->prompter.fileName(writeFile("five.dat", kFiveLines));
    download->button(1034)->click();
    answerSlotPrompt(*fx, "3");
    download->button(1033)->click();
    fx->device.clearReceived();

    // After a finished download, a cancelled file prompt selects the list kept from before, so
    // slot 5 gets the same three records.
    fx->prompter.fileName(QString());  // cancelled
    download->button(1034)->click();
    QVERIFY(download->m_bFileSelected);
    answerSlotPrompt(*fx, "5");
    download->button(1033)->click();
    QCOMPARE(fx->wire(), hexBytes("64 05 00 03 00 0D") + kFiveLineRecords + hexBytes("6E 0D"));
}

void ControllerProgramDialogsTest::cancelledSlotPromptSendsOnlyTheRefresh()
{
    fx->prompter.fileName(writeFile("five.dat", kFiveLines));
    download->button(1034)->click();
    // An empty answer cancels the slot prompt. Only the closing bytes go out and the selection is
    // cleared, so the second download click only asks for a file.
    answerSlotPrompt(*fx, QString());
    download->button(1033)->click();
    QCOMPARE(fx->wire(), hexBytes("6E 0D"));
    QVERIFY(!download->m_bFileSelected);
    fx->device.clearReceived();
    download->button(1033)->click();
    QCOMPARE(fx->prompter.texts().last(), QString("Please select a file first!"));
    QVERIFY(fx->device.receivedBytes().empty());
}

void ControllerProgramDialogsTest::downloadNeedsAFileAndReportsOneThatCannotBeOpened()
{
    download->button(1033)->click();
    fx->prompter.fileName(fx->dir.filePath("missing.dat"));
    download->button(1034)->click();
    fx->prompter.fileName(writeFile("none.dat", "Status, 1,2,3\r\nLow, 5\r\n"));  // nothing to download
    download->button(1034)->click();
    download->button(1033)->click();
    const QList<ShownPrompt> shown = fx->prompter.shown();
    // The prompts come in this order: download with nothing selected, the prompt for the missing
    // file and its load error, and the prompt for a file with nothing downloadable. That last one
    // shows no message and selects nothing, so download again asks for a file.
    QCOMPARE(fx->prompter.texts(), (QStringList{"Please select a file first!", "open file prompt",
                                                "Can not load file, please check what is wrong!",
                                                "open file prompt", "Please select a file first!"}));
    // shown[0] is the download refusal and shown[2] the load error. Both use the warning icon,
    // under different captions.
    QCOMPARE(shown[0].caption, QString("DownLoad to Controller"));
    QCOMPARE(shown[0].icon, PromptIcon::Warning);
    QCOMPARE(shown[2].caption, QString("Warning"));
    QCOMPARE(shown[2].icon, PromptIcon::Warning);
    QVERIFY(download->countText()->text().isEmpty());
    QVERIFY(fx->device.receivedBytes().empty());
}

void ControllerProgramDialogsTest::fileThatWouldPassTheStepLimitIsRefused()
{
    // Each copy holds 16384 moves. Adding the second would make 32768 steps, one too many, so the
    // whole second file is refused and the first stays selected.
    QByteArray lines;
    for (int i = 0; i < 16384; ++i)
        lines += "Move, 1, 2, 3\r\n";
    const QString half = writeFile("half.dat", lines);
    fx->prompter.fileName(half);
    fx->prompter.fileName(half);
    download->button(1034)->click();
    download->button(1034)->click();  // 32768 steps: one too many
    QCOMPARE(fx->prompter.texts().last(), QString(kListTooLong));
    QCOMPARE(fx->prompter.shown().last().caption, QString("DownLoad to Controller"));
    QCOMPARE(fx->prompter.shown().last().icon, PromptIcon::Warning);
    QCOMPARE(download->m_nCommands, 16384);
    QCOMPARE(download->countText()->text(), QString("File contains 16384"));
    QVERIFY(download->m_bFileSelected);
}

void ControllerProgramDialogsTest::slotPromptRefusesWithTheUsualMessages_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Out-of-range and non-integer text get different messages. 99999999999 does not fit an int
    // yet is still called out of range, while 2.5 and empty text count as not integers.
    QTest::newRow("zero") << "0"
                          << "Please enter an integer between 1 and 10.";
    QTest::newRow("eleven") << "11"
                            << "Please enter an integer between 1 and 10.";
    QTest::newRow("far beyond") << "99999999999"
                                << "Please enter an integer between 1 and 10.";
    QTest::newRow("text") << "abc"
                          << "Please enter an integer.";
    QTest::newRow("fraction") << "2.5"
                              << "Please enter an integer.";
    QTest::newRow("empty") << ""
                           << "Please enter an integer.";
}

void ControllerProgramDialogsTest::slotPromptRefusesWithTheUsualMessages()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    CProgramDestDlg prompt(fx->prompter);
    prompt.show();
    prompt.edit()->setText(typed);
    // The button named "1" accepts the prompt, and a refused value keeps it open with one warning.
    prompt.findChild<QPushButton*>("1")->click();
    QVERIFY(prompt.isVisible());
    QCOMPARE(fx->prompter.texts(), QStringList{message});
    QCOMPARE(fx->prompter.shown()[0].caption, QString("Vorix"));
    QCOMPARE(fx->prompter.shown()[0].icon, PromptIcon::Warning);
    // Spaces around the number are allowed, and 10 is the top of the range. The accepted value
    // closes the prompt with no further message.
    prompt.edit()->setText(" 10 ");
    prompt.findChild<QPushButton*>("1")->click();
    QVERIFY(!prompt.isVisible());
    QCOMPARE(prompt.m_nProgram, 10);
    QCOMPARE(fx->prompter.shown().size(), 1);
}

void ControllerProgramDialogsTest::downloadShowsItsProgress()
{
    QByteArray lines;
    for (int i = 0; i < 5; ++i)
        lines += "Move, " + QByteArray::number(i) + ", 0, 0\r\n";
    fx->prompter.fileName(writeFile("five.dat", lines));
    download->button(1034)->click();
    // A timer of the window runs during the download: the program goes on handling its events, and
    // sees the progress window on top of everything, with no way to cut the download short. Of no
    // interval, it runs each time the window handles its events, so it sees every label.
    QStringList seen;
    bool blocksOthers = true;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<CTransferProgress*>(QApplication::activeModalWidget());
        if (!progress)
            return;
        // blocksOthers stays true only if every progress window seen was application-modal.
        blocksOthers = blocksOthers && progress->windowModality() == Qt::ApplicationModal;
        // Rejecting and closing each window is the attempt to cut the download short. Program 7
        // still receives all five steps.
        progress->reject();
        progress->close();
        // Consecutive ticks often see the same label, so only a change is recorded.
        if (seen.isEmpty() || seen.last() != progress->label()->text())
            seen << progress->label()->text();
    });
    watcher.start();
    answerSlotPrompt(*fx, "7");
    download->button(1033)->click();
    watcher.stop();
    QVERIFY(blocksOthers);
    // Every step is shown in turn: the window handles its events after each (and then pauses).
    QStringList expected;
    // Five moves give labels from step 0 to step 5 of 5.
    for (int step = 0; step <= 5; ++step)
        expected << QStringLiteral("Sending step %1 of 5 to program 7").arg(step);
    QCOMPARE(seen.join(" | "), expected.join(" | "));
    QCOMPARE(fx->device.program(7).size(), size_t(5));
    // No progress window is left open once the download returns.
    QVERIFY(!QApplication::activeModalWidget());
}

void ControllerProgramDialogsTest::uploadSlot10WritesTheFile()
{
    CUploadDlg upload(*frame, fx->prompter, frame);
    upload.show();
    QCOMPARE(upload.windowTitle(), QString("     Upload Program from Controller"));
    // Slot 1 is checked when the dialog opens, and the click picks slot 10.
    QVERIFY(upload.slotButton(1)->isChecked());
    fx->device.setProgram(10, kFiveLineStored);
    upload.slotButton(10)->click();
    const QString path = fx->dir.filePath("up.dat");
    fx->prompter.fileName(path);
    // The button named "1041" asks for the save file, then reads the slot into it.
    upload.findChild<QPushButton*>("1041")->click();
    QCOMPARE(fx->wire(), hexBytes("75 0A 00 0D"));
    QCOMPARE(readFile(path), kFiveLinesUploaded);
    QCOMPARE(fx->prompter.texts(), QStringList{"save file prompt"});

    // Cancelled prompt: nothing at all.
    fx->device.clearReceived();
    fx->prompter.fileName(QString());
    upload.findChild<QPushButton*>("1041")->click();
    QVERIFY(fx->device.receivedBytes().empty());
}

void ControllerProgramDialogsTest::uploadShowsItsProgress()
{
    CUploadDlg upload(*frame, fx->prompter, frame);
    upload.show();
    fx->device.setProgram(4, kFiveLineStored);
    upload.slotButton(4)->click();
    fx->prompter.fileName(fx->dir.filePath("up.dat"));
    // The window handles its events after each step read: a timer of no interval sees every label.
    QStringList seen;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<CTransferProgress*>(QApplication::activeModalWidget());
        if (progress && (seen.isEmpty() || seen.last() != progress->label()->text()))
            seen << progress->label()->text();
    });
    watcher.start();
    upload.findChild<QPushButton*>("1041")->click();
    watcher.stop();
    // Upload labels count from 1 up to the three stored steps, where the download's count from 0.
    QCOMPARE(seen, (QStringList{"Reading step 1 of 3 from program 4", "Reading step 2 of 3 from program 4",
                                "Reading step 3 of 3 from program 4"}));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(readFile(fx->dir.filePath("up.dat")), kFiveLinesUploaded);
}

void ControllerProgramDialogsTest::uploadTellsOfBytesItSkipped()
{
    CUploadDlg upload(*frame, fx->prompter, frame);
    upload.show();
    // The stored step {500, 250, -500, 750} comes back as Low, 500 and a move of 10, -20, 30, each
    // position divided by 25.
    fx->device.setProgram(1, {{500, 250, -500, 750}});
    // The behaviour adds three bytes to the answer. The file is still written, and the message
    // reports those 3 as skipped, with a warning icon.
    fx->device.setBehaviour({false, false, 0, {0x20, 0x20, 0x20}});
    const QString path = fx->dir.filePath("padded.dat");
    fx->prompter.fileName(path);
    upload.findChild<QPushButton*>("1041")->click();
    QCOMPARE(readFile(path), QByteArray("Low,  500\r\nMove, 10, -20, 30\r\n"));
    QCOMPARE(fx->prompter.texts(), (QStringList{"save file prompt", QString(kUploadSkipped).arg(3)}));
    QCOMPARE(fx->prompter.shown().last().icon, PromptIcon::Warning);
}

void ControllerProgramDialogsTest::downloadNotSurelyStoredIsToldAfterTheRecovery_data()
{
    QTest::addColumn<bool>("cutOff");
    QTest::newRow("the line fails during the records") << true;
    QTest::newRow("the closing refresh is not answered") << false;
}

void ControllerProgramDialogsTest::downloadNotSurelyStoredIsToldAfterTheRecovery()
{
    QFETCH(bool, cutOff);
    // The fake clock stays until onCommChoice, run during the recovery, puts back a
    // SystemLinkClock.
    frame->commands().link().setClock(std::make_unique<FakeLinkClock>());
    fx->prompter.fileName(writeFile("five.dat", kFiveLines));
    download->button(1034)->click();
    fx->prompter.answer(PromptAnswer::Yes);
    std::jthread unplug;
    if (cutOff) {
        fx->onCommChoice = [this](LinkSettings& chosen) {
            QVERIFY(fx->device.start());
            frame->commands().link().ports().map("COM2", QString::fromStdString(fx->device.devicePath()));
            chosen.m_strPort = "COM2";
            frame->commands().link().setClock(std::make_unique<SystemLinkClock>());
        };
        // The thread waits 1 ms at a time for 6 + 14 bytes, the 6-byte header and one 14-byte
        // record, then closes the line mid-download. The recovery restarts the device and maps
        // COM2 to it.
        unplug = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested() &&
                   !fx->device.waitForReceived(6 + 14, std::chrono::milliseconds(1))) {
            }
            if (!stop.stop_requested())
                fx->device.closeLine();
        });
    } else {
        // Here the line stays up, and the fault is set so that, as the row name says, the closing
        // refresh gets no answer. onCommChoice clears it.
        fx->device.setFault({sim::FaultMode::Silent, 0, 1, 'n'});
        fx->onCommChoice = [this](LinkSettings&) {
            fx->device.setFault({});
            frame->commands().link().setClock(std::make_unique<SystemLinkClock>());
        };
    }
    answerSlotPrompt(*fx, "4");
    download->button(1033)->click();
    // Assigning an empty jthread asks the thread to stop and joins it, so it cannot close the line
    // once the test moves on.
    unplug = {};
    // The message told depends on where the link failed. Either way it names slot 4, and the
    // selection is cleared.
    const QString told = QString(cutOff ? kDownloadCutOff : kDownloadUnconfirmed).arg(4);
    QCOMPARE(fx->prompter.texts(), (QStringList{"open file prompt", kCannotCommunicate, told}));
    QCOMPARE(fx->prompter.shown().last().icon, PromptIcon::Warning);
    QVERIFY(!download->m_bFileSelected);
}

void ControllerProgramDialogsTest::uploadReportsAFileThatCannotBeWritten()
{
    CUploadDlg upload(*frame, fx->prompter, frame);
    upload.show();
    // A path in a folder that does not exist cannot be opened for writing. Nothing goes on the
    // wire, and this warning shows no icon.
    fx->prompter.fileName(fx->dir.filePath("no/such/dir/up.dat"));
    upload.findChild<QPushButton*>("1041")->click();
    QCOMPARE(fx->prompter.texts().last(),
             QString("Can not open file to write, please make sure the file is valid!"));
    QCOMPARE(fx->prompter.shown().last().caption, QString("Warning"));
    QCOMPARE(fx->prompter.shown().last().icon, PromptIcon::None);
    QVERIFY(fx->device.receivedBytes().empty());
}

void ControllerProgramDialogsTest::editsAndButtonsCarryTheirNames()
{
    CProgramDestDlg destination(fx->prompter);
    QCOMPARE(destination.edit()->accessibleName(), QString("Enter Program Number (1..10)"));
    CSelectProgramDlg select(*frame, fx->prompter);
    QCOMPARE(select.edit()->accessibleName(), QString("Enter Previously Saved Program Number (1..10)"));
    CUploadDlg upload(*frame, fx->prompter);
    QCOMPARE(upload.slotButton(7)->accessibleName(), QString("Program 7"));
    QCOMPARE(download->button(1034)->text(), QString("Select File"));
    QCOMPARE(download->button(1033)->text(), QString("Download File"));
    QCOMPARE(download->button(2)->text(), QString("Exit"));
}

void ControllerProgramDialogsTest::controllerMenuOpensTheThreeDialogs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title");
    QTest::newRow("download") << int(res::ID_CTRL_DOWNLOAD) << "     Download to Controller";
    QTest::newRow("execute") << int(res::ID_CTRL_EXECUTE) << "    Execute Program Stored in Controller";
    QTest::newRow("upload") << int(res::ID_CTRL_UPLOAD) << "     Upload Program from Controller";
}

void ControllerProgramDialogsTest::controllerMenuOpensTheThreeDialogs()
{
    QFETCH(int, command);
    QFETCH(QString, title);
    // The dialog from init is removed, so the modal the action opens is the only one.
    download.reset();
    QString seen;
    // The handler records the title and clicks the button named "2", closing the dialog so that
    // trigger returns.
    fx->modals.expect([&seen](QWidget* modal) {
        seen = modal->windowTitle();
        modal->findChild<QPushButton*>("2")->click();
    });
    frame->action(command)->trigger();
    QCOMPARE(seen, title);
}

// QTEST_MAIN builds a QApplication, which the dialogs need.
QTEST_MAIN(ControllerProgramDialogsTest)
#include "ControllerProgramDialogsTest.moc"
