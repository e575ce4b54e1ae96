// The stage window from start to close on the simulated controller: the settings file and its
// fallback, what goes over the wire at start-up, the window's first texts, and what is saved.
#include "StageFixture.h"
#include "link/Protocol.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

// Each slot is one case, run by QtTest in declaration order; a slot followed by one ending in
// _data runs once per row that the _data slot adds.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void exampleSettingsLineStartsTheWindow();
    void settingsSpreadOverLinesOrTabsLoadAlike_data();
    void settingsSpreadOverLinesOrTabsLoadAlike();
    void invalidOrMissingFileAsksForThePortFirst_data();
    void invalidOrMissingFileAsksForThePortFirst();
    void secondPortSelectsTheSecondRadio();
    void baudChoiceFollowsTheStoredLineSettings();
    void startupBytesAreTwoPositionRequestsThenTheVelocity_data();
    void startupBytesAreTwoPositionRequestsThenTheVelocity();
    void statusBarTextsAtStartup_data();
    void statusBarTextsAtStartup();
    void typedStepSizeIsSavedAndShownNextTime();
    void closingSavesAllTwentyFields();
    void unwritableSettingsFileIsToldAndShutDownGoesOn();
    void silentControllerAtStartupAnsweredNoWritesNothing();
};

// kExampleLine holds twenty space-separated fields: the port, five X Y Z presets (Home first, then
// Position1 at fields 4 to 6), velocity, resolution, step size and line settings.
void StartupTest::exampleSettingsLineStartsTheWindow()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    // Positions are in microsteps: 2500, -2500 and 25 show as 100, -100 and 1 in the edits, at 25
    // microsteps per unit.
    fx.device.setPosition({2500, -2500, 25});
    CMainFrame* frame = fx.start();
    // A valid file skips the communications choice entirely.
    QCOMPARE(fx.commChoices, 0);
    QCOMPARE(fx.settings.m_strPort, QString("COM1"));
    QCOMPARE(fx.settings.m_strSettings, QString("9600,N,8,1"));
    QCOMPARE(frame->stage().preset(Preset::Position1), (UmPosition{100, 200, -300}));
    QCOMPARE(frame->m_wVelocity, uint16_t(1000));
    QCOMPARE(frame->m_nResolution, 1019);
    QCOMPARE(frame->controlsBar()->stepSizeText(), QString("250"));
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM1)"));
    QCOMPARE(frame->controlsBar()->connectionLabel()->text(), QString("Vorix is connected via COM1"));
    // The whole window, its frame included, is 870 x 670 at (80, 30).
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // Without a drawn frame, frameGeometry would equal geometry and the size check below would not
    // test the outer frame.
    QVERIFY(frame->frameGeometry() != frame->geometry());  // the platform draws a frame
    QCOMPARE(frame->frameGeometry(), QRect(80, 30, 870, 670));
    QCOMPARE(frame->controlsBar()->edit(1001)->text(), QString("100"));
    QCOMPARE(frame->controlsBar()->edit(1003)->text(), QString("-100"));
    QCOMPARE(frame->controlsBar()->edit(1004)->text(), QString("1"));
    // The drawn marker already matches the position read back from the controller at start-up.
    QCOMPARE(frame->m_posDrawn, frame->stage().position());
}

// Any mix of spaces, LF, CRLF and tabs separates the fields, so both rows must load like
// kExampleLine.
void StartupTest::settingsSpreadOverLinesOrTabsLoadAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("lines") << QByteArray(
        "COM1\n0 0 0\n100 200 -300\r\n0 0 0 0 0 0 0 0 0\n1000 1019 250\n9600,N,8,1");
    QTest::newRow("tabs") << QByteArray(
        "COM1\t0\t0\t0\t100\t200\t-300\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1000\t1019\t250\t9600,N,8,1");
}

void StartupTest::settingsSpreadOverLinesOrTabsLoadAlike()
{
    QFETCH(QByteArray, content);
    StageFixture fx;
    fx.writeSettings(content);
    CMainFrame* frame = fx.start();
    QCOMPARE(fx.commChoices, 0);
    QCOMPARE(frame->stage().preset(Preset::Position1), (UmPosition{100, 200, -300}));
    QCOMPARE(fx.settings.m_strSettings, QString("9600,N,8,1"));
    QCOMPARE(frame->controlsBar()->stepSizeText(), QString("250"));
}

// Each row is rejected: the fixture maps only COM1 to COM4, port names are matched
// case-sensitively, and an empty file has no fields.
void StartupTest::invalidOrMissingFileAsksForThePortFirst_data()
{
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no file") << false << QByteArray();
    QTest::newRow("COM5") << true
                          << QByteArray("COM5 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 2000 1021 37 19200,N,8,1");
    QTest::newRow("COM12") << true
                           << QByteArray(
                                  "COM12 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 2000 1021 37 4800,N,8,1");
    QTest::newRow("com1") << true
                          << QByteArray("com1 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 2000 1021 37 9600,N,8,1");
    QTest::newRow("empty") << true << QByteArray();
}

