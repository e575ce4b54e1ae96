#include "CVorixApp.h"

#include "CAboutDlg.h"
#include "CVorixDoc.h"
#include "DocumentDropTarget.h"
#include "help/WhatsThisTexts.h"
#include "link/ProcessExit.h"
#include "res/Resources.h"
#include "runtime/SimulatorStart.h"
#include "runtime/TerminationSignals.h"
#include "script/ScriptServer.h"
#include "script/SocketFolder.h"
#include "script/WindowScripts.h"
#include "settings/WholeFile.h"
#include "sim/SimulatedController.h"
#include "stage/CMainFrame.h"
#include "vorix/Version.h"

#include <QFile>
#include <cstdio>

namespace vorix {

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
    scriptServer_.reset();
    scripts_.reset();
    for (const QString& pointer : std::as_const(movedPointers_))
        QFile::remove(pointer);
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
        simulator_ = startSimulatedController(options.speedFactor, setup.ports);
        if (!simulator_) {
            std::fprintf(stderr, "vorix: cannot start the simulated controller\n");
            return 1;
        }
        setup.simulatedDevice = QString::fromStdString(simulator_->devicePath());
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
    if (options.scripts)
        listenForScripts();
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

void CVorixApp::listenForScripts()
{
    // A window without its socket still works: the user is told on standard error why scripts cannot
    // reach it, as for a trace file that cannot be written.
    const script::SocketFolder folder = script::socketFolder(true);
    QString problem = folder.problem;
    if (problem.isEmpty()) {
        scripts_ = std::make_unique<script::WindowScripts>(*frame_);
        scriptServer_ = std::make_unique<script::ScriptServer>(*scripts_);
        // A window on the simulated controller goes by a name of its own, and says so in every reply.
        scriptServer_->setSimulated(frame_->drivesSimulatedController());
        if (!scriptServer_->listen(
                script::socketPath(folder.path, m_link.m_strPort, frame_->drivesSimulatedController()),
                &problem))
            scriptServer_.reset();
    }
    if (!scriptServer_) {
        std::fprintf(stderr, "vorix: scripts cannot reach this window: %s\n", qUtf8Printable(problem));
        return;
    }
    script::showConnectedScripts(*scriptServer_, *frame_);
    // This window drives the port now: a pointer another window left under its name is stale.
    QFile::remove(
        script::movedPointerPath(folder.path, m_link.m_strPort, frame_->drivesSimulatedController()));
    // Scripts find the window by the port it drives: the socket follows a change of port, and a pointer
    // under the old name leads a script meant for it here instead of to the port this window just left.
    connect(frame_.get(), &CMainFrame::portChanged, this,
            [this, folder = folder.path, held = m_link.m_strPort,
             heldSimulated = frame_->drivesSimulatedController()](const QString& port) mutable {
                QString moved;
                const bool simulated = frame_->drivesSimulatedController();
                scriptServer_->setSimulated(simulated);
                if (!scriptServer_->moveTo(script::socketPath(folder, port, simulated), &moved)) {
                    std::fprintf(stderr, "vorix: scripts cannot reach this window: %s\n",
                                 qUtf8Printable(moved));
                    return;
                }
                const QString here = script::movedPointerPath(folder, port, simulated);
                QFile::remove(here);
                movedPointers_.removeAll(here);
                const QString left = script::movedPointerPath(folder, held, heldSimulated);
                if (left != here && writeWholeFile(left, port.toUtf8() + '\n'))
                    movedPointers_ << left;
                held = port;
                heldSimulated = simulated;
            });
}

void CVorixApp::watchTerminationSignals()
{
    // A logout, a closed terminal or Ctrl+C closes the window as its close box does, so the settings
    // are saved.
    auto* termination = new TerminationSignals(TerminationSignals::OnSecond::Report, this);
    connect(termination, &TerminationSignals::terminationRequested, this, [this] {
        // Before the window exists nothing has been loaded that would need saving.
        if (frame_)
            frame_->close();
        else
            exitProcess(1);
    });
}

}  // namespace vorix
