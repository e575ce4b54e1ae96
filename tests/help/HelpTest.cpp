// The user guide and What's This: F1 and Help Topics open the guide beside the stage window without
// holding up a move, the guide's own links all lead somewhere, every menu command and window title it
// names is one the program has, and Shift+F1 explains each control in the words of its status prompt.
#include "StageFixture.h"
#include "TestFiles.h"
#include "WhenReady.h"
#include "app/CAboutDlg.h"
#include "help/HelpViewer.h"
#include "help/WhatsThisTexts.h"
#include "res/Resources.h"
#include "stage/ControlsBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <QtTest>

using namespace vorix;
using namespace vorix::test;
using vorix::help::HelpViewer;

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void f1DuringAMoveOpensTheGuideAndStopStillEndsTheMove();
    void helpTopicsAndF1ShareOneModelessViewer();
    void theGuideOpensWhereItHidesNoBarOfTheStageWindow_data();
    void theGuideOpensWhereItHidesNoBarOfTheStageWindow();
    void everyLinkOfTheGuideLeadsToATopic();
    void guideNamesOnlyMenuCommandsAndWindowsThatExist();
    void whatsThisOfEveryControlIsItsStatusPrompt();
};

void HelpTest::f1DuringAMoveOpensTheGuideAndStopStillEndsTheMove()
{
    StageFixture fx(1.0);
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));

    bool f1Returned = false;
    bool f1ReturnedBeforeStop = false;
    bool busyWhenGuideShown = false;
    bool stopEnabledThen = false;
    QPointer<HelpViewer> viewer;
    // F1 once the move is under way; Stop once the guide is there.
    whenReady(
        frame, [&] { return frame->stage().busy() && fx.device.moving(); },
        [&] {
            QTest::keyClick(frame, Qt::Key_F1);
            f1Returned = true;  // not reached while a modal loop of the guide runs
        });
    whenReady(
        frame, [&] { return frame->findChild<HelpViewer*>() != nullptr; },
        [&] {
            f1ReturnedBeforeStop = f1Returned;
            viewer = frame->findChild<HelpViewer*>();
            busyWhenGuideShown = frame->stage().busy();
            stopEnabledThen = frame->action(res::ID_STOP)->isEnabled();
            frame->action(res::ID_STOP)->trigger();
            // A guide that waited for the user would hold the move's wait here; let the test end.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    frame->controlsBar()->edit(res::IDC_EDIT_X)->setText("10000");  // ten seconds at 1000 um/s
    fx.device.clearReceived();
    frame->controlsBar()->button(res::IDC_MOVE)->click();

    QVERIFY(f1ReturnedBeforeStop);
    QVERIFY(busyWhenGuideShown);
    QVERIFY(stopEnabledThen);
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(!viewer->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The move ended at the Stop, well short of its target, and the position was read back.
    QVERIFY(fx.wire().contains(hexBytes("03 0D")));
    QVERIFY(fx.wire().endsWith(hexBytes("63 0D 63 0D")));
    QVERIFY(frame->stage().position().X > 0 && frame->stage().position().X < 250000);
    QVERIFY(!frame->stage().busy());
    QVERIFY(fx.prompter.shown().isEmpty());
}

void HelpTest::helpTopicsAndF1ShareOneModelessViewer()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    fx.device.clearReceived();
    frame->action(res::ID_HELP_FINDER)->trigger();
    HelpViewer* viewer = frame->findChild<HelpViewer*>();
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QString("Vorix Help"));
    QVERIFY(viewer->isWindow());
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QVERIFY(viewer->browser()->toPlainText().contains("Getting started on the simulated controller"));
    QCOMPARE(viewer->browser()->source(), HelpViewer::guideUrl());

    // Closed and asked for again: the same viewer comes back, and only one exists.
    viewer->close();
    QVERIFY(!viewer->isVisible());
    frame->action(res::ID_HELP)->trigger();
    QCOMPARE(frame->findChildren<HelpViewer*>().size(), 1);
    QVERIFY(viewer->isVisible());
    // A topic scrolls the same page; nothing went to the controller and nothing was asked.
    HelpViewer::showGuide(frame, "silent");
    QCOMPARE(frame->findChildren<HelpViewer*>().size(), 1);
    QVERIFY(viewer->browser()->verticalScrollBar()->value() > 0);
    QVERIFY(fx.wire().isEmpty());
    QVERIFY(fx.prompter.shown().isEmpty());
}

void HelpTest::theGuideOpensWhereItHidesNoBarOfTheStageWindow_data()
{
    // Where the stage window stands, at its smallest size: at the screen's left edge (room on its
    // right when the screen is wide enough), at its right edge, or as it opens, filling the screen.
    QTest::addColumn<int>("placement");
    QTest::newRow("as it opens") << 0;
    QTest::newRow("smallest, at the left edge") << 1;
    QTest::newRow("smallest, at the right edge") << 2;
}

