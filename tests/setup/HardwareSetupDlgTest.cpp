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
    QTest::newRow("Set origin, Yes") << "1032" << true << origin << QByteArray::fromHex("6F0D") << true;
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
