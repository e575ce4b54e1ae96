// Opens COM1 mapped to the device named on the command line, printing each message it would show.
// The link test runs it to see the real process end with exit code -1.
#include "link/ControllerCommands.h"
#include "prompt/Prompter.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

class PrintingPrompter final : public vorix::Prompter {
public:
    vorix::PromptAnswer showMessage(QWidget*, const QString& text, const QString& caption, vorix::PromptIcon,
                                    vorix::PromptButtons) override
    {
        std::printf("%s: %s\n", qPrintable(caption), qPrintable(text));
        return vorix::PromptAnswer::No;
    }
    QString askOpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vorix::ControllerLink link;
    link.ports().map("COM1", argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    vorix::LinkSettings settings;
    PrintingPrompter prompter;
    vorix::ControllerCommands commands(link, settings, prompter);
    commands.OpenPort();
    std::printf("opened\n");
    return 0;
}
