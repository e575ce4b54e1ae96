// The Define Position dialog: what OK stores and refuses, field by field, and what the caller finds
// in the dialog after OK, a refused OK, Cancel or Get Current Position.
#include "ScriptedPrompter.h"
#include "view/CDefinePositionDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using vorix::CDefinePositionDlg;
using vorix::PromptButtons;
using vorix::PromptIcon;
using vorix::UmPosition;
using vorix::test::ScriptedPrompter;

// Each test works on a CDefinePositionDlg built afresh in init. It reads the dialog's public
// m_strCaption and m_nX to m_nZ fields and its three edits, and a prompter whose shown() list
// records every message box the dialog raises.
class DefinePositionDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithCaptionAndValues();
    void okStoresAllThree_data();
    void okStoresAllThree();
    void okStopsAtTheFirstBadField_data();
    void okStopsAtTheFirstBadField();
    void getCurrentPositionThenCancelKeepsThePosition();
    void cancelStoresNothing();

private:
    void type(const QString& x, const QString& y, const QString& z);
    QPushButton* button(const char* id) { return dlg->findChild<QPushButton*>(id); }

    ScriptedPrompter prompter;
    // The position handed back on request; the three values differ in size and sign, so a swapped
    // or negated axis in the edits would show.
    UmPosition stagePosition{111, -222, 333};
    // Counts requests for the stage position: opening must leave it at 0, and one click of Get
    // Current Position makes it 1.
    int positionRequests = 0;
    // QtTest calls init and cleanup around every test function and every data row, so each row
    // meets a new dialog holding 7, 8, 9.
    std::unique_ptr<CDefinePositionDlg> dlg;
};

void DefinePositionDlgTest::init()
{
    // Empties the record of shown messages, so each test sees only what its own dialog raised.
    prompter.clear();
    positionRequests = 0;
    // The lambda captures this and reads stagePosition at the moment of the request, not when the
    // dialog is built.
    dlg = std::make_unique<CDefinePositionDlg>(prompter, [this] {
        ++positionRequests;
        return stagePosition;
    });
    // Set before show(), which is where the dialog puts them into the title and the edits; 7, 8, 9
    // are what a field no OK stored still holds afterwards.
    dlg->m_strCaption = "Define Position 2";
    dlg->m_nX = 7;
    dlg->m_nY = 8;
    dlg->m_nZ = 9;
    dlg->show();
}

void DefinePositionDlgTest::cleanup()
{
    dlg.reset();
}

void DefinePositionDlgTest::type(const QString& x, const QString& y, const QString& z)
{
    // Edits 0, 1 and 2 feed m_nX, m_nY and m_nZ, the order of the X, Y, Z columns in the data
    // rows.
    dlg->edit(0)->setText(x);
    dlg->edit(1)->setText(y);
    dlg->edit(2)->setText(z);
}

void DefinePositionDlgTest::opensWithCaptionAndValues()
{
    // Hidden and shown again so the caption and values set after init are the ones shown; -12700
    // and 12700 are the ends of the range the refusal message names.
    dlg->hide();
    dlg->m_strCaption = "Define Home Position";
    dlg->m_nX = -12700;
    dlg->m_nY = 0;
    dlg->m_nZ = 12700;
    dlg->show();
    QCOMPARE(dlg->windowTitle(), QString("Define Home Position"));
    QCOMPARE(dlg->findChild<QLineEdit*>("1074")->text(), QString("-12700"));
    QCOMPARE(dlg->findChild<QLineEdit*>("1075")->text(), QString("0"));
    QCOMPARE(dlg->findChild<QLineEdit*>("1076")->text(), QString("12700"));
    QCOMPARE(positionRequests, 0);
}

void DefinePositionDlgTest::okStoresAllThree_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("z");
    QTest::addColumn<int>("X");
    QTest::addColumn<int>("Y");
    QTest::addColumn<int>("Z");
    // Both ends of the travel are taken, so the range -12700 to 12700 is inclusive.
    QTest::newRow("travel ends") << "12700"
                                 << "-12700"
                                 << "0" << 12700 << -12700 << 0;
    // Blanks and tabs round the number are ignored, a plus sign is taken, and "-0" is stored as 0.
    QTest::newRow("blanks and signs") << " 5 "
                                      << "+17"
                                      << "\t-0 " << 5 << 17 << 0;
    // Unlike the values the dialog opened with (7, 8, 9) on every axis: a field not stored shows.
    QTest::newRow("each axis its own") << "-1"
                                       << "2"
                                       << "-3" << -1 << 2 << -3;
}

void DefinePositionDlgTest::okStoresAllThree()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, z);
    type(x, y, z);
    button("1")->click();
    QVERIFY(prompter.shown().isEmpty());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    QTEST(dlg->m_nX, "X");
    QTEST(dlg->m_nY, "Y");
    QTEST(dlg->m_nZ, "Z");
}

