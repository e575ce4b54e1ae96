// The Safe Travel dialog: the values it shows and keeps, its refusals of values that make no box, the
// bounds taken from where the stage is, and the file it writes.
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "setup/CSafeTravelDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorix;
using vorix::test::ScriptedPrompter;

// Each test builds its dialog with makeDialog after init has reset the guard, the stage position
// and a fresh file path, so no limits or file carry over between tests or rows.
class SafeTravelDlgTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyControlHasTheNameBesideIt();
    void okKeepsTheBoxAndWritesItsFile();
    void okRefusesValuesThatMakeNoBox_data();
    void okRefusesValuesThatMakeNoBox();
    void useCurrentPositionTakesTheBoundOutwards_data();
    void useCurrentPositionTakesTheBoundOutwards();
    void aDamagedFileIsSaidAndOkMendsIt_data();
    void aDamagedFileIsSaidAndOkMendsIt();
    void aFileThatCannotBeWrittenStillPutsTheBoxInForce();

private:
    // Fills the six edits in the order X min, X max, Y min, Y max, Z min, Z max: i / 2 is the axis
    // and i % 2 the bound, 0 for minimum and 1 for maximum; i = 3 reaches edit(1, 1), the Y
    // maximum.
    void setEdits(CSafeTravelDlg& dialog, const QStringList& values);
    CSafeTravelDlg* makeDialog();

    ScriptedPrompter prompter;
    // Read by the dialog when it opens and changed by a good OK; the tests check it after
    // accept().
    SafeTravelGuard guard;
    // What the lambda returns when a Use Current Position button asks; it is read at the click, so
    // tests set it before clicking.
    StagePosition position;
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    std::unique_ptr<CSafeTravelDlg> dialog;
};

void SafeTravelDlgTest::init()
{
    prompter.clear();
    guard = SafeTravelGuard{};
    position = {};
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(kSafeTravelFileName);
}

CSafeTravelDlg* SafeTravelDlgTest::makeDialog()
{
    // The lambda reads position at each call, not when the dialog is built.
    dialog = std::make_unique<CSafeTravelDlg>(
        guard, [this] { return position; }, path, prompter);
    return dialog.get();
}

void SafeTravelDlgTest::setEdits(CSafeTravelDlg& d, const QStringList& values)
{
    for (int i = 0; i < 6; ++i)
        d.edit(i / 2, i % 2)->setText(values[i]);
}

void SafeTravelDlgTest::everyControlHasTheNameBesideIt()
{
    CSafeTravelDlg* d = makeDialog();
    QStringList names;
    for (QLabel* label : d->findChildren<QLabel*>())
        if (label->buddy())
            names << label->text() + " -> " + label->buddy()->objectName();
    names.sort();
    QCOMPARE(names, (QStringList{"X maximum (µm): -> Xmaximum", "X minimum (µm): -> Xminimum",
                                 "Y maximum (µm): -> Ymaximum", "Y minimum (µm): -> Yminimum",
                                 "Z maximum (µm): -> Zmaximum", "Z minimum (µm): -> Zminimum"}));
    // The buttons are found by axis and bound like the edits; their accessible names tell which
    // edit each fills.
    QCOMPARE(d->useCurrentButton(2, 0)->accessibleName(), QString("Use Current Position as Z minimum"));
    QCOMPARE(d->useCurrentButton(0, 1)->accessibleName(), QString("Use Current Position as X maximum"));
    // Off by default, over the whole travel.
    QVERIFY(!d->enabledBox()->isChecked());
    QCOMPARE(d->edit(1, 0)->text(), QString("-12700"));
    QCOMPARE(d->edit(1, 1)->text(), QString("12700"));
}