void HelpTest::theGuideOpensWhereItHidesNoBarOfTheStageWindow()
{
    QFETCH(int, placement);
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    const QRect screen = frame->screen()->availableGeometry();
    if (placement != 0) {
        frame->resize(frame->minimumSizeHint());
        const int x = placement == 1 ? screen.left() : screen.right() - frame->frameGeometry().width() + 1;
        frame->move(x, screen.top());
    }
    const QRect window = frame->frameGeometry();
    const bool roomBeside = screen.right() - window.right() >= 360 || window.left() - screen.left() >= 360;
    frame->action(res::ID_HELP_FINDER)->trigger();
    HelpViewer* viewer = frame->findChild<HelpViewer*>();
    QVERIFY(viewer && viewer->isVisible());
    const QRect guide = viewer->frameGeometry();
    auto describe = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(screen.contains(guide), qPrintable(describe(guide) + " on " + describe(screen)));
    QVERIFY(guide.width() >= 200 && guide.height() >= 200);
    if (roomBeside)
        QVERIFY2(!guide.intersects(window), qPrintable(describe(guide) + " over " + describe(window)));
    QList<QWidget*> bars{frame->menuBar(), frame->toolBar(), frame->defineBar(), frame->controlsBar()};
    for (QWidget* bar : bars) {
        const QRect onScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        QVERIFY2(!guide.intersects(onScreen), qPrintable(bar->objectName() + " under " + describe(guide)));
    }
}

