// The application as a whole: the real program on the simulated controller ending on a signal, the
// window saying when it drives the simulated controller, and the document shell with its recent-file
// list.
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "app/CAboutDlg.h"
#include "app/CVorixDoc.h"
#include "app/DocumentDropTarget.h"
#include "sim/SimulatedController.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>

#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>

using namespace vorix;
using namespace vorix::test;

// Tests the application both as a running program and as parts built in this test process. The
// program-level cases start the real program or a startup probe as a child process on the
// offscreen platform, each in a temporary folder that holds its settings file. They judge the
// child by what it prints, its exit code, the settings file it leaves behind and its byte trace.
// The other cases build the document, the about dialog or a drop target here, with a
// ScriptedPrompter in place of real prompts, and check what was recorded. ProgramOnSimulator needs
// start before endWith, and its settingsOnDisk and recentFile are read only after the program has
// ended.
class AppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startupAndItsEnds_data();
    void startupAndItsEnds();
    void windowSaysWhenItDrivesTheSimulatedController_data();
    void windowSaysWhenItDrivesTheSimulatedController();
    void terminationSignalClosesAndSavesLikeTheCloseBox_data();
    void terminationSignalClosesAndSavesLikeTheCloseBox();
    void documentOpenAndSaveKeepRecentFiles();
    void cancelledOpenChangesNothing();
    void aboutBoxShowsNameVersionAndAddress();
    void aboutAddressOpensOnlyOnAClickOnItsLine_data();
    void aboutAddressOpensOnlyOnAClickOnItsLine();
    void droppedFileOpensAsTheDocument();
    void dropWithoutALocalFileIsRefused();
    void unreadableFileIsReportedAndLeavesTheDocument();
    void fileOnTheCommandLineOpensAsTheDocument();
};

namespace {

// Receives the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to the open slot, in order; the about-box case expects exactly one
    // entry or none.
    QList<QUrl> opened;
public slots:
    // Registered with QDesktopServices under the name "open", which it calls by that name, so
    // renaming this slot breaks the handler without a compile error.
    void open(const QUrl& url) { opened << url; }
};

// The real program on the simulated controller, started in a scratch folder that holds its settings
// file, its byte trace and its own store of standard settings (the recent-file list).
class ProgramOnSimulator {
public:
    // The settings file is written before any start; the child is started with this folder as its
    // working directory and the test expects it to read the file from there.
    explicit ProgramOnSimulator(const QByteArray& settingsFile)
    {
        writeFile(dir.filePath("Vorix.ini"), settingsFile);
    }

