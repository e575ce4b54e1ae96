// An installation into a scratch prefix, by the rules that also make the Debian package: the program,
// the simulated controller, the desktop entry, the icon in every size and the user guide, each where
// the desktop looks for it.
#include "help/HelpViewer.h"
#include "res/Resources.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placesEveryFileWhereTheDesktopFindsIt();
    void desktopEntryStartsTheProgramWithAFile();
    void iconsHaveTheirNamedSizes();
    void installedGuideIsTheOneTheProgramShows();

private:
    QString installed(const QString& path) const { return prefix.filePath(path); }
    QTemporaryDir prefix;
};

void InstallTest::initTestCase()
{
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(CMAKE_COMMAND_PATH, {"--install", VORIX_BUILD_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void InstallTest::placesEveryFileWhereTheDesktopFindsIt()
{
    QStringList expected{"bin/vorix", "bin/vorix-sim", "bin/vorix-run", "share/applications/vorix.desktop",
                         "share/icons/hicolor/scalable/apps/vorix.svg", "share/doc/vorix/vorix-guide.html"};
    for (int size : vorix::res::applicationIconSizes())
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/vorix.png").arg(size);
    // vorix-run's subcommands and options complete in bash.
    expected << "share/bash-completion/completions/vorix-run";
    for (const QString& path : expected)
        QVERIFY2(QFileInfo::exists(installed(path)), qPrintable(path));
    QVERIFY(QFileInfo(installed("bin/vorix")).isExecutable());
    QVERIFY(QFileInfo(installed("bin/vorix-sim")).isExecutable());
    QVERIFY(QFileInfo(installed("bin/vorix-run")).isExecutable());

    // The installed program answers without a display.
    QProcess vorix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    vorix.setProcessEnvironment(environment);
    vorix.start(installed("bin/vorix"), {"--version"});
    QVERIFY(vorix.waitForFinished(20000));
    QCOMPARE(vorix.exitCode(), 0);
    QCOMPARE(vorix.readAllStandardOutput(), QByteArray("Vorix 1.03\n"));
}

void InstallTest::desktopEntryStartsTheProgramWithAFile()
{
    QSettings entry(installed("share/applications/vorix.desktop"), QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    QCOMPARE(entry.value("Type").toString(), QString("Application"));
    QCOMPARE(entry.value("Name").toString(), QString("Vorix"));
    // %f: a file opened from the file manager arrives as the document to open.
    QCOMPARE(entry.value("Exec").toString(), QString("vorix %f"));
    QCOMPARE(entry.value("Icon").toString(), QString("vorix"));
    QCOMPARE(entry.value("Terminal").toString(), QString("false"));
    entry.endGroup();
    entry.beginGroup("Desktop Action simulate");
    QCOMPARE(entry.value("Exec").toString(), QString("vorix --simulate"));
}

void InstallTest::iconsHaveTheirNamedSizes()
{
    for (int size : vorix::res::applicationIconSizes()) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/vorix.png").arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        // The plate fills the middle; the corners stay clear.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
    QFile svg(installed("share/icons/hicolor/scalable/apps/vorix.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&svg);
    int shapes = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != u"svg")
            shapes += QStringList{"rect", "circle", "path"}.contains(reader.name().toString()) ? 1 : 0;
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(shapes, 4);
}

void InstallTest::installedGuideIsTheOneTheProgramShows()
{
    QFile builtIn(":/help/vorix-guide.html");
    QFile file(installed("share/doc/vorix/vorix-guide.html"));
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), builtIn.readAll());
    QCOMPARE(vorix::help::HelpViewer::guideUrl().toString(), QString("qrc:/help/vorix-guide.html"));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "InstallTest.moc"
