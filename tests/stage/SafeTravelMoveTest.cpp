// The safe travel in the stage window, on the simulated controller: a target outside the box puts
// nothing on the wire and tells the user why, whichever control asked for it, and a run ends before
// its first line outside the box.
#include "RunFixture.h"
#include "TestFiles.h"
#include "ctrlprog/CDownloadDlg.h"
#include "ctrlprog/CExecStoredDlg.h"
#include "hostprog/CHostProgramsDlg.h"
#include "hostprog/PathRunner.h"
#include "link/SafeTravel.h"
#include "res/Resources.h"
#include "setup/CSafeTravelDlg.h"
#include "stage/CStageStatusBar.h"
#include "stage/ControlsBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <QLineEdit>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

namespace {

const char* const kBoxFile = "on 1\nX -100 200\nY -12700 12700\nZ -2000 1000\n";

void writeBox(StageFixture& fx, const QByteArray& text)
{
    writeFile(fx.dir.filePath(kSafeTravelFileName), text);
}

}  // namespace

class SafeTravelMoveTest : public QObject {
    Q_OBJECT
private slots:
    void typedMovesAgainstTheBox_data();
    void typedMovesAgainstTheBox();
    void aRefusedStepLeavesTheNextStepFromWhereTheStageIs();
    void aDamagedFileRefusesEveryMove();
    void aHostRunEndsBeforeItsFirstLineOutsideTheBox();
    void aPathEndsBeforeItsFirstLineOutsideTheBox();
    void limitsSetAtTheBenchHoldForTheNextMove();
    void aListLeavingTheBoxIsNotDownloaded();
    void theExecuteDialogSaysARelativeRunIsNotChecked_data();
    void theExecuteDialogSaysARelativeRunIsNotChecked();
};

void SafeTravelMoveTest::typedMovesAgainstTheBox_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("refusal");  // empty: the move goes
    QTest::newRow("inside") << QStringList{"100", "5000", "-1500"} << QString();
    QTest::newRow("on the bounds") << QStringList{"-100", "-12700", "1000"} << QString();
    QTest::newRow("Z past its maximum")
        << QStringList{"0", "0", "1500"}
        << QString::fromUtf8("Z 1500 µm is outside the safe travel (−2000 to 1000 µm). Nothing was moved.");
    QTest::newRow("X one micrometre under its minimum")
        << QStringList{"-101", "0", "0"}
        << QString::fromUtf8("X −101 µm is outside the safe travel (−100 to 200 µm). Nothing was moved.");
}

void SafeTravelMoveTest::typedMovesAgainstTheBox()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, refusal);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, kBoxFile);
    CMainFrame* frame = fx.start();
    frame->controlsBar()->edit(1001)->setText(edits[0]);
    frame->controlsBar()->edit(1003)->setText(edits[1]);
    frame->controlsBar()->edit(1004)->setText(edits[2]);
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();
    if (refusal.isEmpty()) {
        const StagePosition target{edits[0].toInt() * 25, edits[1].toInt() * 25, edits[2].toInt() * 25};
        QCOMPARE(commandsOnWire(fx.wire()),
                 (QList<QByteArray>{protocol::move(target), protocol::positionRequest(),
                                    protocol::positionRequest()}));
        QVERIFY(fx.prompter.texts().isEmpty());
    } else {
        QCOMPARE(fx.wire(), QByteArray());
        QCOMPARE(fx.prompter.texts(), QStringList{refusal});
        QCOMPARE(fx.prompter.shown()[0].icon, PromptIcon::Warning);
        QCOMPARE(frame->m_posCurrent, (StagePosition{0, 0, 0}));
        QVERIFY(frame->controlsBar()->button(1000)->isEnabled());
    }
    QVERIFY(!frame->m_bBusy);
}

void SafeTravelMoveTest::aRefusedStepLeavesTheNextStepFromWhereTheStageIs()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, kBoxFile);
    fx.device.setPosition({150 * 25, 0, 0});
    CMainFrame* frame = fx.start();
    frame->controlsBar()->setStepSizeText("100");
    fx.device.clearReceived();
    frame->controlsBar()->button(1014)->click();  // X+ to 250 um: outside
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "X 250 µm is outside the safe travel (−100 to 200 µm). Nothing was moved.")});
    frame->controlsBar()->button(1016)->click();  // X- from 150, not from the refused 250
    QCOMPARE(lastMove(fx.wire()), (StagePosition{50 * 25, 0, 0}));
}

void SafeTravelMoveTest::aDamagedFileRefusesEveryMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, "on 1\nX -100 200\n");
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    frame->controlsBar()->button(1000)->click();  // 0 0 0, where the stage already is
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts().size(), 1);
    QVERIFY(fx.prompter.texts()[0].contains("cannot be read"));
}