    // Starts it and waits until the start is done, which is when the stored velocity has gone to the
    // controller (`velocityBytes`, as the trace shows them).
    bool start(const QStringList& arguments, const QByteArray& velocityBytes)
    {
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Offscreen lets the window open with no display; XDG_CONFIG_HOME sends the standard
        // settings store into the scratch folder, where recentFile reads it back.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        process.setProcessEnvironment(environment);
        process.start(VORIX_BINARY, QStringList{"--simulate", "--speed-factor", "100", "--trace",
                                                dir.filePath("trace.txt")} +
                                        arguments);
        if (!process.waitForStarted())
            return false;
        QDeadlineTimer deadline(20000);
        const QString trace = dir.filePath("trace.txt");  // made by the program once it runs
        // Polls every 50 ms until the trace holds the velocity command; with velocityBytes "B0 04"
        // it looks for the text "> 56 B0 04 0D". The trace file may not exist yet just after the
        // start, so existence is checked before each read.
        while (!QFile::exists(trace) || !readFile(trace).contains("> 56 " + velocityBytes + " 0D")) {
            // Fails rather than hangs: 20 seconds pass, or the child ends before the line appears.
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Ends it with a signal; true when it ended by itself with status 0.
    bool endWith(int signal)
    {
        // Only to a child that runs: kill(0, ...) would signal the whole test run.
        if (process.state() == QProcess::Running && process.processId() > 0)
            ::kill(static_cast<pid_t>(process.processId()), signal);
        // A child killed by the signal's default action counts as a crash exit in QProcess, so a
        // normal exit with code 0 shows the program caught the signal and quit by itself.
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QByteArray settingsOnDisk() const
    {
        const QString path = dir.filePath("Vorix.ini");
        // An empty array when no file exists, so a case can tell "not saved" from any content.
        return QFile::exists(path) ? readFile(path) : QByteArray();
    }
    QString recentFile(int n) const
    {
        // The store is the INI file config/<organization>/<application>.conf under the
        // XDG_CONFIG_HOME given at start.
        QSettings store(dir.filePath(QStringLiteral("config/%1/%2.conf")
                                         .arg(QLatin1String(CVorixDoc::kStoreOrganization),
                                              QLatin1String(CVorixDoc::kStoreApplication))),
                        QSettings::IniFormat);
        // Entries are keyed File1, File2 and so on under the "Recent File List" group; the
        // command-line case reads File1.
        return store.value(QStringLiteral("Recent File List/File%1").arg(n)).toString();
    }

    QTemporaryDir dir;
    QProcess process;
};

// The caller owns the returned object: the events only borrow it, so each case keeps it in a
// unique_ptr.
QMimeData* filesData(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

}  // namespace

void AppTest::initTestCase()
{
    // Moves QStandardPaths to its test locations, so the in-process document's recent-file list
    // stays out of the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
}

void AppTest::startupAndItsEnds_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("settings");  // the settings file before the start; empty: none
    QTest::addColumn<QStringList>("seen");     // what the probe printed, in order
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("settingsAfter");  // empty: no file
    QTest::addColumn<bool>("anythingSent");

    // The first token is the port. The unopenable-port row expects this same text back unchanged,
    // showing that nothing was saved.
    const QByteArray example = "COM2 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1200 1019 37 9600,N,8,1";
    // The text after "shown: " names what was on screen when the dialog came up: nothing on a
    // first start, CMainFrame when the dialog is opened from the menu.
    const QString dialog = "modal: Setup Communications | shown: ";
    // The communications dialog comes before any window; its Cancel ends the program at once, with
    // nothing sent and nothing saved.
    QTest::newRow("first start, Cancel")
        << "first-start-cancel" << QByteArray() << QStringList{dialog} << 255 << QByteArray() << false;
    // After OK the window shows only once the velocity command has gone out.
    QTest::newRow("first start, OK") << "first-start-ok" << QByteArray()
                                     << QStringList{dialog, "window shown | velocity sent: yes", "ended 0"}
                                     << 0
                                     << QByteArray(
                                            "COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1")
                                     << true;
    // From the menu, OK on a port that cannot be opened says so and ends the program with -1,
    // saving nothing.
    QTest::newRow("menu OK on a port that cannot be opened")
        << "menu-ok-unopenable" << example
        << QStringList{"window shown | velocity sent: yes", dialog + "CMainFrame",
                       "message: Cannot open serial port. Please check hardware."}
        << 255 << example << true;
}

void AppTest::startupAndItsEnds()
{
    QFETCH(QString, scenario);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, seen);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, settingsAfter);
    QFETCH(bool, anythingSent);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath("Vorix.ini");
    if (!settings.isEmpty())
        writeFile(settingsFile, settings);
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(environment);
    const QString trace = dir.filePath("trace.txt");
    // The scenario name comes first, then the program's own options; COM3 is sent to a path in the
    // scratch folder that does not exist.
    probe.start(STARTUP_PROBE, {scenario, "--simulate", "--speed-factor", "100", "--trace", trace, "--port",
                                "COM3=" + dir.filePath("no-such-device")});
    QVERIFY(probe.waitForStarted());
    // The wait is long enough for the slowest scenario; if it runs out, the case fails instead of
    // reading a child that is still running.
    QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
    // SkipEmptyParts drops the empty piece after the final newline, so the list holds only printed
    // lines.
    const QStringList printed =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The failure message joins the whole output with " / ", so a mismatch shows every line the
    // probe printed.
    QVERIFY2(printed == seen, qPrintable(printed.join(QStringLiteral(" / "))));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    // An exit code of -1 reaches the parent as 255 on POSIX, since only its low eight bits are
    // passed on.
    QCOMPARE(probe.exitCode(), exitCode);
    // An empty expected value means the file must not exist at all, not that it is empty.
    if (settingsAfter.isEmpty())
        QVERIFY(!QFile::exists(settingsFile));
    else
        QCOMPARE(readFile(settingsFile), settingsAfter);
    // No trace at all when the program ended before it opened one.
    const QByteArray traced = QFile::exists(trace) ? readFile(trace) : QByteArray();
    // A " > " in the trace is taken as a byte that was sent.
    QCOMPARE(traced.contains(" > "), anythingSent);
}