void StartupTest::invalidOrMissingFileAsksForThePortFirst()
{
    QFETCH(bool, writeFile);
    QFETCH(QByteArray, content);
    StageFixture fx;
    if (writeFile)
        fx.writeSettings(content);
    // The choice made here stands in for the user's; radio id 1025 belongs to COM3, as the next
    // two tests also show.
    fx.onCommChoice = [](LinkSettings& chosen) {
        chosen.m_strPort = "COM3";
        chosen.m_nPortRadio = 1025;
    };
    CMainFrame* frame = fx.start();
    QCOMPARE(fx.commChoices, 1);
    // The recovery flag is set only while the choice runs, and no window is visible yet, so the
    // port is asked before the frame shows.
    QVERIFY(fx.recoveryFlagDuringChoice);
    QCOMPARE(fx.windowsShownDuringChoice, 0);
    QVERIFY(!fx.settings.m_bRecoveryOpen);
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM3)"));
    // Every value read from a rejected file is replaced by the defaults.
    QCOMPARE(frame->stage().preset(Preset::Position1), (UmPosition{0, 0, 0}));
    QCOMPARE(frame->m_wVelocity, uint16_t(1000));
    QCOMPARE(frame->m_nResolution, 1019);
    QCOMPARE(frame->controlsBar()->stepSizeText(), QString("250"));
}

void StartupTest::secondPortSelectsTheSecondRadio()
{
    StageFixture fx;
    fx.writeSettings("COM2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    CMainFrame* frame = fx.start();
    // The radio id follows the port: COM2 gives 1024 and COM3 gives 1025.
    QCOMPARE(fx.settings.m_nPortRadio, 1024);
    QCOMPARE(frame->windowTitle(), QString("Vorix (COM2)"));
    QCOMPARE(frame->controlsBar()->connectionLabel()->text(), QString("Vorix is connected via COM2"));
}

void StartupTest::baudChoiceFollowsTheStoredLineSettings()
{
    StageFixture fx;
    fx.writeSettings("COM3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 19200,N,8,1");
    fx.start();
    QCOMPARE(fx.settings.m_nPortRadio, 1025);
    // The baud radio is derived from the first part of the line settings, 19200 here.
    QCOMPARE(fx.settings.m_nBaudRadio, 1030);
    QCOMPARE(fx.settings.m_strBaud, QString("19200"));
}

void StartupTest::startupBytesAreTwoPositionRequestsThenTheVelocity_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    // Expected bytes: 'c' CR twice, then 'V', the velocity as a little-endian word and CR. 1000 is
    // 0x03E8, so E8 03; 2000 is 0x07D0, so D0 07.
    QTest::newRow("low 1000") << QByteArray(kExampleLine) << hexBytes("63 0D 63 0D 56 E8 03 0D");
    // Unlike program steps, which add 0x8000 at high resolution, the start-up velocity word keeps
    // bit 15 clear at resolution 1021.
    QTest::newRow("high 1000: bit 15 stays clear")
        << QByteArray("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1021 250 9600,N,8,1")
        << hexBytes("63 0D 63 0D 56 E8 03 0D");
    QTest::newRow("high 2000") << QByteArray("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2000 1021 250 9600,N,8,1")
                               << hexBytes("63 0D 63 0D 56 D0 07 0D");
}

void StartupTest::startupBytesAreTwoPositionRequestsThenTheVelocity()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    StageFixture fx;
    fx.writeSettings(content);
    fx.start();
    // The bytes reach the simulator asynchronously, so the test waits until the expected count has
    // arrived, for at most two seconds.
    QVERIFY(fx.device.waitForReceived(expected.size(), std::chrono::seconds(2)));
    // Comparing hex strings makes a mismatch print readable bytes.
    QCOMPARE(fx.wire().toHex(' '), expected.toHex(' '));
}

void StartupTest::statusBarTextsAtStartup_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("pane0");
    // The leading tabs set alignment: one tab centres a pane, two right-align it, and the label
    // shows the text without them.
    QTest::newRow("low") << 1019 << "\tRes:   LOW";
    QTest::newRow("high") << 1021 << "\tRes:   HIGH";
}