void SafeTravelMoveTest::aHostRunEndsBeforeItsFirstLineOutsideTheBox()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nLow, 500\r\nMove, 0, 0, 1500\r\nMove, 20, 0, 0\r\n");
    CHostProgramsDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    button(&dialog, 1063)->click();
    button(&dialog, 1064)->click();
    QCOMPARE(fx.wire(), moveWire(10) + protocol::velocity(500) + storedVelocityWire());
    QCOMPARE(fx.prompter.texts(),
             (QStringList{"open file prompt", QString::fromUtf8("Z 1500 µm is outside the safe travel "
                                                                "(−2000 to 1000 µm). Nothing was moved.")}));
    QVERIFY(dialog.runner().m_bIdle);
    QVERIFY(dialog.runner().m_bHalted);  // a Loop stops there too
}

void SafeTravelMoveTest::aPathEndsBeforeItsFirstLineOutsideTheBox()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nMove, 300, 0, 0\r\nMove, 20, 0, 0\r\n");
    PathRunner path(*fx.frame, fx.prompter);
    path.run(file, fx.frame.get());
    QCOMPARE(fx.wire(), moveWire(10));
    QCOMPARE(fx.prompter.texts().size(), 1);
}

// Jog to the edge, take the bound from there, turn the limits on: the file is written, the status bar
// says so, and a move past the bound sends nothing.
void SafeTravelMoveTest::limitsSetAtTheBenchHoldForTheNextMove()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    fx.device.setPosition({0, 0, 40 * 25});
    CMainFrame* frame = fx.start();
    QVERIFY(!frame->statusPanes()->safeTravelLabel()->isVisibleTo(frame->statusPanes()));
    QString title;
    fx.modals.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<CSafeTravelDlg*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->useCurrentButton(2, 1)->click();  // Z maximum from where the stage is
        dialog->enabledBox()->setChecked(true);
        dialog->findChild<QPushButton*>("1")->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    frame->action(res::ID_SETUP_SAFE_TRAVEL)->trigger();
    QCOMPARE(title, QString("Safe Travel"));
    QVERIFY(fx.prompter.texts().isEmpty());
    QCOMPARE(loadSafeTravelFile(fx.dir.filePath(kSafeTravelFileName)).values.axes[2],
             (AxisRange{-12700, 40}));
    QVERIFY(frame->statusPanes()->safeTravelLabel()->isVisibleTo(frame->statusPanes()));
    QCOMPARE(frame->statusPanes()->safeTravelLabel()->text(), QString("Safe travel on"));
    frame->controlsBar()->setStepSizeText("1");
    fx.device.clearReceived();
    frame->controlsBar()->button(1018)->click();  // Z+ (down) past the bound
    QCOMPARE(fx.wire(), QByteArray());
    QCOMPARE(fx.prompter.texts(),
             QStringList{QString::fromUtf8(
                 "Z 41 µm is outside the safe travel (−12700 to 40 µm). Nothing was moved.")});
}

void SafeTravelMoveTest::aListLeavingTheBoxIsNotDownloaded()
{
    RunFixture fx;
    writeBox(fx, kBoxFile);
    fx.frame->commands().safeTravel().take(loadSafeTravelFile(safeTravelFilePath()), safeTravelFilePath());
    const QString file = fx.writeFile("Move, 10, 0, 0\r\nPause \r\nMove, 0, 0, 1500\r\n");
    CDownloadDlg dialog(*fx.frame, fx.prompter, fx.frame.get());
    fx.prompter.fileName(file);
    dialog.button(1034)->click();  // Select File
    dialog.button(1033)->click();  // Download File: nothing was taken
    QCOMPARE(
        fx.prompter.texts(),
        (QStringList{"open file prompt",
                     QString::fromUtf8("Line 3: Z 1500 µm is outside the safe travel (−2000 to 1000 µm), so "
                                       "the list is not downloaded."),
                     "Please select a file first!"}));
    QCOMPARE(fx.wire(), QByteArray());
}

void SafeTravelMoveTest::theExecuteDialogSaysARelativeRunIsNotChecked_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("noted");
    QTest::newRow("on, Relative") << QByteArray(kBoxFile) << true << true;
    QTest::newRow("on, Absolute") << QByteArray(kBoxFile) << false << false;
    QTest::newRow("off, Relative") << QByteArray("on 0\nX 0 0\nY 0 0\nZ 0 0\n") << true << false;
}

void SafeTravelMoveTest::theExecuteDialogSaysARelativeRunIsNotChecked()
{
    QFETCH(QByteArray, box);
    QFETCH(bool, relative);
    QFETCH(bool, noted);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    writeBox(fx, box);
    CMainFrame* frame = fx.start();
    CExecStoredDlg dialog(*frame, fx.prompter, frame);
    dialog.show();
    QVERIFY(!dialog.relativeNote()->isVisible());
    (relative ? dialog.relativeButton() : dialog.absoluteButton())->click();
    QCOMPARE(dialog.relativeNote()->isVisible(), noted);
    QCOMPARE(dialog.relativeNote()->text(), QString::fromLatin1(kRelativeRunNotChecked));
}

QTEST_MAIN(SafeTravelMoveTest)
#include "SafeTravelMoveTest.moc"
