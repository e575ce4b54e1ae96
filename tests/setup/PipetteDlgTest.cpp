// The Pipette dialog: the names beside its controls, the values it keeps and the file it writes, and
// its refusals of values that make no pipette.
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "setup/CPipetteDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorix;
using vorix::test::ScriptedPrompter;

// Each test builds its dialog through makeDialog after init has pointed path into a new temporary
// directory, so a file found there was written by that test's dialog.
class PipetteDlgTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyControlHasTheNameBesideIt();
    void okKeepsThePipetteAndWritesItsFile();
    void aPipetteInForceIsShown();
    void okRefusesValuesThatMakeNoPipette_data();
    void okRefusesValuesThatMakeNoPipette();
    void untickedOkTakesThePipetteAway();

private:
    // Replaces any earlier dialog; current is the pipette already in force, nullopt when there is
    // none.
    CPipetteDlg* makeDialog(const std::optional<PipetteSettings>& current = std::nullopt);

    ScriptedPrompter prompter;
    // Replacing it in init removes the previous directory with anything written into it.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    std::unique_ptr<CPipetteDlg> dialog;
};

void PipetteDlgTest::init()
{
    prompter.clear();
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(kPipetteFileName);
}

CPipetteDlg* PipetteDlgTest::makeDialog(const std::optional<PipetteSettings>& current)
{
    dialog = std::make_unique<CPipetteDlg>(current, path, prompter);
    return dialog.get();
}

void PipetteDlgTest::everyControlHasTheNameBesideIt()
{
    CPipetteDlg* d = makeDialog();
    QStringList names;
    // Only labels with a buddy are counted; the mnemonic & is dropped, and sorting makes the list
    // independent of the order findChildren returns.
    for (QLabel* label : d->findChildren<QLabel*>())
        if (label->buddy())
            names << label->text().remove('&') + " -> " + label->buddy()->objectName();
    names.sort();
    QCOMPARE(names,
             (QStringList{"Angle in the X–Y plane (degrees, empty for none): -> turn",
                          "Angle to the horizontal (X–Z, degrees): -> tilt", "Tip points along: -> pointing",
                          "Tolerance from the straight line (µm): -> tolerance",
                          "Withdraw along the pipette for routes (µm): -> withdraw"}));
    // The routes control is a check box carrying its own text, so it has no buddy label and is
    // checked apart.
    QCOMPARE(d->routesBox()->text().remove('&'), QString("Safe routes between positions"));
}

void PipetteDlgTest::okKeepsThePipetteAndWritesItsFile()
{
    CPipetteDlg* d = makeDialog();
    // The blanks round 35.5 are ignored; index 1 of the pointing box is MinusX, as the expected
    // settings below show.
    d->tiltEdit()->setText(" 35.5 ");
    d->pointingBox()->setCurrentIndex(1);
    d->turnEdit()->setText("-10");
    d->toleranceEdit()->setText("1.5");
    d->withdrawEdit()->setText("400");
    d->routesBox()->setChecked(true);
    d->accept();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(prompter.texts(), QStringList());
    // Fields in order: tilt, pointing and turn, then tolerance, withdraw and the routes switch.
    const PipetteSettings expected{{35.5, PipettePointing::MinusX, -10.0}, 1.5, 400, true};
    QVERIFY(d->accepted() == expected);
    // One "key value" line per setting in this order: MinusX is written "-X", whole numbers
    // without decimals (-10, 400), and the routes switch as 1.
    QCOMPARE(vorix::test::readFile(path),
             QByteArray("tilt 35.5\npoints -X\nturn -10\ntolerance 1.5\nwithdraw 400\nroutes 1\n"));
}

