// The velocity and resolution dialogs against a recording host: what they send, what the status bar
// shows, and what they refuse with which message.
#include "ScriptedPrompter.h"
#include "geometry/Units.h"
#include "setup/CResolutionDlg.h"
#include "setup/CVelocityDlg.h"
#include "setup/SpeedHost.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace vorix;
using vorix::test::ScriptedPrompter;

namespace {

// Records every call a dialog makes on SpeedHost: setters store into public fields, status panes
// are kept by pane number, and notes and sent words are appended, so a test can compare all of it
// with a copy taken before.
class FakeSpeedHost final : public SpeedHost {
public:
    uint16_t velocity() const override { return m_velocity; }
    void setVelocity(uint16_t velocity) override { m_velocity = velocity; }
    int resolution() const override { return m_resolution; }
    // Keeps every value passed as well as the last one, so a resolution set and then undone still
    // shows.
    void setResolution(int resolution) override
    {
        m_resolution = resolution;
        resolutionsSet << resolution;
    }
    // The status pane text is a tab, this label and the number, e.g. "\tVelocity:   6550".
    QString velocityLabel() const override { return QStringLiteral("Velocity:   "); }
    void setResolutionText(const QString& text) override { resolutionText = text; }
    void setStatusPaneText(int pane, const QString& text) override { panes[pane] = text; }
    void drawNote(const QString& text) override { notes << text; }
    void SendVelocity(uint16_t word) override { sent << word; }

    // Defaults: velocity 1000 at low resolution, matching the text "Res:   LOW".
    uint16_t m_velocity = 1000;
    int m_resolution = kResolutionLow;
    QList<int> resolutionsSet;
    QString resolutionText = QStringLiteral("Res:   LOW");
    QMap<int, QString> panes;
    QStringList notes;
    QList<uint16_t> sent;
};

}  // namespace

class SpeedDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void velocityOpensWithTheHostsVelocity();
    void velocityAccepted_data();
    void velocityAccepted();
    void velocityRefused_data();
    void velocityRefused();
    void velocityEnterAndCancelChangeNothing_data();
    void velocityEnterAndCancelChangeNothing();

    void resolutionOpensWithTheHostsChoice_data();
    void resolutionOpensWithTheHostsChoice();
    void resolutionAccepted_data();
    void resolutionAccepted();
    void highResolutionRefusedWhileTooFast_data();
    void highResolutionRefusedWhileTooFast();
    void resolutionCancelChangesNothing();

private:
    void expectUntouched(const FakeSpeedHost& before);

    // Copied into a const snapshot by tests that compare before and after.
    FakeSpeedHost host;
    ScriptedPrompter prompter;
};

void SpeedDialogsTest::init()
{
    // A new host for each test and row, so calls recorded by one never show in the next.
    host = FakeSpeedHost();
    prompter.clear();
}

// Fails if the dialog sent any word, wrote any pane or note, or changed velocity, resolution or
// resolution text; resolutionsSet is left to the tests that expect it.
void SpeedDialogsTest::expectUntouched(const FakeSpeedHost& before)
{
    QVERIFY(host.sent.isEmpty());
    QVERIFY(host.panes.isEmpty());
    QVERIFY(host.notes.isEmpty());
    QCOMPARE(host.m_velocity, before.m_velocity);
    QCOMPARE(host.m_resolution, before.m_resolution);
    QCOMPARE(host.resolutionText, before.resolutionText);
}

// ---- Velocity ----

void SpeedDialogsTest::velocityOpensWithTheHostsVelocity()
{
    // Differs from the default 1000, so the edit is seen to show the host's value.
    host.m_velocity = 2345;
    CVelocityDlg dlg(host, prompter);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("   Velocity"));
    QCOMPARE(dlg.findChild<QLineEdit*>("1022")->text(), QString("2345"));
}

void SpeedDialogsTest::velocityAccepted_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("pane");
    // The word sent is the velocity itself at low resolution (6550 is 0x1996) and the velocity
    // plus 0x8000 at high, so high resolution with velocity 0 gives 0x8000.
    QTest::newRow("low, the top") << kResolutionLow << "6550" << 6550 << 0x1996 << "\tVelocity:   6550";
    QTest::newRow("low, zero") << kResolutionLow << "0" << 0 << 0x0000 << "\tVelocity:   0";
    // Blanks round the number are ignored and a plus sign taken, giving 25.
    QTest::newRow("low, blanks and sign") << kResolutionLow << " +25 " << 25 << 25 << "\tVelocity:   25";
    // 1310 is the highest velocity taken at high resolution; 1311 is the first refused.
    QTest::newRow("high, its top") << kResolutionHigh << "1310" << 1310 << 0x8000 + 1310
                                   << "\tVelocity:   1310";
    QTest::newRow("high, zero") << kResolutionHigh << "0" << 0 << 0x8000 << "\tVelocity:   0";
}

