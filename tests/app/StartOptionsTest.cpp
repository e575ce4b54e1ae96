// The command line of a start: what each form asks for, the launcher switches that are accepted and
// do nothing more, the Qt toolkit's options left for the application object, and what is refused
// before any window is made.
#include "app/CommandLine.h"

#include <QtTest>

using namespace vorix;
using Outcome = StartOptions::Outcome;

// Lets Outcome be held in a QVariant; the tests here compare it only through QCOMPARE and no data
// column has this type.
Q_DECLARE_METATYPE(Outcome)

class StartOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void refusesWhatCannotRun_data();
    void refusesWhatCannotRun();
    void helpAndVersionNeedNoApplication();
    void scriptsAreOnUnlessTurnedOff();
};

// Each row gives the arguments after the program name, then the document file, the three switches
// and the toolkit arguments that the parse should yield.
void StartOptionsTest::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("documentFile");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<bool>("embedding");
    QTest::addColumn<bool>("automation");
    QTest::addColumn<QStringList>("toolkit");  // left for the application object

    QTest::newRow("nothing: a new document")
        << QStringList{} << "" << false << false << false << QStringList{};
    QTest::newRow("a file to open") << QStringList{"/data/moves.dat"} << "/data/moves.dat" << false << false
                                    << false << QStringList{};
    // --trace takes t.txt as its value, so a.dat is the only file left to open.
    QTest::newRow("file after the options") << QStringList{"--simulate", "--trace", "t.txt", "a.dat"}
                                            << "a.dat" << true << false << false << QStringList{};
    QTest::newRow("-Embedding") << QStringList{"-Embedding"} << "" << false << true << false << QStringList{};
    // The slash form is read as the Embedding switch even though it also looks like an absolute
    // path.
    QTest::newRow("/Embedding is no file")
        << QStringList{"/Embedding"} << "" << false << true << false << QStringList{};
    QTest::newRow("--automation, any case")
        << QStringList{"--AUTOMATION"} << "" << false << false << true << QStringList{};
    QTest::newRow("/Automation with a file")
        << QStringList{"/Automation", "x.dat"} << "x.dat" << false << false << true << QStringList{};
    QTest::newRow("both switches") << QStringList{"-embedding", "/automation", "--simulate"} << "" << true
                                   << true << true << QStringList{};
    // After "--" every argument counts as a file, even one spelled like a switch.
    QTest::newRow("a file named like a switch after --")
        << QStringList{"--", "-Embedding"} << "-Embedding" << false << false << false << QStringList{};
    // Only the exact word is a switch, so a longer path that starts with it is still a file.
    QTest::newRow("a path that merely starts with the word")
        << QStringList{"/Embedding.dat"} << "/Embedding.dat" << false << false << false << QStringList{};
    // The toolkit's options, written as Qt documents them, with their values; none is taken for a
    // file or for a row of one-letter options ("-reverse" is not -r -e -v...).
    QTest::newRow("-platform with its value, then a file")
        << QStringList{"-platform", "offscreen", "a.dat"} << "a.dat" << false << false << false
        << QStringList{"-platform", "offscreen"};
    // The value after = stays attached to its option, and -reverse takes no value. --simulate
    // belongs to the program, so it sets simulate and is not kept among the toolkit arguments.
    QTest::newRow("two dashes, a switch and a value after =")
        << QStringList{"--style=fusion", "-reverse", "--simulate"} << "" << true << false << false
        << QStringList{"--style=fusion", "-reverse"};
    QTest::newRow("style sheet, window title and geometry")
        << QStringList{"-stylesheet",      "a.qss",       "--qwindowtitle", "Bench 2",
                       "-qwindowgeometry", "800x600+0+0", "b.dat"}
        << "b.dat" << false << false << false
        << QStringList{"-stylesheet",      "a.qss",      "--qwindowtitle", "Bench 2",
                       "-qwindowgeometry", "800x600+0+0"};
    QTest::newRow("QML debugger, its value after =")
        << QStringList{"-qmljsdebugger=port:1234", "-widgetcount"} << "" << false << false << false
        << QStringList{"-qmljsdebugger=port:1234", "-widgetcount"};
    // After "--" even a toolkit option is taken as the file and is not passed to the toolkit.
    QTest::newRow("a toolkit option after -- is a file")
        << QStringList{"--", "-reverse"} << "-reverse" << false << false << false << QStringList{};
}

void StartOptionsTest::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, documentFile);
    QFETCH(bool, simulate);
    QFETCH(bool, embedding);
    QFETCH(bool, automation);
    QFETCH(QStringList, toolkit);
    // Prepends "vorix" because the parse receives argv[0] first, as main() passes it.
    const StartOptions options = parseStartOptions(QStringList{"vorix"} + arguments);
    QCOMPARE(options.outcome, Outcome::Run);
    // Toolkit options keep their order and their values, ready to be handed to the application
    // object.
    QCOMPARE(options.toolkitArguments, toolkit);
    QCOMPARE(options.documentFile, documentFile);
    QCOMPARE(options.simulate, simulate);
    QCOMPARE(options.embeddingSwitch, embedding);
    QCOMPARE(options.automationSwitch, automation);
}