void PipetteDlgTest::aPipetteInForceIsShown()
{
    CPipetteDlg* d =
        makeDialog(PipetteSettings{{60.0, PipettePointing::MinusX, std::nullopt}, 3.0, 150, true});
    // Whole degrees and micrometres show without decimals, a turn of none shows as an empty edit,
    // and the box shows "−X" with a typographic minus where the file has "-X".
    QCOMPARE(d->tiltEdit()->text(), QString("60"));
    QCOMPARE(d->pointingBox()->currentText(), QString("−X"));
    QCOMPARE(d->turnEdit()->text(), QString());
    QCOMPARE(d->toleranceEdit()->text(), QString("3"));
    QCOMPARE(d->withdrawEdit()->text(), QString("150"));
    QVERIFY(d->routesBox()->isChecked());
    // Empty turn stays none; OK keeps it as it was.
    d->accept();
    QVERIFY(d->accepted() ==
            (PipetteSettings{{60.0, PipettePointing::MinusX, std::nullopt}, 3.0, 150, true}));
}

void PipetteDlgTest::okRefusesValuesThatMakeNoPipette_data()
{
    QTest::addColumn<QStringList>("values");  // tilt, turn, tolerance, withdraw
    QTest::addColumn<QString>("message");
    // Each row breaks one field only, keeping the other three valid, so the message names that
    // field whatever order the dialog checks in.
    QTest::newRow("too steep") << QStringList{"95", "", "2", "200"}
                               << QString("The angle to the horizontal must lie between 0 and 90 degrees.");
    QTest::newRow("tilt not a number") << QStringList{"thirty", "", "2", "200"}
                                       << QString("The angle to the horizontal must be a number of degrees.");
    QTest::newRow("turn too far") << QStringList{"30", "120", "2", "200"}
                                  << QString(
                                         "The angle in the X–Y plane must lie between −90 and 90 degrees.");
    QTest::newRow("turn not a number")
        << QStringList{"30", "x", "2", "200"}
        << QString("The angle in the X–Y plane must be a number of degrees, or empty for none.");
    QTest::newRow("tolerance zero") << QStringList{"30", "", "0", "200"}
                                    << QString("The tolerance must lie between 0.1 and 1000 µm.");
    QTest::newRow("tolerance empty") << QStringList{"30", "", "", "200"}
                                     << QString("The tolerance must be a number of micrometres.");
    QTest::newRow("withdraw fraction")
        << QStringList{"30", "", "2", "2.5"}
        << QString("The withdraw distance must be a whole number of micrometres.");
    QTest::newRow("withdraw none") << QStringList{"30", "", "2", "0"}
                                   << QString("The withdraw distance must lie between 1 and 25400 µm.");
    // A number too large for 32 bits gets the range message, not the whole-number one.
    QTest::newRow("withdraw far beyond") << QStringList{"30", "", "2", "99999999999"}
                                         << QString("The withdraw distance must lie between 1 and 25400 µm.");
}

void PipetteDlgTest::okRefusesValuesThatMakeNoPipette()
{
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    CPipetteDlg* d = makeDialog();
    d->tiltEdit()->setText(values[0]);
    d->turnEdit()->setText(values[1]);
    d->toleranceEdit()->setText(values[2]);
    d->withdrawEdit()->setText(values[3]);
    d->accept();
    QCOMPARE(prompter.texts(), QStringList{message});
    QCOMPARE(prompter.shown()[0].caption, QString("Pipette"));
    // 0 is QDialog::Rejected's value, here meaning not yet accepted: nothing was kept and no file
    // written.
    QCOMPARE(d->result(), 0);  // still open
    QVERIFY(!d->accepted());
    QVERIFY(!QFile::exists(path));
}

void PipetteDlgTest::untickedOkTakesThePipetteAway()
{
    const PipetteSettings set{{30.0, PipettePointing::PlusX, std::nullopt}, 2.0, 200, true};
    // Written first, so the test can see the dialog delete it.
    QVERIFY(savePipetteFile(path, set));
    CPipetteDlg* d = makeDialog(set);
    QVERIFY(d->setBox()->isChecked());
    d->setBox()->setChecked(false);
    d->tiltEdit()->setText("not even a number");  // not read: the pipette goes
    d->accept();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // With the box unticked, OK accepts, reports cleared(), keeps no settings, deletes the file
    // and shows no message, whatever the edits hold.
    QVERIFY(d->cleared());
    QVERIFY(!d->accepted());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(prompter.texts(), QStringList());
}

QTEST_MAIN(PipetteDlgTest)
#include "PipetteDlgTest.moc"