void AppTest::windowSaysWhenItDrivesTheSimulatedController_data()
{
    QTest::addColumn<QString>("port");           // the port of the settings file
    QTest::addColumn<QStringList>("arguments");  // DEVICE: a controller of the test's own, as a real one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("style");  // empty: the platform's own

    const QString simulatedLabel = "Vorix is connected to the simulated controller";
    QTest::newRow("the simulated controller")
        << "COM1" << QStringList{"--simulate"} << "Vorix (COM1, simulated)" << simulatedLabel
        << "left to right"
        << "";
    QTest::newRow("simulated, on another port")
        << "COM4" << QStringList{"--simulate"} << "Vorix (COM4, simulated)" << simulatedLabel
        << "left to right"
        << "";
    // What counts is where the port in use leads: one sent to a device is that device, simulator or not.
    QTest::newRow("a port sent to a device beside the simulator")
        << "COM2" << QStringList{"--simulate", "--port", "COM2=DEVICE"} << "Vorix (COM2)"
        << "Vorix is connected via COM2"
        << "left to right"
        << "";
    QTest::newRow("no simulator") << "COM1" << QStringList{"--port", "COM1=DEVICE"} << "Vorix (COM1)"
                                  << "Vorix is connected via COM1"
                                  << "left to right"
                                  << "";
    // The toolkit's own options reach the toolkit, in both spellings.
    QTest::newRow("-reverse -style windows")
        << "COM1" << QStringList{"--simulate", "-reverse", "-style", "windows"} << "Vorix (COM1, simulated)"
        << simulatedLabel << "right to left"
        << "windows";
    QTest::newRow("--reverse --style=windows")
        << "COM1" << QStringList{"--reverse", "--simulate", "--style=windows"} << "Vorix (COM1, simulated)"
        << simulatedLabel << "right to left"
        << "windows";
}

