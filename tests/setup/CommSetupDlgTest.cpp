// The communications dialog: the choice it shows and records, what it does to the open link when run
// from the menu (reopen on another port, new settings on the same one, the warning when the port
// refuses them), and that in a recovery it leaves the port alone and its Cancel ends the program.
#include "LinkOnSimulator.h"
#include "setup/CCommSetupDlg.h"

#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorix;
using vorix::test::devicePath;
using vorix::test::ProcessExitRequested;

namespace {

// Compares the six fields the dialog may write, so a test can check that nothing of the choice
// changed.
bool sameSettings(const LinkSettings& a, const LinkSettings& b)
{
    return a.m_bRecoveryOpen == b.m_bRecoveryOpen && a.m_nPortRadio == b.m_nPortRadio &&
           a.m_nBaudRadio == b.m_nBaudRadio && a.m_strPort == b.m_strPort && a.m_strBaud == b.m_strBaud &&
           a.m_strSettings == b.m_strSettings;
}

}  // namespace

// Qt Test runs each private slot as a test, calling init before and cleanup after each one, and
// feeds the rows of each slot ending in _data to the slot of the same name.
class CommSetupDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithTheStoredChoice_data();
    void opensWithTheStoredChoice();
    void recoveryOkRecordsTheChoiceOnly_data();
    void recoveryOkRecordsTheChoiceOnly();
    void recoveryCancelEndsTheProgram();
    void menuCancelChangesNothing();
    void menuOkOnAnotherPortReopensThere();
    void menuOkOnTheSamePortKeepsItOpen();
    void menuOkWarnsWhenThePortRefusesTheSettings();

private:
    // Clicks the radio buttons whose object names are the given ids, so the groups update as they
    // would for a user.
    void choose(CCommSetupDlg& dlg, const char* port, const char* baud);
    // What the link noted since the last call: opened, closed, settings applied.
    QStringList linkNotes();

    // Holds one trace file per test function, named after it.
    QTemporaryDir dir;
    std::unique_ptr<test::LinkOnSimulator> fx;  // COM1
    // A second simulated controller, reached by the link under the name COM2.
    std::unique_ptr<sim::SimulatedController> com2;
    // Byte offset in the trace file up to which linkNotes has already read.
    qint64 traceSeen = 0;
};

void CommSetupDlgTest::init()
{
    com2 = std::make_unique<sim::SimulatedController>(sim::SimulatedController::Options{1000.0, false});
    QVERIFY(com2->start());
    // COM1 and COM2 sit at different positions, so ReadPosition shows which controller the link is
    // talking to: {25, 50, 75} for COM1, {2500, 5000, 7500} for COM2.
    com2->setPosition({2500, 5000, 7500});
    fx = std::make_unique<test::LinkOnSimulator>();
    fx->device.setPosition({25, 50, 75});
    // COM2 is mapped and the trace opened inside the open callback, so the first open of COM1 is
    // traced as well.
    QVERIFY(fx->open([this](ControllerLink& link) {
        link.ports().map("COM2", devicePath(*com2));
        link.trace().open(dir.filePath(QTest::currentTestFunction() + QString(".trace")));
    }));
    // Reading the notes once here discards those of the fixture's own open, so each test sees only
    // what the dialog did.
    traceSeen = 0;
    linkNotes();
}

void CommSetupDlgTest::cleanup()
{
    // The link goes first, so it is closed before the controller it may have open on COM2.
    fx.reset();
    com2.reset();
}

void CommSetupDlgTest::choose(CCommSetupDlg& dlg, const char* port, const char* baud)
{
    dlg.findChild<QRadioButton*>(port)->click();
    dlg.findChild<QRadioButton*>(baud)->click();
}