void SafeTravelDlgTest::okKeepsTheBoxAndWritesItsFile()
{
    CSafeTravelDlg* d = makeDialog();
    d->enabledBox()->setChecked(true);
    setEdits(*d, {"-100", "200", " -5 ", "5", "-2000", "1000"});
    d->accept();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(prompter.shown().isEmpty());
    const SafeTravel expected{true, {AxisRange{-100, 200}, AxisRange{-5, 5}, AxisRange{-2000, 1000}}};
    QCOMPARE(guard.travel(), expected);
    // The box is both put in force on the guard and written, with loadSafeTravelFile reading the
    // same values back.
    QCOMPARE(loadSafeTravelFile(path).values, expected);
    // Shown again as kept.
    CSafeTravelDlg* again = makeDialog();
    QVERIFY(again->enabledBox()->isChecked());
    QCOMPARE(again->edit(2, 0)->text(), QString("-2000"));
}

void SafeTravelDlgTest::okRefusesValuesThatMakeNoBox_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message");
    QTest::newRow("minimum above maximum")
        << QStringList{"0", "0", "10", "-10", "0", "0"}
        << QString::fromUtf8("The Y minimum (10 µm) is above its maximum (−10 µm).");
    QTest::newRow("beyond the travel") << QStringList{"0", "0", "0", "0", "-12701", "0"}
                                       << QString::fromUtf8(
                                              "The Z limits must lie within the travel of "
                                              "−12700 to 12700 µm.");
    // 99999999999 does not fit 32 bits and is told as outside the travel, not as no whole number.
    QTest::newRow("far beyond 32 bits") << QStringList{"99999999999", "0", "0", "0", "0", "0"}
                                        << QString::fromUtf8(
                                               "The X limits must lie within the travel of "
                                               "−12700 to 12700 µm.");
    // "12.5" and an empty edit get the same message, naming the bound.
    QTest::newRow("not a number") << QStringList{"0", "12.5", "0", "0", "0", "0"}
                                  << QString("The X maximum must be a whole number of micrometres.");
    QTest::newRow("empty") << QStringList{"0", "0", "0", "0", "", "0"}
                           << QString("The Z minimum must be a whole number of micrometres.");
}

void SafeTravelDlgTest::okRefusesValuesThatMakeNoBox()
{
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    // A known box is set first, so the checks show that a refused OK leaves the guard as it was
    // and writes no file.
    guard.set(SafeTravel{true, {AxisRange{-1, 1}, AxisRange{-1, 1}, AxisRange{-1, 1}}});
    const SafeTravel before = guard.travel();
    CSafeTravelDlg* d = makeDialog();
    setEdits(*d, values);
    d->accept();
    QCOMPARE(prompter.texts(), QStringList{message});
    QCOMPARE(prompter.shown()[0].caption, QString("Safe Travel"));
    QCOMPARE(d->result(), 0);  // still open
    QCOMPARE(guard.travel(), before);
    QVERIFY(!QFile::exists(path));
}

void SafeTravelDlgTest::useCurrentPositionTakesTheBoundOutwards_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("bound");
    QTest::addColumn<StagePosition>("stage");
    QTest::addColumn<QString>("taken");
    // The rows imply 25 stage units to a micrometre: -2500 gives exactly -100. 26 lies between 1
    // and 2 micrometres, so a minimum goes down to 1 and a maximum up to 2; -26 gives -2 and -1.
    // Each bound moves outwards, keeping the position inside the box.
    QTest::newRow("X minimum on a whole micrometre") << 0 << 0 << StagePosition{-2500, 0, 0} << "-100";
    QTest::newRow("Y minimum rounds down") << 1 << 0 << StagePosition{0, 26, 0} << "1";
    QTest::newRow("Y maximum rounds up") << 1 << 1 << StagePosition{0, 26, 0} << "2";
    QTest::newRow("Z minimum below zero rounds down") << 2 << 0 << StagePosition{0, 0, -26} << "-2";
    QTest::newRow("Z maximum below zero rounds up") << 2 << 1 << StagePosition{0, 0, -26} << "-1";
}

