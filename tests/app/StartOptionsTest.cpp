// The command line of a start: what each form asks for, the launcher switches that are accepted and
// do nothing more, and what is refused before any window is made.
#include "app/CommandLine.h"

#include <QtTest>

using namespace vorix;
using Outcome = StartOptions::Outcome;

Q_DECLARE_METATYPE(Outcome)

class StartOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void refusesWhatCannotRun_data();
    void refusesWhatCannotRun();
    void helpAndVersionNeedNoApplication();
};

void StartOptionsTest::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("documentFile");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<bool>("embedding");
    QTest::addColumn<bool>("automation");

    QTest::newRow("nothing: a new document") << QStringList{} << "" << false << false << false;
    QTest::newRow("a file to open") << QStringList{"/data/moves.dat"} << "/data/moves.dat" << false << false
                                    << false;
    QTest::newRow("file after the options")
        << QStringList{"--simulate", "--trace", "t.txt", "a.dat"} << "a.dat" << true << false << false;
    QTest::newRow("-Embedding") << QStringList{"-Embedding"} << "" << false << true << false;
    QTest::newRow("/Embedding is no file") << QStringList{"/Embedding"} << "" << false << true << false;
    QTest::newRow("--automation, any case") << QStringList{"--AUTOMATION"} << "" << false << false << true;
    QTest::newRow("/Automation with a file")
        << QStringList{"/Automation", "x.dat"} << "x.dat" << false << false << true;
    QTest::newRow("both switches") << QStringList{"-embedding", "/automation", "--simulate"} << "" << true
                                   << true << true;
    QTest::newRow("a file named like a switch after --")
        << QStringList{"--", "-Embedding"} << "-Embedding" << false << false << false;
    QTest::newRow("a path that merely starts with the word")
        << QStringList{"/Embedding.dat"} << "/Embedding.dat" << false << false << false;
}

void StartOptionsTest::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, documentFile);
    QFETCH(bool, simulate);
    QFETCH(bool, embedding);
    QFETCH(bool, automation);
    const StartOptions options = parseStartOptions(QStringList{"vorix"} + arguments);
    QCOMPARE(options.outcome, Outcome::Run);
    QCOMPARE(options.documentFile, documentFile);
    QCOMPARE(options.simulate, simulate);
    QCOMPARE(options.embeddingSwitch, embedding);
    QCOMPARE(options.automationSwitch, automation);
}

void StartOptionsTest::refusesWhatCannotRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("two files") << QStringList{"a.dat", "b.dat"} << "vorix: give at most one file to open\n";
    QTest::newRow("speed factor zero") << QStringList{"--simulate", "--speed-factor", "0"}
                                       << "vorix: --speed-factor takes a number above 0\n";
    QTest::newRow("speed factor not a number") << QStringList{"--simulate", "--speed-factor", "fast"}
                                               << "vorix: --speed-factor takes a number above 0\n";
    QTest::newRow("port without a device")
        << QStringList{"--port", "COM1"} << "vorix: --port takes COMn=DEVICE, not \"COM1\"\n";
    QTest::newRow("unknown option") << QStringList{"--fast"} << "vorix: Unknown option 'fast'.\n";
}

void StartOptionsTest::refusesWhatCannotRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const StartOptions options = parseStartOptions(QStringList{"vorix"} + arguments);
    QCOMPARE(options.outcome, Outcome::Refused);
    QCOMPARE(options.message, message);
}

void StartOptionsTest::helpAndVersionNeedNoApplication()
{
    // This test runs without an application object, as the program does when asked for these.
    QVERIFY(!QCoreApplication::instance());
    StartOptions version = parseStartOptions({"/usr/bin/vorix", "--version"});
    QCOMPARE(version.outcome, Outcome::ShowVersion);
    QCOMPARE(version.message, QString("Vorix 1.03\n"));
    StartOptions help = parseStartOptions({"/usr/bin/vorix", "-Embedding", "--help"});
    QCOMPARE(help.outcome, Outcome::ShowHelp);
    QVERIFY(help.message.startsWith("Usage: vorix [options] [file]\n"));
    QVERIFY(help.message.contains("--trace <FILE>"));
    QVERIFY(help.message.contains("-Embedding"));
}

// No application object: the parse must not need one.
int main(int argc, char** argv)
{
    StartOptionsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "StartOptionsTest.moc"
