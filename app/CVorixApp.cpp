#include "CVorixApp.h"

#include "CAboutDlg.h"
#include "CVorixDoc.h"
#include "DocumentDropTarget.h"
#include "help/WhatsThisTexts.h"
#include "link/ProcessExit.h"
#include "res/Resources.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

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
    setApplicationVersion(QString::fromLatin1(kVersionText));
    setWindowIcon(res::applicationIcon());
    // Ties the window to the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral("vorix"));
}

CVorixApp::~CVorixApp()
{
    frame_.reset();
    simulator_.reset();
}

int CVorixApp::InitInstance(const StartOptions& options)
{
    watchTerminationSignals();

    CMainFrame::Setup setup;
    for (const QString& assignment : options.portMappings)
        setup.ports.addMapping(assignment);
    if (options.simulate) {
        // The record of received bytes is bounded so that a long session does not grow without end.
        simulator_ = std::make_unique<sim::SimulatedController>(
            sim::SimulatedController::Options{options.speedFactor, true, std::size_t{1} << 20});
        if (!simulator_->start()) {
            std::fprintf(stderr, "vorix: cannot start the simulated controller\n");
            return 1;
        }
        setup.simulatedDevice = QString::fromStdString(simulator_->devicePath());
        setup.ports.mapUnassignedTo(setup.simulatedDevice);
    }
    setup.traceFile = options.traceFile;

    document_ = std::make_unique<CVorixDoc>(prompter_);
    frame_ = std::make_unique<CMainFrame>(m_link, prompter_, std::move(setup));
    if (!frame_->OnCreate())
        return 1;
    connect(frame_.get(), &CMainFrame::applicationCommand, this, &CVorixApp::onApplicationCommand);
    help::giveWhatsThisFromStatusTips(*frame_);
    // A file named on the command line is opened as File > Open would; when it cannot be, the start
    // fails as a failed shell command does, after the user has been told why.
    if (!options.documentFile.isEmpty() && !document_->OpenDocumentFile(options.documentFile, nullptr))
        return 1;
    new DocumentDropTarget(*frame_, *document_);
    frame_->show();
    return 0;
}

void CVorixApp::onApplicationCommand(int id)
{
    switch (id) {
        case res::ID_FILE_NEW:
            document_->OnNewDocument();
            break;
        case res::ID_FILE_OPEN:
            document_->OnOpenDocument(frame_.get());
            break;
        case res::ID_FILE_SAVE:
            document_->OnSaveDocument(frame_.get());
            break;
        case res::ID_APP_ABOUT: {
            CAboutDlg about(frame_.get());
            about.exec();
            break;
        }
        default:
            break;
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
