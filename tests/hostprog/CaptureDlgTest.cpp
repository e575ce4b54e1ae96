// The capture window on the stage window: its controls and their names, captures in front of the
// selected row, the count field, and that an unsaved list is never dropped without a question.
#include "RunFixture.h"
#include "hostprog/dialogs/CCaptureDlg.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;

namespace {

// Triggers the stage window's capture action, then takes the frame's capture dialog; qobject_cast
// gives null if the frame holds no dialog or one of another type, which callers check with
// QVERIFY.
CCaptureDlg* openCapture(RunFixture& fx)
{
    fx.frame->action(res::ID_HOST_CAPTURE)->trigger();
    return qobject_cast<CCaptureDlg*>(fx.frame->captureDialog());
}

// Collects the list widget's item texts from row 0 down, so comparisons see both the content and
// the order of the rows.
QStringList rows(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

}  // namespace

// Each slot builds its own RunFixture, so no window, list or prompter answer carries over from one
// test to the next.
class CaptureDlgTest : public QObject {
    Q_OBJECT
private slots:
    void controlsCarryTheirTextsAndNames();
    void capturesGoInFrontOfTheSelectedRow();
    void exitWithAnUnsavedListAsksFirst();
    void closingTheStageWindowAsksAboutAnUnsavedList();
    void duringAMoveNothingInTheCaptureWindowStandsBeforeStop();
    // Qt Test runs this _data slot first and runs the next slot once per row, which reads its
    // column with QFETCH.
    void closingDuringAMoveAsksAboutTheListOnlyWhenTheCloseHappens_data();
    void closingDuringAMoveAsksAboutTheListOnlyWhenTheCloseHappens();
    void closingWithABusyFlagLeftByAPauseAsksAndCloses();
};

void CaptureDlgTest::controlsCarryTheirTextsAndNames()
{
    RunFixture fx;
    CCaptureDlg* capture = openCapture(fx);
    QVERIFY(capture);
    QVERIFY(capture->isVisible());
    QVERIFY(!capture->isModal());
    QCOMPARE(capture->windowTitle(), QString("     Dezive Ruroruva"));
    // Each pair is a button id and the text that button must show; the same text must also be its
    // accessible name.
    const QList<std::pair<int, QString>> buttons{{1058, "Position"},    {1059, "Speed +Res"},
                                                 {1060, "Pause"},       {1061, "Parameters"},
                                                 {1056, "Delete Item"}, {1083, "Reverse Path"},
                                                 {1057, "Clear List"},  {1054, "Load File"},
                                                 {1055, "Save File"},   {2, "Exit"}};
    for (const auto& [id, text] : buttons) {
        QPushButton* pushButton = button(capture, id);
        QVERIFY2(pushButton, qPrintable(text));
        QCOMPARE(pushButton->text(), text);
        QCOMPARE(pushButton->accessibleName(), text);
    }
    QStringList groups;
    for (QGroupBox* box : capture->findChildren<QGroupBox*>())
        groups << box->title();
    // The group titles are compared in findChildren order, so this also fixes the order in which
    // the groups are created.
    QCOMPARE(groups, (QStringList{"Capture", "Edit", "File"}));
    QVERIFY(capture->countEdit()->isReadOnly());
    QCOMPARE(capture->countEdit()->accessibleName(), QString("Capture Count"));
    QCOMPARE(capture->listBox()->accessibleName(), QString("Command list"));
    QVERIFY(!capture->windowIcon().isNull());
}

void CaptureDlgTest::capturesGoInFrontOfTheSelectedRow()
{
    RunFixture fx;
    // At 25 steps per um, 250, 500 and -750 steps read back as 10, 20 and -30 um, the numbers in
    // the Move row below.
    fx.device.setPosition({250, 500, -750});
    CCaptureDlg* capture = openCapture(fx);
    // Queues Yes for the question about a leading speed line, so the first position capture adds
    // "Low, 1000" ahead of its Move row.
    fx.prompter.answer(PromptAnswer::Yes);  // the leading speed line
    button(capture, 1058)->click();
    QCOMPARE(rows(capture->listBox()), (QStringList{"Low, 1000", "Move, 10, 20, -30"}));
    QCOMPARE(capture->countEdit()->text(), QString("2"));
    QCOMPARE(fx.frame->stage().lastReadUm(), (UmPosition{10, 20, -30}));

    // Selecting the Move row makes every later capture go in front of it. The second Pause click
    // adds nothing because the last capture was already a pause, so only one "Pause " row appears.
    // The Move row moves down to row 3 and stays selected.
    capture->listBox()->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    button(capture, 1060)->click();
    button(capture, 1060)->click();
    button(capture, 1059)->click();
    QCOMPARE(rows(capture->listBox()),
             (QStringList{"Low, 1000", "Pause ", "Low, 1000", "Move, 10, 20, -30"}));
    QCOMPARE(capture->listBox()->selectedItems().size(), 1);
    QCOMPARE(capture->listBox()->row(capture->listBox()->selectedItems().first()), 3);

    button(capture, 1056)->click();  // the selected row goes
    QCOMPARE(rows(capture->listBox()), (QStringList{"Low, 1000", "Pause ", "Low, 1000"}));
    QCOMPARE(capture->countEdit()->text(), QString("3"));
    // Once the selected row has been deleted there is no selection, so each of these clicks
    // removes the last row. After three clicks the list is empty and the count field is blank, not
    // "0".
    for (int i = 0; i < 3; ++i)
        button(capture, 1056)->click();
    QCOMPARE(capture->countEdit()->text(), QString());
    QVERIFY(fx.prompter.unexpected().isEmpty());
}

void CaptureDlgTest::exitWithAnUnsavedListAsksFirst()
{
    RunFixture fx;
    QPointer<CCaptureDlg> capture = openCapture(fx);
    // Capturing a speed line makes the list unsaved, so Exit now has to ask; the prompter's
    // default answer, No, keeps the window open.
    button(capture, 1059)->click();
    button(capture, 2)->click();  // No
    QVERIFY(capture && capture->isVisible());
    QCOMPARE(fx.prompter.texts(), QStringList{"Quit without saving data?"});
    QCOMPARE(fx.prompter.shown()[0].caption, QString("Dezive Ruroruva"));

    // An empty file name acts as a cancelled save dialog. The list therefore stays unsaved, and
    // the close box asks again.
    fx.prompter.fileName(QString());
    button(capture, 1055)->click();  // a cancelled save does not count as saved
    capture->close();                // the close box asks too
    QVERIFY(capture && capture->isVisible());
    QCOMPARE(fx.prompter.texts().last(), QString("Quit without saving data?"));

    fx.prompter.fileName(fx.dir.filePath("kept.dat"));
    button(capture, 1055)->click();
    fx.prompter.clear();
    QTest::keyClick(capture, Qt::Key_Escape);  // saved: closes without a question
    // QPointer goes null only once the dialog object is destroyed, so this waits for it to be
    // deleted and not just hidden.
    QTRY_VERIFY(!capture);
    QVERIFY(fx.prompter.shown().isEmpty());
    QCOMPARE(fx.frame->captureDialog(), nullptr);
    QVERIFY(openCapture(fx));  // a new window, with an empty list
    QCOMPARE(openCapture(fx)->list().count(), 0);
}

void CaptureDlgTest::closingTheStageWindowAsksAboutAnUnsavedList()
{
    RunFixture fx;
    QPointer<CCaptureDlg> capture = openCapture(fx);
    button(capture, 1060)->click();
    // Closing the stage window while the capture list is unsaved asks the same question. With No,
    // neither window closes and the link stays open.
    fx.frame->close();  // No: both windows stay
    QVERIFY(fx.frame->isVisible());
    QVERIFY(capture && capture->isVisible());
    QCOMPARE(fx.prompter.texts(), QStringList{"Quit without saving data?"});
    QVERIFY(fx.frame->link().isOpen());

    fx.prompter.answer(PromptAnswer::Yes);
    fx.frame->close();
    QVERIFY(!fx.frame->isVisible());
    QCOMPARE(fx.prompter.texts().size(), 2);
    // A confirmed close hides the stage window and writes the settings file.
    QVERIFY(fx.settingsOnDisk().startsWith("COM1 "));
}

namespace {

// A long move from the controls bar: 10 mm at 1000 um/s.
void startLongMove(RunFixture& fx)
{
    // 10000 um on X goes out as move({250000, 0, 0}), that is 25 steps per um, which the wire
    // check in the next test relies on.
    fx.frame->controlsBar()->edit(res::IDC_EDIT_X)->setText("10000");
    fx.frame->controlsBar()->button(res::IDC_MOVE)->click();
}

}  // namespace

void CaptureDlgTest::duringAMoveNothingInTheCaptureWindowStandsBeforeStop()
{
    RunFixture fx(1.0);
    QPointer<CCaptureDlg> capture = openCapture(fx);
    button(capture, 1059)->click();  // an unsaved list: its close would ask
    // These are the buttons whose handlers can open a message; while the stage moves, each must be
    // disabled.
    const QList<int> asking{1058, 1061, 1083, 1057, 1054, 1055};
    QStringList enabledDuringMove;
    bool closedDuringMove = false;
    whenReady(
        fx.frame.get(), [&] { return fx.moving(); },
        [&] {
            // Enabled buttons are recorded and every button is clicked anyway; clicking a disabled
            // Qt button does nothing, so a click only counts if the button was enabled.
            for (int id : asking) {
                if (button(capture, id)->isEnabled())
                    enabledDuringMove << button(capture, id)->text();
                button(capture, id)->click();
            }
            button(capture, 2)->click();  // Exit: the question waits for the move's end
            QTest::keyClick(capture, Qt::Key_Escape);
            // Records whether Exit or Escape closed the window while the stage was still moving.
            // The close has to wait until Stop ends the move.
            closedDuringMove = !capture || !capture->isVisible();
            fx.frame->action(res::ID_STOP)->trigger();
        });
    startLongMove(fx);
    QVERIFY2(enabledDuringMove.isEmpty(), qPrintable(enabledDuringMove.join(", ")));
    QVERIFY(!closedDuringMove);
    // Stop's interrupt followed the move at once, with nothing from the capture window between.
    QCOMPARE(fx.wire(), protocol::move({250000, 0, 0}) + protocol::interrupt() + protocol::positionRequest() +
                            protocol::positionRequest());
    QVERIFY(fx.prompter.shown().isEmpty());  // nothing was asked while the stage moved
    // After the move ends, every button that was disabled during it is enabled again.
    for (int id : asking)
        QVERIFY(button(capture, id)->isEnabled());

    // The held close asks once the move has ended; No keeps the window.
    QTRY_COMPARE(fx.prompter.texts(), QStringList{"Quit without saving data?"});
    QVERIFY(capture && capture->isVisible());
    // The held close was answered No, so the single speed line captured at the start is still in
    // the list.
    QCOMPARE(capture->list().count(), 1);
}

void CaptureDlgTest::closingDuringAMoveAsksAboutTheListOnlyWhenTheCloseHappens_data()
{
    QTest::addColumn<bool>("dropTheList");
    QTest::newRow("Yes: the program closes") << true;
    QTest::newRow("No: both windows stay") << false;
}

void CaptureDlgTest::closingDuringAMoveAsksAboutTheListOnlyWhenTheCloseHappens()
{
    QFETCH(bool, dropTheList);
    RunFixture fx(1.0);
    QPointer<CCaptureDlg> capture = openCapture(fx);
    button(capture, 1060)->click();
    // Starts as true, so the check below also fails if the prompt callback never runs.
    bool movingWhenAsked = true;
    fx.prompter.onMessage([&](const ShownPrompt&) { movingWhenAsked = fx.frame->moveInProgress(); });
    fx.prompter.answer(dropTheList ? PromptAnswer::Yes : PromptAnswer::No);
    whenReady(
        fx.frame.get(), [&] { return fx.moving(); }, [&] { fx.frame->close(); });
    startLongMove(fx);
    QTRY_COMPARE(fx.prompter.texts(), QStringList{"Quit without saving data?"});
    QVERIFY(!movingWhenAsked);
    QVERIFY(fx.wire().contains(protocol::interrupt()));
    QTRY_COMPARE(fx.frame->isVisible(), !dropTheList);
    QCOMPARE(fx.frame->link().isOpen(), !dropTheList);
    QCOMPARE(bool(capture && capture->isVisible()), !dropTheList);
    // Whichever answer is given, the pending close is settled and not left waiting.
    QVERIFY(!fx.frame->closePending());
}

void CaptureDlgTest::closingWithABusyFlagLeftByAPauseAsksAndCloses()
{
    RunFixture fx;
    // A path file made of one Pause line. Running it leaves the stage's busy flag set with no move
    // under way.
    fx.frame->m_strPath1File = fx.writeFile("Pause \r\n");
    fx.prompter.answer(PromptAnswer::Yes);
    fx.frame->action(res::ID_PATH1)->trigger();
    QVERIFY(fx.frame->stage().busy());
    QPointer<CCaptureDlg> capture = openCapture(fx);
    button(capture, 1060)->click();  // captured after the run: unsaved
    fx.prompter.clear();
    fx.prompter.answer(PromptAnswer::Yes);
    // The busy flag does not block the close: the unsaved-list question is still asked, and Yes
    // closes the window and the link.
    fx.frame->close();
    QCOMPARE(fx.prompter.texts(), QStringList{"Quit without saving data?"});
    QVERIFY(!fx.frame->isVisible());
    QVERIFY(!fx.frame->link().isOpen());
}

// Creates the Qt application object and runs every private slot of CaptureDlgTest.
QTEST_MAIN(CaptureDlgTest)
#include "CaptureDlgTest.moc"