void HelpTest::everyLinkOfTheGuideLeadsToATopic()
{
    QFile guide(":/help/vorix-guide.html");
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(guide.readAll());
    QSet<QString> anchors;
    for (const auto& match : QRegularExpression(R"re(<a name="([^"]+)">)re").globalMatch(html))
        anchors << match.captured(1);
    QStringList links;
    for (const auto& match : QRegularExpression(R"re(<a href="#([^"]+)">)re").globalMatch(html))
        links << match.captured(1);
    // Every link of the guide is read here: none escapes the pattern.
    QVERIFY(!links.isEmpty());
    QCOMPARE(links.size(), int(html.count(QLatin1String("href=\"#"))));
    for (const QString& link : links)
        QVERIFY2(anchors.contains(link), qPrintable(link));
    // The topics the guide promises.
    for (const char* topic : {"start", "moving", "presets", "lists", "paths", "programs", "link", "silent"})
        QVERIFY2(anchors.contains(topic), topic);
    QVERIFY(html.contains("vorix --simulate"));
    QVERIFY(html.contains("--trace"));
}

namespace {

QString guideHtml()
{
    return QString::fromUtf8(readFile(":/help/vorix-guide.html"));
}

// A menu item's words as a reader sees them: no mnemonic, no shortcut, no trailing dots.
QString plainMenuText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.simplified();
}

void collectMenuPaths(QMenu* menu, const QString& prefix, QSet<QString>& paths)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString path = prefix + QStringLiteral(" > ") + plainMenuText(action->text());
        paths << path;
        if (action->menu())
            collectMenuPaths(action->menu(), path, paths);
    }
}

// "Setup > Velocity", "Robotics > Host > Capture Commands": the menu paths that a text names, each a
// run of capitalised words between the arrows.
QStringList menuPathsNamedIn(const QString& html)
{
    QString text = html;
    text.replace(QLatin1String("&gt;"), QLatin1String(">")).remove(QRegularExpression("<[^>]*>"));
    text = text.simplified();
    static const QString item = QStringLiteral("[A-Z][A-Za-z]*(?: [A-Z][A-Za-z]*)*");
    QStringList named;
    for (const auto& match : QRegularExpression(item + "(?: > " + item + ")+").globalMatch(text))
        named << match.captured(0);
    return named;
}

QStringList windowTitlesNamedIn(const QString& html)
{
    QStringList named;
    for (const auto& match :
         QRegularExpression(R"re(<span class="dialog">([^<]+)</span>)re").globalMatch(html))
        named << match.captured(1).simplified();
    return named;
}

}  // namespace

void HelpTest::guideNamesOnlyMenuCommandsAndWindowsThatExist()
{
    // The readers of the guide's names find what they should in a small text, and nothing else.
    QCOMPARE(
        menuPathsNamedIn("<p>Setup &gt; Velocity sets it; <b>Robotics &gt; Host &gt; Capture\nCommands</b>"
                         " opens it; <code>&gt;</code> sent; Help &gt; About Vorix.</p>"),
        QStringList({"Setup > Velocity", "Robotics > Host > Capture Commands", "Help > About Vorix"}));
    QCOMPARE(windowTitlesNamedIn(R"(opens <span class="dialog">Dezive
Ruroruva</span> and <span class="dialog">Velocity</span>)"),
             QStringList({"Dezive Ruroruva", "Velocity"}));

    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    QSet<QString> menuPaths;
    for (QAction* action : frame->menuBar()->actions())
        if (action->menu())
            collectMenuPaths(action->menu(), plainMenuText(action->text()), menuPaths);

    // The title of every window that a command of the stage window opens, and of the About box.
    QSet<QString> titles{CAboutDlg().windowTitle().simplified()};
    auto recordTitle = [&titles](QWidget* window) {
        titles << window->windowTitle().simplified();
        static_cast<QDialog*>(window)->reject();
    };
    for (int id : {res::ID_HOST_EXECUTE, res::ID_CTRL_DOWNLOAD, res::ID_CTRL_EXECUTE, res::ID_CTRL_UPLOAD,
                   res::ID_SETUP_VELOCITY, res::ID_SETUP_RESOLUTION, res::ID_SETUP_COMMUNICATIONS,
                   res::ID_SETUP_HARDWARE, res::ID_SETUP_SAFE_TRAVEL, res::ID_SETUP_PIPETTE,
                   res::ID_DEFINE_HOME, res::ID_DEFINE_POSITION1}) {
        fx.modals.expect(recordTitle);
        frame->action(id)->trigger();
        QTRY_COMPARE(fx.modals.stillExpected(), 0);
    }
    frame->action(res::ID_HOST_CAPTURE)->trigger();  // the one window that stays open beside the stage
    QVERIFY(frame->captureDialog());
    titles << frame->captureDialog()->windowTitle().simplified();
    frame->captureDialog()->close();
    QCOMPARE(fx.modals.unexpected(), QStringList());

    const QString html = guideHtml();
    const QStringList namedPaths = menuPathsNamedIn(html);
    const QStringList namedTitles = windowTitlesNamedIn(html);
    QVERIFY(!namedPaths.isEmpty() && !namedTitles.isEmpty());
    for (const QString& path : namedPaths)
        QVERIFY2(menuPaths.contains(path), qPrintable("the guide names " + path));
    for (const QString& title : namedTitles)
        QVERIFY2(titles.contains(title), qPrintable("the guide names the window " + title));
    // The commands a newcomer needs first are among those the guide names.
    for (const char* path : {"Setup > Communications", "Robotics > Host > Capture Commands",
                             "Robotics > Host > Execute Commands", "Help > Help Topics"})
        QVERIFY2(namedPaths.contains(path), path);
}

void HelpTest::whatsThisOfEveryControlIsItsStatusPrompt()
{
    StageFixture fx;
    fx.writeSettings(kExampleLine);
    CMainFrame* frame = fx.start();
    help::giveWhatsThisFromStatusTips(*frame);

    // Every action gives its prompt as its What's This text, and one without a prompt has none (the
    // controls below show that the prompts are there).
    for (QAction* action : frame->findChildren<QAction*>())
        QVERIFY2(action->whatsThis() == action->statusTip(), qPrintable(action->objectName()));
    // The buttons of both toolbars and every field and button of the controls bar.
    QList<QWidget*> controls;
    for (QToolBar* bar : {frame->toolBar(), frame->defineBar()})
        for (QAction* action : bar->actions())
            if (QWidget* button = bar->widgetForAction(action);
                button && !action->isSeparator() && !action->objectName().isEmpty())
                controls << button;
    for (int id : {res::IDC_EDIT_X, res::IDC_EDIT_Y, res::IDC_EDIT_Z})
        controls << frame->controlsBar()->edit(id);
    for (int id :
         {res::IDC_MOVE, res::IDC_STEP_BACK, res::IDC_STEP_RIGHT, res::IDC_STEP_FRONT, res::IDC_STEP_LEFT,
          res::IDC_STEP_UP, res::IDC_STEP_DOWN, res::IDC_ADVANCE, res::IDC_WITHDRAW})
        controls << frame->controlsBar()->button(id);
    for (QWidget* control : controls) {
        QVERIFY(control);
        QVERIFY2(!control->statusTip().isEmpty(), qPrintable(control->objectName()));
        QCOMPARE(control->whatsThis(), control->statusTip());
    }
    QCOMPARE(frame->action(res::ID_STOP)->whatsThis(), QString("Stop current movement or action"));

    // Shift+F1 enters What's This mode, and a click on a control then asks the control for its text,
    // which is its prompt; Escape leaves the mode without asking anything.
    QPushButton* move = frame->controlsBar()->button(res::IDC_MOVE);
    QStringList asked;
    struct Listener : QObject {
        QStringList* asked = nullptr;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::WhatsThis)
                *asked << static_cast<QWidget*>(object)->whatsThis();
            return false;
        }
    } listener;
    listener.asked = &asked;
    move->installEventFilter(&listener);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QTest::keyClick(frame, Qt::Key_Escape);
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QCOMPARE(asked, QStringList());
    frame->action(res::ID_CONTEXT_HELP)->trigger();
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(move, Qt::LeftButton);
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QCOMPARE(asked, QStringList{move->statusTip()});
    QVERIFY(movesOnWire(fx.wire()).isEmpty());  // the click asked; it moved nothing
    QWhatsThis::hideText();
}

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
