#include "CVorixApp.h"
#include "CommandLine.h"

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Help, version and a refused command line are answered before the window system is reached, so
    // that they work where there is no display (an installation check, a script).
    const vorix::StartOptions options = vorix::parseStartOptions(arguments);
    switch (options.outcome) {
        case vorix::StartOptions::Outcome::ShowHelp:
        case vorix::StartOptions::Outcome::ShowVersion:
            std::fputs(qPrintable(options.message), stdout);
            return 0;
        case vorix::StartOptions::Outcome::Refused:
            std::fputs(qPrintable(options.message), stderr);
            return 2;
        case vorix::StartOptions::Outcome::Run:
            break;
    }
    vorix::CVorixApp app(argc, argv);
    if (const int status = app.InitInstance(options))
        return status;
    return app.exec();
}