QStringList CommSetupDlgTest::linkNotes()
{
    QFile file(dir.filePath(QTest::currentTestFunction() + QString(".trace")));
    // A missing trace gives a note no test expects, so the comparison fails visibly.
    if (!file.open(QIODevice::ReadOnly))
        return {"<no trace>"};
    // Only the part written since the last call is read.
    file.seek(traceSeen);
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    traceSeen = file.pos();
    QStringList notes;
    // A line carries a note only after " # "; the text after that marker is the note.
    for (const QString& line : lines)
        if (const qsizetype at = line.indexOf(" # "); at >= 0) {
            // Device paths end the note ("opened COM2 as /dev/pts/10"): match them whole, since one
            // path can be the start of the other (/dev/pts/1 and /dev/pts/10).
            QString note = line.mid(at + 3);
            // Device paths differ from run to run, so they are replaced by <com1> or <com2> to
            // give fixed notes.
            for (const auto& [path, name] : {std::pair{devicePath(fx->device), QString("<com1>")},
                                             std::pair{devicePath(*com2), QString("<com2>")}})
                if (note.endsWith(" " + path))
                    note = note.left(note.size() - path.size()) + name;
            notes << note;
        }
    return notes;
}

// Port ids 1023 to 1026 show Com 1 to Com 4; baud ids 1027 to 1030 show 2400, 4800, 9600 and
// 19200.
void CommSetupDlgTest::opensWithTheStoredChoice_data()
{
    QTest::addColumn<int>("portRadio");
    QTest::addColumn<int>("baudRadio");
    QTest::addColumn<QString>("portShown");  // empty: no choice shown
    QTest::addColumn<QString>("baudShown");
    QTest::newRow("defaults") << 1023 << 1029 << "Com 1"
                              << "9600";
    QTest::newRow("Com 2, 19200") << 1024 << 1030 << "Com 2"
                                  << "19200";
    QTest::newRow("Com 4, 2400") << 1026 << 1027 << "Com 4"
                                 << "2400";
    // Each id belongs to the other group, so neither group checks a button.
    QTest::newRow("ids of the other group") << 1027 << 1026 << ""
                                            << "";
    QTest::newRow("nothing stored") << 0 << 0 << ""
                                    << "";
}

void CommSetupDlgTest::opensWithTheStoredChoice()
{
    QFETCH(int, portRadio);
    QFETCH(int, baudRadio);
    QFETCH(QString, portShown);
    QFETCH(QString, baudShown);
    fx->settings.m_nPortRadio = portRadio;
    fx->settings.m_nBaudRadio = baudRadio;
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("  Setup Communications"));
    QAbstractButton* port = dlg.portGroup()->checkedButton();
    QAbstractButton* baud = dlg.baudGroup()->checkedButton();
    // checkedButton is null when nothing is checked, which compares as the empty text.
    QCOMPARE(port ? port->text() : QString(), portShown);
    QCOMPARE(baud ? baud->text() : QString(), baudShown);
}

void CommSetupDlgTest::recoveryOkRecordsTheChoiceOnly_data()
{
    QTest::addColumn<bool>("withLink");
    QTest::newRow("start-up, no link yet") << false;
    QTest::newRow("recovery, link open") << true;
}

void CommSetupDlgTest::recoveryOkRecordsTheChoiceOnly()
{
    QFETCH(bool, withLink);
    fx->settings.m_bRecoveryOpen = true;
    // Without a link the dialog gets null commands and must still record the choice.
    CCommSetupDlg dlg(fx->settings, withLink ? &fx->commands : nullptr, fx->prompter);
    dlg.show();
    choose(dlg, "1024", "1030");
    // The OK button's object name is "1" and Cancel's is "2".
    dlg.findChild<QPushButton*>("1")->click();

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(fx->settings.m_bRecoveryOpen);
    QCOMPARE(fx->settings.m_nPortRadio, 1024);
    QCOMPARE(fx->settings.m_strPort, QString("COM2"));
    QCOMPARE(fx->settings.m_nBaudRadio, 1030);
    QCOMPARE(fx->settings.m_strBaud, QString("19200"));
    // The line settings word is the chosen baud followed by ",N,8,1".
    QCOMPARE(fx->settings.m_strSettings, QString("19200,N,8,1"));
    QVERIFY(fx->prompter.shown().isEmpty());
    // The port is left to the caller, who opens the recorded choice.
    QCOMPARE(linkNotes(), QStringList());
    QVERIFY(fx->link.isOpen());
    // COM1 still answers at its own position, so the link was not moved to COM2.
    QCOMPARE(fx->commands.ReadPosition(), (StagePosition{25, 50, 75}));
}