void SpeedDialogsTest::velocityAccepted()
{
    QFETCH(int, resolution);
    QFETCH(QString, typed);
    QFETCH(int, velocity);
    QFETCH(int, word);
    QFETCH(QString, pane);
    host.m_resolution = resolution;
    CVelocityDlg dlg(host, prompter);
    dlg.show();
    dlg.findChild<QLineEdit*>("1022")->setText(typed);
    dlg.findChild<QPushButton*>("1")->click();

    QVERIFY(prompter.shown().isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(int(host.m_velocity), velocity);
    QCOMPARE(host.sent, QList<uint16_t>{uint16_t(word)});
    // Only pane 1 is written; the resolution is unchanged and no note drawn.
    QCOMPARE(host.panes, (QMap<int, QString>{{1, pane}}));
    QCOMPARE(host.m_resolution, resolution);
    QVERIFY(host.notes.isEmpty());
}

void SpeedDialogsTest::velocityRefused_data()
{
    const QString notInteger = "Please enter an integer.";
    const QString outOfRange = "Please enter an integer between 0 and 6550.";
    const QString tooFast = "Velocity must be less than 1310 in high resolution mode";
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    // The range is 0 to 6550 inclusive, whatever the resolution: -1 and 6551 lie just outside.
    QTest::newRow("above the top") << kResolutionLow << "6551" << outOfRange << "Vorix";
    QTest::newRow("negative") << kResolutionLow << "-1" << outOfRange << "Vorix";
    // Too large for 32 bits, yet told as out of range, not as no integer.
    QTest::newRow("far beyond 32 bits") << kResolutionLow << "99999999999" << outOfRange << "Vorix";
    QTest::newRow("letters") << kResolutionLow << "abc" << notInteger << "Vorix";
    QTest::newRow("empty") << kResolutionLow << "" << notInteger << "Vorix";
    QTest::newRow("fraction") << kResolutionLow << "100.5" << notInteger << "Vorix";
    QTest::newRow("digits then text") << kResolutionLow << "100x" << notInteger << "Vorix";
    // At high resolution 1311 passes the range but is refused with the "Warning" caption; 6551
    // gets the range message, so the range is checked first.
    QTest::newRow("high, just too fast") << kResolutionHigh << "1311" << tooFast << "Warning";
    QTest::newRow("high, above the top: range first") << kResolutionHigh << "6551" << outOfRange << "Vorix";
    QTest::newRow("high, letters") << kResolutionHigh << "fast" << notInteger << "Vorix";
}

void SpeedDialogsTest::velocityRefused()
{
    QFETCH(int, resolution);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    host.m_resolution = resolution;
    const FakeSpeedHost before = host;
    CVelocityDlg dlg(host, prompter);
    dlg.show();
    QLineEdit* edit = dlg.findChild<QLineEdit*>("1022");
    edit->setText(typed);
    // Focus is put elsewhere first, so the check below proves the dialog moved it back to the
    // edit.
    dlg.findChild<QPushButton*>("2")->setFocus();
    dlg.findChild<QPushButton*>("1")->click();

    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown()[0].text, message);
    QCOMPARE(prompter.shown()[0].caption, caption);
    QCOMPARE(prompter.shown()[0].icon, PromptIcon::Warning);
    QCOMPARE(prompter.shown()[0].buttons, PromptButtons::Ok);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.focusWidget(), edit);
    // The whole typed text is selected, so typing replaces it.
    QCOMPARE(edit->selectedText(), typed);
    expectUntouched(before);
}

void SpeedDialogsTest::velocityEnterAndCancelChangeNothing_data()
{
    QTest::addColumn<bool>("enter");
    QTest::newRow("Enter in the edit") << true;
    QTest::newRow("Cancel") << false;
}

void SpeedDialogsTest::velocityEnterAndCancelChangeNothing()
{
    QFETCH(bool, enter);
    const FakeSpeedHost before = host;
    CVelocityDlg dlg(host, prompter);
    dlg.show();
    QLineEdit* edit = dlg.findChild<QLineEdit*>("1022");
    edit->setText("500");
    // Return in the edit rejects rather than accepts: "500" is neither stored nor sent, and no
    // message appears, as with Cancel.
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        dlg.findChild<QPushButton*>("2")->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(prompter.shown().isEmpty());
    expectUntouched(before);
}

// ---- Resolution ----

void SpeedDialogsTest::resolutionOpensWithTheHostsChoice_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("checked");
    QTest::newRow("low") << kResolutionLow << kResolutionLow;
    QTest::newRow("high") << kResolutionHigh << kResolutionHigh;
    // 5 is neither resolution, so no button is checked and checkedId() returns -1.
    QTest::newRow("neither: no choice") << 5 << -1;
}

