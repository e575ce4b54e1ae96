// The application: the link settings for the whole run, the optional simulated controller, the
// document, and the start of the stage window.
#pragma once

#include "CommandLine.h"
#include "prompt/QtPrompter.h"
#include "settings/LinkSettings.h"

#include <QApplication>
#include <QStringList>
#include <memory>

namespace vorix {

namespace sim {
class SimulatedController;
}
class CMainFrame;
class CVorixDoc;
namespace script {
class ScriptServer;
class WindowScripts;
}  // namespace script

class CVorixApp : public QApplication {
    Q_OBJECT
public:
    CVorixApp(int& argc, char** argv);
    ~CVorixApp() override;

    // Builds the stage window for a start the command line asked for, and opens the document it
    // names. A non-zero result ends the program with that status before the event loop starts.
    int InitInstance(const StartOptions& options);
    CMainFrame* mainFrame() const { return frame_.get(); }
    // The control socket, while scripts are on and it listens.
    script::ScriptServer* scriptServer() const { return scriptServer_.get(); }
    CVorixDoc* document() const { return document_.get(); }

    LinkSettings m_link;

private:
    void onApplicationCommand(int id);
    void watchTerminationSignals();
    void listenForScripts();

    QtPrompter prompter_;
    std::unique_ptr<sim::SimulatedController> simulator_;
    std::unique_ptr<CVorixDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<script::WindowScripts> scripts_;
    std::unique_ptr<script::ScriptServer> scriptServer_;
    // The pointers this window left under the names of ports it drove before ("COM1.moved"): removed
    // when it ends, and when it drives that port again.
    QStringList movedPointers_;
};

}  // namespace vorix
