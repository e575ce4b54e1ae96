// The application as a whole: the real program on the simulated controller ending on a signal, and the
// document shell with its recent-file list.
#include "ScriptedPrompter.h"
#include "app/CAboutDlg.h"
#include "app/CVorixDoc.h"

#include <QLabel>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>

using namespace vorix;
using namespace vorix::test;

class AppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startupAndItsEnds_data();
    void startupAndItsEnds();
    void terminationSignalClosesAndSavesLikeTheCloseBox_data();
    void terminationSignalClosesAndSavesLikeTheCloseBox();
    void documentOpenAndSaveKeepRecentFiles();
    void cancelledOpenChangesNothing();
    void aboutBoxShowsNameVersionAndAddress();
};

void AppTest::initTestCase()
{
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

    const QByteArray example = "COM2 0 0 0 100 200 -300 0 0 0 0 0 0 0 0 0 1200 1019 37 9600,N,8,1";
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
    QFile file(dir.filePath("Vorix.ini"));
    if (!settings.isEmpty()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
    }
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(environment);
    const QString trace = dir.filePath("trace.txt");
    probe.start(STARTUP_PROBE, {scenario, "--simulate", "--speed-factor", "100", "--trace", trace, "--port",
                                "COM3=" + dir.filePath("no-such-device")});
    QVERIFY(probe.waitForStarted());
    QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
    const QStringList printed =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(printed, seen);
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    if (settingsAfter.isEmpty()) {
        QVERIFY(!file.exists());
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settingsAfter);
    }
    QFile wire(trace);
    const QByteArray traced = wire.open(QIODevice::ReadOnly) ? wire.readAll() : QByteArray();
    QCOMPARE(traced.contains(" > "), anythingSent);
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
    QTemporaryDir dir;
    QFile settings(dir.filePath("Vorix.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("COM2\n0 0 0  1 2 3\n0 0 0 0 0 0 0 0 0\n1200 1019 37 9600,N,8,1\n");
    settings.close();

    QProcess vorix;
    vorix.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    vorix.setProcessEnvironment(environment);
    const QString trace = dir.filePath("trace.txt");
    vorix.start(VORIX_BINARY, {"--simulate", "--speed-factor", "100", "--trace", trace});
    QVERIFY(vorix.waitForStarted());
    // The start is done once the stored velocity (1200 = B0 04) has gone to the controller.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(trace);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("> 56 B0 04 0D");
        }(),
        20000);
    ::kill(static_cast<pid_t>(vorix.processId()), signal);
    QVERIFY(vorix.waitForFinished(20000));
    QCOMPARE(vorix.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vorix.exitCode(), 0);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), QByteArray("COM2 0 0 0 1 2 3 0 0 0 0 0 0 0 0 0 1200 1019 37 9600,N,8,1"));
}

void AppTest::documentOpenAndSaveKeepRecentFiles()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("moves.dat");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("High, 1000\r\n");
    file.close();

    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    prompter.fileName(existing);
    QVERIFY(document.OnOpenDocument(nullptr));
    QCOMPARE(document.pathName(), existing);
    // Opening changes nothing in the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("High, 1000\r\n"));
    file.close();

    document.OnNewDocument();
    const QString saved = dir.filePath("empty.dat");
    prompter.fileName(saved);
    QVERIFY(document.OnSaveDocument(nullptr));
    QCOMPARE(QFileInfo(saved).size(), 0);
    QCOMPARE(document.recentFiles().mid(0, 2), (QStringList{saved, existing}));
    QVERIFY(prompter.unexpected().isEmpty());
}

void AppTest::cancelledOpenChangesNothing()
{
    ScriptedPrompter prompter;
    CVorixDoc document(prompter);
    prompter.fileName(QString());
    QVERIFY(!document.OnOpenDocument(nullptr));
    QVERIFY(document.pathName().isEmpty());
}

void AppTest::aboutBoxShowsNameVersionAndAddress()
{
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("Vorix Windows Program"));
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

QTEST_MAIN(AppTest)
#include "AppTest.moc"
