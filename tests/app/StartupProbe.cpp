// The real program, started as main() starts it, with a watcher inside that answers the windows that
// open and prints what it saw at each one, for AppTest to read. The first argument names the scenario;
// the rest go to the program (--simulate, --trace FILE, --port ...).
//   first-start-ok, first-start-cancel: without a settings file the communications dialog comes
//     first; it is answered with OK or Cancel.
//   menu-ok-unopenable: once the window shows, Setup > Communications chooses Com 3 and OK.
//   names: once the title is set, prints "title: ... | label: ..." with the accessible names of both
//     and the layout direction and style the toolkit's options chose, then closes the window.
// Each modal window prints "modal: <title> | shown: <other visible windows>", each message box
// "message: <text>", the main window "window shown | velocity sent: yes|no" when it first shows.
#include "ModalWatcher.h"
#include "TestFiles.h"
#include "app/CVorixApp.h"
#include "app/CommandLine.h"
#include "res/Resources.h"
#include "stage/CMainFrame.h"
#include "stage/ControlsBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace vorix;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString traceFileOf(int argc, char** argv)
{
    for (int i = 0; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--trace") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

QStringList otherVisibleWindows(QWidget* except)
{
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != except && window->isVisible())
            shown << (window->objectName().isEmpty() ? window->windowTitle() : window->objectName());
    return shown;
}

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
}

// Prints what a person and a screen reader find in the title and the connection label.
void sayNames(CMainFrame* frame)
{
    QLabel* label = frame->controlsBar()->connectionLabel();
    say(QStringLiteral("title: %1 | label: %2").arg(frame->windowTitle(), label->text()));
    say(QStringLiteral("accessible: %1 | %2").arg(accessibleName(frame), accessibleName(label)));
    say(QStringLiteral("direction: %1 | style: %2")
            .arg(QApplication::layoutDirection() == Qt::RightToLeft ? "right to left" : "left to right",
                 QApplication::style()->name()));
}

void click(QWidget* dialog, const char* name)
{
    if (auto* button = dialog->findChild<QAbstractButton*>(name))
        button->click();
    else
        say(QStringLiteral("no control %1").arg(QLatin1String(name)));
}

// Prints the main window's first showing and whether the velocity command had gone out by then.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(QString trace) : trace_(std::move(trace)) {}
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !seen_ && qobject_cast<CMainFrame*>(object)) {
            seen_ = true;
            // No trace yet: nothing was sent.
            const bool sent = QFile::exists(trace_) && test::readFile(trace_).contains("> 56 ");
            say(QStringLiteral("window shown | velocity sent: %1").arg(sent ? "yes" : "no"));
            if (onShown)
                QTimer::singleShot(0, onShown);
        }
        return false;
    }

private:
    QString trace_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const QString scenario = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    // The program sees its own name and the arguments after the scenario.
    std::vector<char*> programArgs{argv[0]};
    for (int i = 2; i < argc; ++i)
        programArgs.push_back(argv[i]);
    int programArgc = static_cast<int>(programArgs.size());
    programArgs.push_back(nullptr);

    // Read as main() reads them, before the application object takes the toolkit's options out.
    QStringList programArguments;
    for (int i = 0; i < programArgc; ++i)
        programArguments << QString::fromLocal8Bit(programArgs[i]);

    CVorixApp app(programArgc, programArgs.data());
    // Every modal window is answered once, as the scenario says; a message box with OK.
    test::ModalWatcher watcher;
    watcher.otherwise([&scenario](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            say(QStringLiteral("message: ") + box->text());
            box->done(QMessageBox::Ok);
            return;
        }
        say(QStringLiteral("modal: %1 | shown: %2")
                .arg(modal->windowTitle().trimmed(), otherVisibleWindows(modal).join(QLatin1Char(','))));
        if (scenario == QLatin1String("first-start-cancel")) {
            click(modal, "2");
        } else if (scenario == QLatin1String("menu-ok-unopenable")) {
            click(modal, "1025");
            click(modal, "1");
        } else {
            click(modal, "1");
        }
    });

    ShowWatch show(traceFileOf(programArgc, programArgs.data()));
    app.installEventFilter(&show);
    QTimer titleWatch;
    if (scenario == QLatin1String("menu-ok-unopenable")) {
        show.onShown = [&app] { app.mainFrame()->action(res::ID_SETUP_COMMUNICATIONS)->trigger(); };
    } else if (scenario == QLatin1String("names")) {
        // The title is set by the first repaint after the window shows.
        titleWatch.setInterval(5);
        QObject::connect(&titleWatch, &QTimer::timeout, [&app, &titleWatch] {
            if (!app.mainFrame() || !app.mainFrame()->windowTitle().startsWith(QLatin1String("Vorix (")))
                return;
            titleWatch.stop();
            sayNames(app.mainFrame());
            app.mainFrame()->close();
        });
        show.onShown = [&titleWatch] { titleWatch.start(); };
    } else {
        show.onShown = [&app] { app.mainFrame()->close(); };
    }

    if (const int status = app.InitInstance(parseStartOptions(programArguments)))
        return status;
    const int status = app.exec();
    say(QStringLiteral("ended %1").arg(status));
    return status;
}