void DefinePositionDlgTest::okStopsAtTheFirstBadField_data()
{
    const QString notInteger = "Please enter an integer.";
    const QString outOfRange = "Please enter an integer between -12700 and 12700.";
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("z");
    QTest::addColumn<int>("badAxis");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("X");  // what the caller finds afterwards (7, 8, 9 before)
    QTest::addColumn<int>("Y");
    QTest::addColumn<int>("Z");
    // 12701 is one past the top and 99999999999 does not fit 32 bits, yet both get the range
    // message rather than the integer one.
    QTest::newRow("X above travel") << "12701"
                                    << "0"
                                    << "0" << 0 << outOfRange << 7 << 8 << 9;
    QTest::newRow("X far beyond 32 bits") << "99999999999"
                                          << "0"
                                          << "0" << 0 << outOfRange << 7 << 8 << 9;
    QTest::newRow("X not a number") << "abc"
                                    << "0"
                                    << "0" << 0 << notInteger << 7 << 8 << 9;
    // Fields are checked X, then Y, then Z, and each is stored once it passes: here X already
    // holds 100 when Y fails, while Y and Z keep 8 and 9.
    QTest::newRow("Y below travel") << "100"
                                    << "-12701"
                                    << "0" << 1 << outOfRange << 100 << 8 << 9;
    QTest::newRow("Y with a fraction") << "-5"
                                       << "1.5"
                                       << "3" << 1 << notInteger << -5 << 8 << 9;
    QTest::newRow("Y only a sign") << "-5"
                                   << "-"
                                   << "3" << 1 << notInteger << -5 << 8 << 9;
    // The whole trimmed text must be an integer: empty, "12ab" and "1 2" are all refused as not
    // integers.
    QTest::newRow("Z empty") << "1"
                             << "2"
                             << "" << 2 << notInteger << 1 << 2 << 9;
    QTest::newRow("Z digits then text") << "1"
                                        << "2"
                                        << "12ab" << 2 << notInteger << 1 << 2 << 9;
    QTest::newRow("Z inner blank") << "1"
                                   << "2"
                                   << "1 2" << 2 << notInteger << 1 << 2 << 9;
    // Only the first bad field is told: Z's 20000 is out of range but never reached, so there is
    // one message only.
    QTest::newRow("X and Z bad: X told") << ""
                                         << "0"
                                         << "20000" << 0 << notInteger << 7 << 8 << 9;
}

void DefinePositionDlgTest::okStopsAtTheFirstBadField()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, z);
    QFETCH(int, badAxis);
    QFETCH(QString, message);
    type(x, y, z);
    // Focus is put elsewhere first, so the focus check below proves the dialog moved it to the bad
    // edit.
    button("2")->setFocus();
    button("1")->click();

    // A refused OK raises exactly one message, with a warning icon and an OK button only, and
    // leaves the dialog open.
    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown()[0].text, message);
    QCOMPARE(prompter.shown()[0].caption, QString("Vorix"));
    QCOMPARE(prompter.shown()[0].icon, PromptIcon::Warning);
    QCOMPARE(prompter.shown()[0].buttons, PromptButtons::Ok);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->focusWidget(), dlg->edit(badAxis));
    // The whole text is selected, so typing replaces the bad value at once.
    QCOMPARE(dlg->edit(badAxis)->selectedText(), dlg->edit(badAxis)->text());

    // However the dialog ends now, the caller takes what the refused OK stored.
    button("2")->click();
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QTEST(dlg->m_nX, "X");
    QTEST(dlg->m_nY, "Y");
    QTEST(dlg->m_nZ, "Z");
}

void DefinePositionDlgTest::getCurrentPositionThenCancelKeepsThePosition()
{
    type("not", "a", "number");
    // The edits hold text that is no integer; Get Current Position replaces all three with the
    // lambda's values without checking them, and the dialog stays open.
    button("1072")->click();
    QCOMPARE(positionRequests, 1);
    QCOMPARE(dlg->edit(0)->text(), QString("111"));
    QCOMPARE(dlg->edit(1)->text(), QString("-222"));
    QCOMPARE(dlg->edit(2)->text(), QString("333"));
    QVERIFY(dlg->isVisible());
    // Cancel then raises no message, yet the fields hold 111, -222, 333: Get Current Position
    // stores the position into m_nX to m_nZ as well as into the edits.
    button("2")->click();
    QVERIFY(prompter.shown().isEmpty());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(dlg->m_nX, 111);
    QCOMPARE(dlg->m_nY, -222);
    QCOMPARE(dlg->m_nZ, 333);
}

void DefinePositionDlgTest::cancelStoresNothing()
{
    type("1", "2", "3");
    // Escape in an edit rejects and closes like Cancel; the typed 1, 2, 3 are never stored, since
    // nothing here ran OK.
    QTest::keyClick(dlg->edit(1), Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(dlg->m_nX, 7);
    QCOMPARE(dlg->m_nY, 8);
    QCOMPARE(dlg->m_nZ, 9);
    QVERIFY(prompter.shown().isEmpty());
}

QTEST_MAIN(DefinePositionDlgTest)
#include "DefinePositionDlgTest.moc"