void AppTest::windowSaysWhenItDrivesTheSimulatedController()
{
    QFETCH(QString, port);
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(QString, direction);
    QFETCH(QString, style);
    // A controller simulated inside this test process; its device path replaces DEVICE, so "--port
    // COM2=DEVICE" sends that port to it as it would to real hardware.
    sim::SimulatedController device({0, false, 0});
    QVERIFY(device.start());
    arguments.replaceInStrings("DEVICE", QString::fromStdString(device.devicePath()));

    QTemporaryDir dir;
    // Only the first token, the port, differs between rows.
    writeFile(dir.filePath("Vorix.ini"),
              port.toLatin1() + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    probe.setProcessEnvironment(environment);
    probe.start(STARTUP_PROBE, QStringList{"names"} + arguments);
    QVERIFY(probe.waitForStarted());
    QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
    const QStringList printed =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString seen = printed.join(QStringLiteral(" / "));
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(printed.contains(QString("title: %1 | label: %2").arg(title, label)), qPrintable(seen));
    // A screen reader reads the same words.
    QVERIFY2(printed.contains(QString("accessible: %1 | %2").arg(title, label)), qPrintable(seen));
    // value(0) gives an empty string when no line matches, so the startsWith check fails instead
    // of indexing past the end.
    const QString toolkit = printed.filter("direction: ").value(0);
    QVERIFY2(toolkit.startsWith("direction: " + direction + " | style: "), qPrintable(seen));
    if (!style.isEmpty())
        QCOMPARE(toolkit.section(" | style: ", 1).toLower(), style);
}

void AppTest::terminationSignalClosesAndSavesLikeTheCloseBox_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void AppTest::terminationSignalClosesAndSavesLikeTheCloseBox()
{
    QFETCH(int, signal);
    // Line breaks and a double space in the input; the compare below expects one line with single
    // spaces, the layout the program writes when it saves on the signal.
    ProgramOnSimulator vorix("COM2\n0 0 0  1 2 3\n0 0 0 0 0 0 0 0 0\n1200 1019 37 9600,N,8,1\n");
    // Read low byte first, "B0 04" is 0x04B0 = 1200, the first of the four numbers on the
    // settings' last line.
    QVERIFY(vorix.start({}, "B0 04"));  // 1200
    QVERIFY(vorix.endWith(signal));
    QCOMPARE(vorix.settingsOnDisk(),
             QByteArray("COM2 0 0 0 1 2 3 0 0 0 0 0 0 0 0 0 1200 1019 37 9600,N,8,1"));
}

void AppTest::documentOpenAndSaveKeepRecentFiles()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("moves.dat");
    writeFile(existing, "High, 1000\r\n");

    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    // The path comes from the prompter: fileName is set before each call that passes nullptr.
    prompter.fileName(existing);
    QVERIFY(document.OnOpenDocument(nullptr));
    QCOMPARE(document.pathName(), existing);
    // Opening changes nothing in the file.
    QCOMPARE(readFile(existing), QByteArray("High, 1000\r\n"));

    document.OnNewDocument();
    const QString saved = dir.filePath("empty.dat");
    prompter.fileName(saved);
    QVERIFY(document.OnSaveDocument(nullptr));
    // A new document is saved as an empty file.
    QCOMPARE(QFileInfo(saved).size(), 0);
    // Most recent first: the file just saved, then the one opened before it.
    QCOMPARE(document.recentFiles().mid(0, 2), (QStringList{saved, existing}));
    QVERIFY(prompter.unexpected().isEmpty());
}

void AppTest::cancelledOpenChangesNothing()
{
    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    // An empty name from the prompter acts as a cancelled choice: opening fails and no path is
    // taken.
    prompter.fileName(QString());
    QVERIFY(!document.OnOpenDocument(nullptr));
    QVERIFY(document.pathName().isEmpty());
}

void AppTest::aboutBoxShowsNameVersionAndAddress()
{
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("Vorix Windows Program"));
    // Lines are found by their object names; a missing name gives nullptr and crashes the case
    // rather than failing it.
    auto text = [&about](const char* id) { return about.findChild<QLabel*>(id); };
    QCOMPARE(text("1069")->text(), QString("Vorix Micromanipulator Controller"));
    QCOMPARE(text("1071")->text(), QString("Vorix Version 1.03"));
    QVERIFY(!text("1070")->isVisibleTo(&about));
    QCOMPARE(text("1082")->text(), CAboutDlg::webAddress());
    // The version keeps the dialog's own colours; the title sits dark red on light grey.
    QVERIFY(text("1071")->styleSheet().isEmpty());
    QVERIFY(text("1069")->styleSheet().contains("#800000"));
    QVERIFY(text("1069")->styleSheet().contains("rgb(192, 192, 192)"));
}

void AppTest::aboutAddressOpensOnlyOnAClickOnItsLine_data()
{
    QTest::addColumn<QString>("target");  // object name of the line clicked; empty: the dialog itself
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("address line") << "1082" << int(Qt::LeftButton) << true;
    QTest::newRow("title line") << "1069" << int(Qt::LeftButton) << false;
    QTest::newRow("version line") << "1071" << int(Qt::LeftButton) << false;
    QTest::newRow("empty part of the box") << "" << int(Qt::LeftButton) << false;
    QTest::newRow("right button on the address") << "1082" << int(Qt::RightButton) << false;
}

