// The hardware dialog against the simulated controller: each button asks first, sends its one command
// on Yes and nothing on No, and reads nothing back.
#include "LinkOnSimulator.h"
#include "setup/CHardwareSetupDlg.h"

#include <QPushButton>
#include <QtTest>

using namespace vorix;

class HardwareSetupDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonsAskThenSendTheirCommand_data();
    void buttonsAskThenSendTheirCommand();
    void twoOriginsAddUp();
    void exitCloses();

private:
    std::unique_ptr<test::LinkOnSimulator> fx;
};

void HardwareSetupDlgTest::init()
{
    fx = std::make_unique<test::LinkOnSimulator>();
    QVERIFY(fx->open());
}

void HardwareSetupDlgTest::cleanup()
{
    fx.reset();
}

void HardwareSetupDlgTest::buttonsAskThenSendTheirCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("atOrigin");
    const QString reset = "Do You Want to Reset the Controller?";
    const QString origin = "Set Origin to the Current Position?";
    QTest::newRow("Reset, Yes") << "1031" << true << reset << QByteArray::fromHex("720D") << false;
    QTest::newRow("Reset, No") << "1031" << false << reset << QByteArray() << false;
    // Where the new origin lies in the old coordinates is read first (the stored positions move with it).
    QTest::newRow("Set origin, Yes") << "1032" << true << origin << QByteArray::fromHex("630D6F0D") << true;
    QTest::newRow("Set origin, No") << "1032" << false << origin << QByteArray() << false;
}

void HardwareSetupDlgTest::buttonsAskThenSendTheirCommand()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QByteArray, sent);
    QFETCH(bool, atOrigin);
    const StagePosition start{2500, -5000, 750};
    fx->device.setPosition({start.X, start.Y, start.Z});
    CHardwareSetupDlg dlg(fx->commands, fx->prompter);
    dlg.show();
    fx->prompter.answer(yes ? PromptAnswer::Yes : PromptAnswer::No);
    dlg.findChild<QPushButton*>(button)->click();

    QCOMPARE(fx->prompter.shown().size(), 1);
    QCOMPARE(fx->prompter.shown()[0].text, question);
    QCOMPARE(fx->prompter.shown()[0].caption, QString("Hardware Setup"));
    QCOMPARE(fx->prompter.shown()[0].icon, PromptIcon::Question);
    QCOMPARE(fx->prompter.shown()[0].buttons, PromptButtons::YesNo);
    QVERIFY(dlg.isVisible());

    // The dialog's command has left before the click returned; a position request of our own marks
    // the end of what the dialog sent, so anything it read or sent more would show in between.
    const StagePosition now = fx->commands.ReadPosition();
    QCOMPARE(fx->received(), sent + QByteArray::fromHex("630D"));
    QCOMPARE(now, atOrigin ? StagePosition{} : start);
    QCOMPARE(fx->prompter.shown().size(), 1);
    // The window hears that its coordinates can no longer be believed, and how far the origin moved.
    QCOMPARE(dlg.coordinatesChanged(), yes);
    QCOMPARE(dlg.originShift(), atOrigin ? std::optional<StagePosition>(start) : std::nullopt);
}

void HardwareSetupDlgTest::twoOriginsAddUp()
{
    fx->device.setPosition({2500, -5000, 750});
    CHardwareSetupDlg dlg(fx->commands, fx->prompter);
    dlg.show();
    fx->prompter.answer(PromptAnswer::Yes);
    dlg.findChild<QPushButton*>("1032")->click();
    fx->device.setPosition({100, 200, -300});
    fx->prompter.answer(PromptAnswer::Yes);
    dlg.findChild<QPushButton*>("1032")->click();
    QCOMPARE(dlg.originShift(), std::optional<StagePosition>(StagePosition{2600, -4800, 450}));
}

void HardwareSetupDlgTest::exitCloses()
{
    CHardwareSetupDlg dlg(fx->commands, fx->prompter);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("  Hardware Setup"));
    dlg.findChild<QPushButton*>("2")->click();
    QVERIFY(!dlg.isVisible());
    QVERIFY(fx->prompter.shown().isEmpty());
}

QTEST_MAIN(HardwareSetupDlgTest)
#include "HardwareSetupDlgTest.moc"
