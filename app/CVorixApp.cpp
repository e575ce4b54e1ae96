#include "CVorixApp.h"

#include "CAboutDlg.h"
#include "CVorixDoc.h"
#include "res/Resources.h"
#include "link/ProcessExit.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <QCommandLineParser>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace vorix {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

CVorixApp::CVorixApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(res::kAppTitle));
    setApplicationVersion(QStringLiteral("1.03"));
    setWindowIcon(res::applicationIcon());
}

CVorixApp::~CVorixApp()
{
    frame_.reset();
    simulator_.reset();
}

int CVorixApp::InitInstance()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives a three-axis micromanipulator stage through its controller."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Run on a simulated controller instead of real hardware."));
    const QCommandLineOption speed(QStringLiteral("speed-factor"),
                                   QStringLiteral("With --simulate: moves run F times faster than real time."),
                                   QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Send a port name to a device, e.g. COM1=/dev/ttyUSB0 (repeatable)."),
                                  QStringLiteral("COMn=DEVICE"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Record every byte to and from the controller in FILE."),
                                   QStringLiteral("FILE"));
    parser.addOptions({simulate, speed, port, trace});
    parser.process(*this);
    watchTerminationSignals();

    CMainFrame::Setup setup;
    QStringList mapped;
    for (const QString& assignment : parser.values(port)) {
        if (!setup.ports.addMapping(assignment)) {
            std::fprintf(stderr, "vorix: --port takes COMn=DEVICE, not \"%s\"\n", qPrintable(assignment));
            return 2;
        }
        mapped << assignment.section(QLatin1Char('='), 0, 0);
    }
    if (parser.isSet(simulate)) {
        bool ok = false;
        const double factor = parser.value(speed).toDouble(&ok);
        if (!ok || factor <= 0) {
            std::fprintf(stderr, "vorix: --speed-factor takes a number above 0\n");
            return 2;
        }
        // The record of received bytes is bounded so that a long session does not grow without end.
        simulator_ = std::make_unique<sim::SimulatedController>(
            sim::SimulatedController::Options{factor, true, std::size_t{1} << 20});
        if (!simulator_->start()) {
            std::fprintf(stderr, "vorix: cannot start the simulated controller\n");
            return 1;
        }
        // Every port name not sent elsewhere leads to the simulated controller, so any choice in
        // the communications dialog finds it.
        for (int n = 1; n <= 4; ++n) {
            const QString name = QStringLiteral("COM%1").arg(n);
            if (!mapped.contains(name))
                setup.ports.map(name, QString::fromStdString(simulator_->devicePath()));
        }
    }
    setup.traceFile = parser.value(trace);

    document_ = std::make_unique<CVorixDoc>(prompter_);
    frame_ = std::make_unique<CMainFrame>(m_link, prompter_, std::move(setup));
    if (!frame_->OnCreate())
        return 1;
    connect(frame_.get(), &CMainFrame::applicationCommand, this, &CVorixApp::onApplicationCommand);
    frame_->show();
    return 0;
}

void CVorixApp::onApplicationCommand(int id)
{
    switch (id) {
    case res::ID_FILE_NEW: document_->OnNewDocument(); break;
    case res::ID_FILE_OPEN: document_->OnOpenDocument(frame_.get()); break;
    case res::ID_FILE_SAVE: document_->OnSaveDocument(frame_.get()); break;
    case res::ID_APP_ABOUT: {
        CAboutDlg about(frame_.get());
        about.exec();
        break;
    }
    default: break;
    }
}

void CVorixApp::watchTerminationSignals()
{
    // A logout or Ctrl+C closes the window as its close box does, so the settings are saved.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        // Before the window exists nothing has been loaded that would need saving.
        if (frame_)
            frame_->close();
        else
            exitProcess(1);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace vorix
