// An installation into a scratch prefix, by the rules that also make the Debian package: the program,
// the simulated controller, the desktop entry, the icon in every size and the user guide, each where
// the desktop looks for it; the manual pages, the copyright file and the changelog where Debian keeps
// them; and one version in every program.
#include "help/HelpViewer.h"
#include "res/Resources.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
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
    void everyProgramHasItsManualPage_data();
    void everyProgramHasItsManualPage();
    void copyrightAndChangelogAreDebians();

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

namespace {

// The text of a file compressed with gzip, as man and zless read it; empty when it is not one.
QByteArray gunzipped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.read(2).startsWith("\x1f\x8b"))
        return {};
    QProcess gzip;
    gzip.start("gzip", {"-dc", path});
    if (!gzip.waitForFinished(20000) || gzip.exitCode() != 0)
        return {};
    return gzip.readAllStandardOutput();
}

}  // namespace

void InstallTest::placesEveryFileWhereTheDesktopFindsIt()
{
    QStringList expected{"bin/vorix",
                         "bin/vorix-sim",
                         "bin/vorix-run",
                         "share/applications/vorix.desktop",
                         "share/icons/hicolor/scalable/apps/vorix.svg",
                         "share/doc/vorix/vorix-guide.html",
                         "share/doc/vorix/pipette-route.png"};
    for (int size : vorix::res::applicationIconSizes())
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/vorix.png").arg(size);
    // vorix-run's subcommands and options complete in bash.
    expected << "share/bash-completion/completions/vorix-run";
    for (const QString& path : expected)
        QVERIFY2(QFileInfo::exists(installed(path)), qPrintable(path));
    QVERIFY(QFileInfo(installed("bin/vorix")).isExecutable());
    QVERIFY(QFileInfo(installed("bin/vorix-sim")).isExecutable());
    QVERIFY(QFileInfo(installed("bin/vorix-run")).isExecutable());

    // Each installed program answers without a display, with the one version the About box shows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    const QList<std::pair<const char*, QByteArray>> versions{{"bin/vorix", "Vorix 1.03\n"},
                                                             {"bin/vorix-run", "vorix-run 1.03\n"},
                                                             {"bin/vorix-sim", "vorix-sim 1.03\n"}};
    for (const auto& [program, version] : versions) {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(installed(program), {"--version"});
        QVERIFY2(run.waitForFinished(20000), program);
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.readAllStandardOutput(), version);
    }
}

void InstallTest::everyProgramHasItsManualPage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("mentions");  // options the page must explain
    QTest::newRow("vorix") << "vorix" << QStringList{"simulate", "speed-factor", "port", "trace", "help-all"};
    QTest::newRow("vorix-run") << "vorix-run" << QStringList{"simulate", "device", "baud", "json"};
    QTest::newRow("vorix-sim") << "vorix-sim" << QStringList{"speed-factor", "no-pacing", "version"};
}

void InstallTest::everyProgramHasItsManualPage()
{
    QFETCH(QString, program);
    QFETCH(QStringList, mentions);
    // Compressed, as Debian keeps manual pages, in section 1 beside the program.
    QVERIFY(QFileInfo(installed("bin/" + program)).isExecutable());
    const QByteArray page = gunzipped(installed("share/man/man1/" + program + ".1.gz"));
    QVERIFY2(!page.isEmpty(), qPrintable(program));
    // A page of section 1 whose NAME line names the program, as man -k and apropos read it.
    const QString text = QString::fromUtf8(page).replace("\\-", "-");
    QVERIFY(QRegularExpression("^\\.TH \"?" + QRegularExpression::escape(program.toUpper()) + "\"? 1 ",
                               QRegularExpression::MultilineOption)
                .match(text)
                .hasMatch());
    QVERIFY(QRegularExpression("^\\.SH \"?NAME\"?\n" + QRegularExpression::escape(program) + " - ",
                               QRegularExpression::MultilineOption)
                .match(text)
                .hasMatch());
    for (const QString& option : mentions)
        QVERIFY2(text.contains("-" + option), qPrintable(option));
}

void InstallTest::copyrightAndChangelogAreDebians()
{
    // The copyright file in the machine-readable form, the licence whole, the placeholders filled in
    // from the build settings; not compressed.
    QFile copyright(installed("share/doc/vorix/copyright"));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(text.contains("\nUpstream-Contact: The Vorix developers <vorix@example.org>\n"));
    QVERIFY(text.contains("\nSource: https://example.org/vorix\n"));
    QVERIFY(text.contains("\nFiles: *\n"));
    QVERIFY(text.contains("\nLicense: Expat\n Permission is hereby granted, free of charge"));
    QVERIFY(!text.contains("@VORIX"));
    // The changelog, compressed, its newest entry for the version the programs print.
    const QByteArray changelog = gunzipped(installed("share/doc/vorix/changelog.gz"));
    QVERIFY(changelog.startsWith("vorix (1.03) unstable; urgency=medium\n"));
    QVERIFY(changelog.contains("\n -- The Vorix developers <vorix@example.org>  "));
    QVERIFY(!changelog.contains("@VORIX"));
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
    QStringList shapes;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            QStringList{"rect", "circle", "path"}.contains(reader.name().toString()))
            shapes << reader.name().toString();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The emblem the window shows, shape for shape: the plate, the ring, the cross and the dot.
    QCOMPARE(shapes, (QStringList{"rect", "circle", "path", "circle"}));
    svg.seek(0);
    QCOMPARE(svg.readAll(), vorix::res::applicationIconSvg());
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