void SpeedDialogsTest::resolutionOpensWithTheHostsChoice()
{
    QFETCH(int, resolution);
    QFETCH(int, checked);
    host.m_resolution = resolution;
    CResolutionDlg dlg(host, prompter);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("Resolution"));
    QCOMPARE(dlg.resolutionGroup()->checkedId(), checked);
    // The object names are the resolution values as text, as resolutionAccepted finds them by
    // QString::number(choice): "1021" is high, "1019" low.
    auto* high = dlg.findChild<QRadioButton*>("1021");
    auto* low = dlg.findChild<QRadioButton*>("1019");
    QCOMPARE(high->text(), QString("High - 0.04 µm"));
    QCOMPARE(low->text(), QString("Low  - 0.20 µm"));
    QCOMPARE(high->toolTip(), QString("Step Size = High Resolution"));
    QCOMPARE(low->toolTip(), QString("Step Size = Low Resolution"));
    // High is laid out above low.
    QVERIFY(high->mapTo(&dlg, QPoint()).y() < low->mapTo(&dlg, QPoint()).y());
}

void SpeedDialogsTest::resolutionAccepted_data()
{
    QTest::addColumn<int>("velocity");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("text");
    const int low = kResolutionLow;
    const int high = kResolutionHigh;
    // The word uses the chosen resolution with the unchanged velocity: 1000 to high gives 0x8000 +
    // 1000, and 1000 to low gives 0x03E8, which is 1000. Choosing low while already low still
    // sends the word, text, pane and note.
    QTest::newRow("1000 to high") << 1000 << low << high << 0x8000 + 1000 << "Res:   HIGH";
    QTest::newRow("1310 to high") << 1310 << low << high << 0x8000 + 1310 << "Res:   HIGH";
    QTest::newRow("1000 to low") << 1000 << high << low << 0x03E8 << "Res:   LOW";
    QTest::newRow("6550 stays low") << 6550 << low << low << 0x1996 << "Res:   LOW";
}

void SpeedDialogsTest::resolutionAccepted()
{
    QFETCH(int, velocity);
    QFETCH(int, from);
    QFETCH(int, choice);
    QFETCH(int, word);
    QFETCH(QString, text);
    host.m_velocity = uint16_t(velocity);
    host.m_resolution = from;
    CResolutionDlg dlg(host, prompter);
    dlg.show();
    dlg.findChild<QRadioButton*>(QString::number(choice))->click();
    dlg.findChild<QPushButton*>("1")->click();

    QVERIFY(prompter.shown().isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(host.m_resolution, choice);
    QCOMPARE(host.resolutionText, text);
    // Pane 0 gets a tab followed by the new resolution text.
    QCOMPARE(host.panes, (QMap<int, QString>{{0, "\t" + text}}));
    QCOMPARE(host.notes, QStringList{"NOTE: resolution change does not affect manual input and resolution "
                                     "displayed on VFD, please see help"});
    QCOMPARE(host.sent, QList<uint16_t>{uint16_t(word)});
    // The velocity itself is left as it was.
    QCOMPARE(int(host.m_velocity), velocity);
}

void SpeedDialogsTest::highResolutionRefusedWhileTooFast_data()
{
    QTest::addColumn<int>("velocity");
    // Both lie above 1310, the highest velocity high resolution takes.
    QTest::newRow("2000") << 2000;
    QTest::newRow("1311") << 1311;
}

void SpeedDialogsTest::highResolutionRefusedWhileTooFast()
{
    QFETCH(int, velocity);
    host.m_velocity = uint16_t(velocity);
    const FakeSpeedHost before = host;
    CResolutionDlg dlg(host, prompter);
    dlg.show();
    dlg.findChild<QRadioButton*>("1021")->click();
    dlg.findChild<QPushButton*>("1")->click();

    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown()[0].text, QString("Can not set resolution to high! \r\nAt high resolution, "
                                               "the speed has to be less than 1310"));
    QCOMPARE(prompter.shown()[0].caption, QString("Warning"));
    // An error icon here, where a refused velocity shows a warning.
    QCOMPARE(prompter.shown()[0].icon, PromptIcon::Error);
    QCOMPARE(prompter.shown()[0].buttons, PromptButtons::Ok);
    QVERIFY(dlg.isVisible());
    // The dialog sets high, then puts low back on finding the velocity too fast, so the host ends
    // where it started and nothing is sent.
    QCOMPARE(host.resolutionsSet, (QList<int>{kResolutionHigh, kResolutionLow}));
    expectUntouched(before);
}

void SpeedDialogsTest::resolutionCancelChangesNothing()
{
    const FakeSpeedHost before = host;
    CResolutionDlg dlg(host, prompter);
    dlg.show();
    // Choosing high alone does not reach the host; only OK would.
    dlg.findChild<QRadioButton*>("1021")->click();
    dlg.findChild<QPushButton*>("2")->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(host.resolutionsSet.isEmpty());
    QVERIFY(prompter.shown().isEmpty());
    expectUntouched(before);
}

QTEST_MAIN(SpeedDialogsTest)
#include "SpeedDialogsTest.moc"
