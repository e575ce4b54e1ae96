// The hardware dialog against the simulated controller: each button asks first, sends its one command
// on Yes and nothing on No, and reads nothing back.
#include "ExitTrap.h"
#include "ScriptedPrompter.h"
#include "link/ControllerCommands.h"
#include "setup/CHardwareSetupDlg.h"
#include "sim/SimulatedController.h"

#include <QPushButton>
#include <QtTest>

using namespace vorix;
using vorix::test::ExitTrap;
using vorix::test::ScriptedPrompter;

class HardwareSetupDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonsAskThenSendTheirCommand_data();
    void buttonsAskThenSendTheirCommand();
    void exitCloses();

private:
    QByteArray received() const
    {
        const auto bytes = device->receivedBytes();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }

    std::unique_ptr<sim::SimulatedController> device;
    std::unique_ptr<ControllerLink> link;
    LinkSettings settings;
    ScriptedPrompter prompter;
    std::unique_ptr<ControllerCommands> commands;
    std::unique_ptr<ExitTrap> exitTrap;
};

void HardwareSetupDlgTest::init()
{
    exitTrap = std::make_unique<ExitTrap>();
    device = std::make_unique<sim::SimulatedController>(sim::SimulatedController::Options{1000.0, false});
    QVERIFY(device->start());
    link = std::make_unique<ControllerLink>();
    link->ports().map("COM1", QString::fromStdString(device->devicePath()));
    settings = LinkSettings();
    prompter.clear();
    commands = std::make_unique<ControllerCommands>(*link, settings, prompter);
    commands->OpenPort();
    QVERIFY(link->isOpen());
    device->clearReceived();
}

void HardwareSetupDlgTest::cleanup()
{
    commands.reset();
    link.reset();
    device.reset();
    exitTrap.reset();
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
    device->setPosition({start.X, start.Y, start.Z});
    CHardwareSetupDlg dlg(*commands, prompter);
    dlg.show();
    prompter.answer(yes ? PromptAnswer::Yes : PromptAnswer::No);
    dlg.findChild<QPushButton*>(button)->click();

    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown()[0].text, question);
    QCOMPARE(prompter.shown()[0].caption, QString("Hardware Setup"));
    QCOMPARE(prompter.shown()[0].icon, PromptIcon::Question);
    QCOMPARE(prompter.shown()[0].buttons, PromptButtons::YesNo);
    QVERIFY(dlg.isVisible());

    // The dialog's command has left before the click returned; a position request of our own marks
    // the end of what the dialog sent, so anything it read or sent more would show in between.
    const StagePosition now = commands->ReadPosition();
    QCOMPARE(received(), sent + QByteArray::fromHex("630D"));
    QCOMPARE(now, atOrigin ? StagePosition{} : start);
    QCOMPARE(prompter.shown().size(), 1);
}

void HardwareSetupDlgTest::exitCloses()
{
    CHardwareSetupDlg dlg(*commands, prompter);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("  Hardware Setup"));
    dlg.findChild<QPushButton*>("2")->click();
    QVERIFY(!dlg.isVisible());
    QVERIFY(prompter.shown().isEmpty());
}

QTEST_MAIN(HardwareSetupDlgTest)
#include "HardwareSetupDlgTest.moc"