void AppTest::aboutAddressOpensOnlyOnAClickOnItsLine()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, opens);
    const QUrl address(CAboutDlg::webAddress());
    QVERIFY(address.isValid() && !address.scheme().isEmpty());
    UrlRecorder recorder;
    // Addresses with this scheme go to the recorder instead of a browser. The handler is removed
    // before the compare, because a failing QCOMPARE returns early and would otherwise leave it in
    // place.
    QDesktopServices::setUrlHandler(address.scheme(), &recorder, "open");
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    if (target.isEmpty()) {
        // A point in the box's margin, on no line.
        QVERIFY(about.childAt(QPoint(2, 2)) == nullptr);
        QTest::mouseClick(&about, Qt::MouseButton(button), {}, QPoint(2, 2));
    } else {
        QLabel* line = about.findChild<QLabel*>(target);
        QVERIFY(line);
        // With no position given, the click falls at the centre of the label.
        QTest::mouseClick(line, Qt::MouseButton(button));
    }
    QDesktopServices::unsetUrlHandler(address.scheme());
    QCOMPARE(recorder.opened, opens ? QList<QUrl>{address} : QList<QUrl>{});
}

void AppTest::droppedFileOpensAsTheDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dropped.dat");
    writeFile(path, {});

    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    QMainWindow window;
    // Attaching the target is expected to turn on drops for the window, as the next check shows.
    new DocumentDropTarget(window, document);
    QVERIFY(window.acceptDrops());

    std::unique_ptr<QMimeData> data(
        filesData({QUrl("https://example.org/x.dat"), QUrl::fromLocalFile(path)}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());
    // Keeps processing events until the path matches, since the open may follow the drop later.
    QTRY_COMPARE(document.pathName(), path);
    QCOMPARE(document.recentFiles().value(0), path);
    QVERIFY(prompter.shown().isEmpty());
}

void AppTest::dropWithoutALocalFileIsRefused()
{
    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    QMainWindow window;
    new DocumentDropTarget(window, document);
    std::unique_ptr<QMimeData> web(filesData({QUrl("https://example.org/x.dat")}));
    auto text = std::make_unique<QMimeData>();
    text->setText("Move, 1, 2, 3");
    for (QMimeData* data : {web.get(), text.get()}) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first because a new event starts out accepted; otherwise a target that ignored
        // it would look as if it had accepted.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QCoreApplication::sendEvent(&window, &drop);
        QVERIFY(!drop.isAccepted());
    }
    // Lets any queued open run before checking that nothing opened.
    QCoreApplication::processEvents();
    QVERIFY(document.pathName().isEmpty());
}

void AppTest::unreadableFileIsReportedAndLeavesTheDocument()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.dat");
    writeFile(kept, {});
    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    QVERIFY(document.OpenDocumentFile(kept, nullptr));
    const QStringList recent = document.recentFiles();

    // A file that does not exist and a folder must both be refused with the same message, leaving
    // the open document and the recent list as they were.
    for (const QString& bad : {dir.filePath("missing.dat"), dir.path()}) {
        prompter.clear();
        QVERIFY(!document.OpenDocumentFile(bad, nullptr));
        QCOMPARE(prompter.texts(), QStringList{"Cannot open the document " + bad + "."});
        QCOMPARE(prompter.shown().first().caption, QString("Vorix"));
        QCOMPARE(prompter.shown().first().icon, PromptIcon::Warning);
        QCOMPARE(document.pathName(), kept);
        QCOMPARE(document.recentFiles(), recent);
    }
}

void AppTest::fileOnTheCommandLineOpensAsTheDocument()
{
    ProgramOnSimulator vorix("COM1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 1019 250 9600,N,8,1");
    const QString document = vorix.dir.filePath("run.dat");
    writeFile(document, "High, 1000\r\n");
    // The launcher switch is accepted and changes nothing: the window opens as usual.
    QVERIFY(vorix.start({"/Automation", document}, "E8 03"));  // 1000
    QVERIFY(vorix.endWith(SIGTERM));
    // Read from disk after the child has ended, so it shows the list was saved on SIGTERM.
    QCOMPARE(vorix.recentFile(1), document);
    // Opening it changed nothing in the file.
    QCOMPARE(readFile(document), QByteArray("High, 1000\r\n"));
}

// Creates the application object that the widgets need; the moc include below is required because
// Q_OBJECT classes are declared in this file.
QTEST_MAIN(AppTest)
#include "AppTest.moc"