void StartOptionsTest::refusesWhatCannotRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why");  // every refusal then points to the help
    QTest::newRow("two files") << QStringList{"a.dat", "b.dat"} << "give at most one file to open";
    QTest::newRow("speed factor zero")
        << QStringList{"--simulate", "--speed-factor", "0"} << "--speed-factor takes a number above 0";
    QTest::newRow("speed factor not a number")
        << QStringList{"--simulate", "--speed-factor", "fast"} << "--speed-factor takes a number above 0";
    QTest::newRow("speed factor for the real stage")
        << QStringList{"--speed-factor", "10"} << "--speed-factor works only with --simulate";
    // --port wants the form COMn=DEVICE, so a bare port name is refused and quoted back in the
    // message.
    QTest::newRow("port without a device")
        << QStringList{"--port", "COM1"} << "--port takes COMn=DEVICE, not \"COM1\"";
    QTest::newRow("unknown option") << QStringList{"--fast"} << "Unknown option 'fast'.";
    // The file comes first, so the refusal comes from -platform being the last argument with
    // nothing after it.
    QTest::newRow("toolkit option without its value")
        << QStringList{"a.dat", "-platform"} << "-platform needs a value";
    // -reverse is a toolkit switch that takes no value, so giving it one makes it unknown. The
    // message names it without its dashes.
    QTest::newRow("a switch given a value") << QStringList{"--reverse=yes"} << "Unknown option 'reverse'.";
}

void StartOptionsTest::refusesWhatCannotRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);
    const StartOptions options = parseStartOptions(QStringList{"vorix"} + arguments);
    QCOMPARE(options.outcome, Outcome::Refused);
    // The message is built from a fixed prefix and suffix around the reason. For "two files" it is
    // "vorix: give at most one file to open\nTry 'vorix --help'\n".
    QCOMPARE(options.message, "vorix: " + why + "\nTry 'vorix --help'\n");
}

void StartOptionsTest::helpAndVersionNeedNoApplication()
{
    // This test runs without an application object, as the program does when asked for these.
    QVERIFY(!QCoreApplication::instance());
    // argv[0] is a full path here, yet the version line uses the product name "Vorix" and not the
    // path.
    StartOptions version = parseStartOptions({"/usr/bin/vorix", "--version"});
    QCOMPARE(version.outcome, Outcome::ShowVersion);
    QCOMPARE(version.message, QString("Vorix 1.03\n"));
    // --help still wins when a launcher switch comes before it.
    StartOptions help = parseStartOptions({"/usr/bin/vorix", "-Embedding", "--help"});
    QCOMPARE(help.outcome, Outcome::ShowHelp);
    QVERIFY(help.message.startsWith("Usage: vorix [options] [file]\n"));
    QVERIFY(help.message.contains("--trace <FILE>"));
    QVERIFY(help.message.contains("-Embedding"));
    QVERIFY(help.message.contains("--help-all"));
    // Plain --help leaves out the toolkit's options, which only --help-all lists.
    QVERIFY(!help.message.contains("-platform name"));
    // --help-all adds the toolkit's own options to the same text.
    StartOptions helpAll = parseStartOptions({"/usr/bin/vorix", "--help-all"});
    QCOMPARE(helpAll.outcome, Outcome::ShowHelp);
    // The --help-all text starts with the whole of the plain help text and then adds the toolkit
    // lines checked below.
    QVERIFY(helpAll.message.startsWith(help.message));
    for (const char* line : {"\n  -platform name[:options] ", "\n  -style style ", "\n  -reverse ",
                             "\n  -qmljsdebugger=port:N[,block] "})
        QVERIFY2(helpAll.message.contains(line), line);
}

// No application object: the parse must not need one.
void StartOptionsTest::scriptsAreOnUnlessTurnedOff()
{
    // Scripts are on by default, with or without other options and a file.
    QVERIFY(parseStartOptions({"vorix"}).scripts);
    QVERIFY(parseStartOptions({"vorix", "--simulate", "a.dat"}).scripts);
    // --no-scripts turns scripts off and leaves the rest of the parse, such as --simulate, working
    // as before.
    const StartOptions off = parseStartOptions({"vorix", "--no-scripts", "--simulate"});
    QCOMPARE(off.outcome, Outcome::Run);
    QVERIFY(!off.scripts);
    QVERIFY(off.simulate);
    QVERIFY(parseStartOptions({"vorix", "--help"}).message.contains("--no-scripts"));
}

// A hand-written main() builds no application object, so QCoreApplication::instance() stays null.
// The two tests above depend on that when they check that the parse needs none.
int main(int argc, char** argv)
{
    StartOptionsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "StartOptionsTest.moc"