void CommSetupDlgTest::recoveryCancelEndsTheProgram()
{
    fx->settings.m_bRecoveryOpen = true;
    const LinkSettings before = fx->settings;
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    // A new choice is made first, to show that Cancel records none of it.
    choose(dlg, "1025", "1027");
    // Cancel, Esc and the close box all come here.
    int code = 0;
    try {
        // In recovery, reject ends the program; here the exit comes back as ProcessExitRequested
        // carrying its code.
        dlg.reject();
        QFAIL("the program should have ended");
    } catch (const ProcessExitRequested& exit) {
        code = exit.code;
    }
    QCOMPARE(code, -1);
    QVERIFY(sameSettings(fx->settings, before));
    QVERIFY(fx->prompter.shown().isEmpty());
}

void CommSetupDlgTest::menuCancelChangesNothing()
{
    const LinkSettings before = fx->settings;
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    choose(dlg, "1024", "1030");
    // Cancel closes the dialog without recording the choice or touching the link.
    dlg.findChild<QPushButton*>("2")->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QVERIFY(sameSettings(fx->settings, before));
    QCOMPARE(linkNotes(), QStringList());
    QVERIFY(fx->prompter.shown().isEmpty());
}

void CommSetupDlgTest::menuOkOnAnotherPortReopensThere()
{
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    choose(dlg, "1024", "1030");
    dlg.findChild<QPushButton*>("1")->click();

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(fx->settings.m_strPort, QString("COM2"));
    QCOMPARE(fx->settings.m_strSettings, QString("19200,N,8,1"));
    QVERIFY(fx->prompter.shown().isEmpty());
    // The old port is closed, COM2 opened, and the settings are noted twice, in that order.
    QCOMPARE(linkNotes(), (QStringList{"closed", "opened COM2 as <com2>", "line settings 19200,N,8,1",
                                       "line settings 19200,N,8,1"}));
    QVERIFY(fx->link.isOpen());
    // COM2's position proves the link now talks to the second controller.
    QCOMPARE(fx->commands.ReadPosition(), (StagePosition{2500, 5000, 7500}));
}

void CommSetupDlgTest::menuOkOnTheSamePortKeepsItOpen()
{
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    // Same port, only a different baud, 4800.
    choose(dlg, "1023", "1028");
    dlg.findChild<QPushButton*>("1")->click();

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(fx->settings.m_nPortRadio, 1023);
    QCOMPARE(fx->settings.m_strPort, QString("COM1"));
    QCOMPARE(fx->settings.m_strBaud, QString("4800"));
    QCOMPARE(fx->settings.m_strSettings, QString("4800,N,8,1"));
    QVERIFY(fx->prompter.shown().isEmpty());
    // A single settings note and no close or open: the port stays open throughout.
    QCOMPARE(linkNotes(), QStringList{"line settings 4800,N,8,1"});
    QCOMPARE(fx->commands.ReadPosition(), (StagePosition{25, 50, 75}));
}

void CommSetupDlgTest::menuOkWarnsWhenThePortRefusesTheSettings()
{
    // The adapter is unplugged while the dialog is open: the open port can take no settings now.
    CCommSetupDlg dlg(fx->settings, &fx->commands, fx->prompter);
    dlg.show();
    choose(dlg, "1023", "1030");
    // The line is closed after the choice and before OK, so only applying the settings fails.
    fx->device.closeLine();
    dlg.findChild<QPushButton*>("1")->click();

    // Exactly one warning is shown.
    QCOMPARE(fx->prompter.shown().size(), 1);
    QCOMPARE(fx->prompter.shown()[0].text,
             QString("Cannot set serial port properly. Please check hardware."));
    QCOMPARE(fx->prompter.shown()[0].caption, QString("Warning"));
    QCOMPARE(fx->prompter.shown()[0].icon, PromptIcon::Warning);
    QCOMPARE(fx->prompter.shown()[0].buttons, PromptButtons::Ok);
    // The dialog is still accepted and closes despite the warning, with the choice recorded.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(fx->settings.m_strSettings, QString("19200,N,8,1"));
}

// QTEST_MAIN supplies main with the application object the widgets need; the moc include compiles
// this file's Q_OBJECT class.
QTEST_MAIN(CommSetupDlgTest)
#include "CommSetupDlgTest.moc"