void StartupTest::statusBarTextsAtStartup()
{
    QFETCH(int, resolution);
    QFETCH(QString, pane0);
    StageFixture fx;
    fx.writeSettings(QStringLiteral("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 %1 250 9600,N,8,1")
                         .arg(resolution)
                         .toLatin1());
    CMainFrame* frame = fx.start();
    CStageStatusBar* bar = frame->statusPanes();
    const QStringList expected{
        pane0,   "\tVelocity:   1000", "\t\tDesired Position:   X", "\tundefined", "\t\tY", "\tundefined",
        "\t\tZ", "\tundefined"};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(bar->paneText(i), expected[i]);
    QCOMPARE(bar->pane(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(bar->pane(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(bar->pane(0)->text(), pane0.mid(1));
    QCOMPARE(bar->pane(2)->frameShape(), QFrame::NoFrame);
    QCOMPARE(bar->pane(3)->frameShape(), QFrame::Panel);
    // The widths add up to 710, and pane edges fall at 115, 250, 425, 500, 530, 605, 635 and 710.
    const int widths[] = {115, 135, 175, 75, 30, 75, 30, 75};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(bar->pane(i)->width(), widths[i]);
    // x = 130 lies in pane 1, x = 10 in pane 0, x = 300 in pane 2, which has no tip, and x = 700
    // in pane 7, the Z value.
    QCOMPARE(CStageStatusBar::toolTipAt({130, 10}), QString("Current Velocity (Double Click)"));
    QCOMPARE(CStageStatusBar::toolTipAt({10, 10}), QString("Current Resolution (Double Click)"));
    QCOMPARE(CStageStatusBar::toolTipAt({300, 10}), QString());
    QCOMPARE(CStageStatusBar::toolTipAt({700, 10}), QString("Current Z Position"));
}

void StartupTest::typedStepSizeIsSavedAndShownNextTime()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("37");
    frame->close();
    // Closing writes the file, and the step size is field 18 counting from zero.
    QCOMPARE(fx.settingsOnDisk().split(' ').value(18), QByteArray("37"));
    // The first frame is dropped before the second start, so only the file on disk carries the
    // value across.
    fx.frame.reset();
    CMainFrame* again = fx.start();
    QCOMPARE(again->controlsBar()->stepSizeText(), QString("37"));
}

void StartupTest::closingSavesAllTwentyFields()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    // Home is saved in fields 1 to 3 and Position3 in fields 10 to 12, which is how the expected
    // line below is built.
    frame->stage().setPreset(Preset::Home, {-1, 2, -3});
    frame->stage().setPreset(Preset::Position3, {12700, -12700, 0});
    frame->close();
    QCOMPARE(fx.settingsOnDisk(),
             QByteArray("COM1 -1 2 -3 100 200 -300 0 0 0 12700 -12700 0 0 0 0 1000 1019 250 9600,N,8,1"));
    // A successful save shows no prompt, and closing also closes the link.
    QVERIFY(fx.prompter.shown().isEmpty());
    QVERIFY(!frame->link().isOpen());
}

void StartupTest::unwritableSettingsFileIsToldAndShutDownGoesOn()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    // Something that is not a file now stands where the settings file must go.
    QFile::remove(fx.dir.filePath("Vorix.ini"));
    // A non-empty folder stands at the settings path, so the write fails and the folder cannot
    // simply be replaced.
    QVERIFY(QDir(fx.dir.path()).mkpath("Vorix.ini/keep"));
    frame->close();
    // The failure brings up exactly one plain OK prompt, and shutdown still closes the link and
    // hides the window.
    QCOMPARE(fx.prompter.shown().size(), 1);
    QCOMPARE(fx.prompter.shown().first().text, QString("ini wrong"));
    QCOMPARE(fx.prompter.shown().first().caption, QString("Vorix"));
    QCOMPARE(fx.prompter.shown().first().icon, PromptIcon::None);
    QCOMPARE(fx.prompter.shown().first().buttons, PromptButtons::Ok);
    QVERIFY(!frame->link().isOpen());
    QVERIFY(!frame->isVisible());
    QVERIFY(QFileInfo(fx.dir.filePath("Vorix.ini/keep")).isDir());
}

void StartupTest::silentControllerAtStartupAnsweredNoWritesNothing()
{
    // Laid out unlike the program writes it, so that any save would show.
    const QByteArray original = QByteArray(kExampleLine).replace(' ', "\n");
    {
        StageFixture fx;
        fx.writeSettings(original);
        fx.device.setFault({sim::FaultMode::Silent});
        // With the fake clock, the silent controller's reply time-outs pass in milliseconds
        // instead of seconds.
        fx.fakeClock = true;
        // Answering No to the communication-failure prompt makes the program exit with code -1.
        // The fixture's ExitTrap turns that exit into the exception caught below.
        fx.prompter.answer(PromptAnswer::No);
        try {
            fx.start();
            QFAIL("the program should have ended");
        } catch (const ProcessExitRequested& exit) {
            QCOMPARE(exit.code, -1);
        }
        QCOMPARE(fx.prompter.shown().size(), 1);
        QVERIFY(fx.prompter.shown().first().text.startsWith("Cannot communicate with the controller."));
        // The frame is destroyed before the file is read, so any save made during destruction
        // would also show up.
        fx.frame.reset();
        QCOMPARE(fx.settingsOnDisk(), original);
    }
}

// QTEST_MAIN builds the QApplication that the windows need, then runs every slot.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
