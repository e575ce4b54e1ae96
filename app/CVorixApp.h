// The application: the link settings for the whole run, the command line, the optional simulated
// controller, and the start of the stage window.
#pragma once

#include "prompt/QtPrompter.h"
#include "link/LinkSettings.h"

#include <QApplication>
#include <memory>

namespace vorix {

namespace sim {
class SimulatedController;
}
class CMainFrame;
class CVorixDoc;

class CVorixApp : public QApplication {
    Q_OBJECT
public:
    CVorixApp(int& argc, char** argv);
    ~CVorixApp() override;

    // Reads the command line and builds the stage window. A non-zero result ends the program
    // with that status before the event loop starts.
    int InitInstance();
    CMainFrame* mainFrame() const { return frame_.get(); }

    LinkSettings m_link;

private:
    void onApplicationCommand(int id);
    void watchTerminationSignals();

    QtPrompter prompter_;
    std::unique_ptr<sim::SimulatedController> simulator_;
    std::unique_ptr<CVorixDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace vorix