void SafeTravelDlgTest::useCurrentPositionTakesTheBoundOutwards()
{
    QFETCH(int, axis);
    QFETCH(int, bound);
    QFETCH(StagePosition, stage);
    QFETCH(QString, taken);
    position = stage;
    CSafeTravelDlg* d = makeDialog();
    d->useCurrentButton(axis, bound)->click();
    QCOMPARE(d->edit(axis, bound)->text(), taken);
    // The other bound of the same axis keeps its travel end, so a button fills only its own edit.
    QCOMPARE(d->edit(axis, 1 - bound)->text(), QString(bound == 0 ? "12700" : "-12700"));
}

// After a damaged file the dialog opens with the limits on and the values that could still be read;
// the others are empty and marked, and OK writes a good file only once they are filled in. The limits
// go off only when the user turns the switch off.
void SafeTravelDlgTest::aDamagedFileIsSaidAndOkMendsIt_data()
{
    QTest::addColumn<bool>("turnedOff");
    QTest::newRow("switch left on") << false;
    QTest::newRow("switch turned off by the user") << true;
}

void SafeTravelDlgTest::aDamagedFileIsSaidAndOkMendsIt()
{
    QFETCH(bool, turnedOff);
    // The X line's "2x0" cannot be read as a number, while the other lines can.
    test::writeFile(path, "on 1\nX -100 2x0\nY 5 6\nZ -2000 1000\n");
    // guard.take is given the load result with its path and records the damage.
    guard.take(loadSafeTravelFile(path), path);
    QVERIFY(guard.damaged());
    CSafeTravelDlg* d = makeDialog();
    bool said = false;
    for (QLabel* label : d->findChildren<QLabel*>())
        said = said || label->text().contains("could not be read");
    QVERIFY(said);
    QVERIFY(d->enabledBox()->isChecked());
    const QStringList shown{d->edit(0, 0)->text(), d->edit(0, 1)->text(), d->edit(1, 0)->text(),
                            d->edit(1, 1)->text(), d->edit(2, 0)->text(), d->edit(2, 1)->text()};
    // Only the unreadable X maximum is empty and marked "fill in", in its placeholder and
    // accessible description; the readable X minimum carries no placeholder.
    QCOMPARE(shown, (QStringList{"-100", "", "5", "6", "-2000", "1000"}));
    QCOMPARE(d->edit(0, 1)->placeholderText(), QString("fill in"));
    QVERIFY(d->edit(0, 1)->accessibleDescription().contains("fill in"));
    QVERIFY(d->edit(0, 0)->placeholderText().isEmpty());

    // OK with a value missing writes nothing: the file stays damaged and every move refused.
    d->accept();
    // The empty X maximum is refused with the same message as any empty bound.
    QCOMPARE(prompter.texts(), QStringList{"The X maximum must be a whole number of micrometres."});
    QVERIFY(guard.damaged());
    QCOMPARE(loadSafeTravelFile(path).status, SafeTravelLoad::Damaged);

    // Once filled in, OK writes all six values; turning the switch off only changes the first line
    // to "on 0".
    d->edit(0, 1)->setText("200");
    if (turnedOff)
        d->enabledBox()->setChecked(false);
    d->accept();
    QVERIFY(!guard.damaged());
    QCOMPARE(guard.travel().enabled, !turnedOff);
    QCOMPARE(test::readFile(path), QByteArray(turnedOff ? "on 0\nX -100 200\nY 5 6\nZ -2000 1000\n"
                                                        : "on 1\nX -100 200\nY 5 6\nZ -2000 1000\n"));
}

void SafeTravelDlgTest::aFileThatCannotBeWrittenStillPutsTheBoxInForce()
{
    // The folder does not exist, so writing the file fails.
    path = dir->filePath("no-such-folder/VorixSafeTravel.ini");
    CSafeTravelDlg* d = makeDialog();
    d->enabledBox()->setChecked(true);
    // The default bounds are valid, so only the save fails: one message, yet the box goes into
    // force and the dialog is accepted.
    d->accept();
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY(prompter.texts()[0].startsWith("The safe travel could not be saved"));
    QVERIFY(guard.travel().enabled);
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

QTEST_MAIN(SafeTravelDlgTest)
#include "SafeTravelDlgTest.moc"
