// Every word of vorix-run's vocabulary reaches every front end that should carry it: the command line
// and its usage, the bash completion, the manual page, the Python module, and (for what needs a
// controller) the window's control socket, each with its fields and options. A word or an option
// added to one and forgotten in another fails here.
#include "request/CommandLine.h"
#include "request/JsonReplies.h"
#include "script/ScriptRequest.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

using namespace vorix;
using namespace vorix::cli;

namespace {

QString sourceFile(const char* relative)
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/") + QLatin1String(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<Subcommand> everySubcommand()
{
    QList<Subcommand> all;
    for (int value = int(Subcommand::Run); value <= int(Subcommand::Version); ++value)
        all << Subcommand(value);
    return all;
}

// Words that are about the program rather than requests to the stage.
bool isRequest(Subcommand command)
{
    return command != Subcommand::Help && command != Subcommand::Version;
}

}  // namespace

TEST(RequestWords, eachWordReachesEveryFrontEnd)
{
    const QString completion = sourceFile("cli/vorix-run.bash-completion");
    const QString manual = sourceFile("man/vorix-run.1");
    const QString python = sourceFile("python/vorix/stage.py");
    ASSERT_FALSE(completion.isEmpty());
    ASSERT_FALSE(manual.isEmpty());
    ASSERT_FALSE(python.isEmpty());
    const QRegularExpression completionList(QStringLiteral("subcommands=\"([^\"]*)\""));
    const QStringList completed = completionList.match(completion).captured(1).split(QLatin1Char(' '));
    const QString usage = usageText();

    for (const Subcommand command : everySubcommand()) {
        const QString name = QLatin1String(subcommandName(command));
        SCOPED_TRACE(name.toStdString());
        const ParsedCommandLine parsed = parseCommandLine({name});
        EXPECT_FALSE(parsed.error.contains(QLatin1String("unknown")))
            << "the command line does not know it: " << parsed.error.toStdString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("\n  (\\w+, )*%1\\b").arg(name)).match(usage).hasMatch())
            << "the usage does not list it";
        EXPECT_TRUE(completed.contains(name)) << "the bash completion does not offer it";
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.B[IR]? \"?%1\\b").arg(name),
                                       QRegularExpression::MultilineOption)
                        .match(manual)
                        .hasMatch())
            << "the manual page has no entry for it";
        if (!isRequest(command))
            continue;
        EXPECT_TRUE(python.contains(QLatin1Char('"') + name + QLatin1Char('"')))
            << "the Python module never asks for it";
        // What needs no controller (a check of a list) is done where it is asked, never in the window.
        const bool windowTakes = command != Subcommand::Check;
        EXPECT_EQ(script::takenByWindow(command), windowTakes);
        const script::ScriptRequest request =
            script::readRequest(QStringLiteral(R"({"request":"%1"})").arg(name).toUtf8());
        EXPECT_EQ(request.error.contains(QLatin1String("unknown request")), !windowTakes)
            << request.error.toStdString();
        // Its fields: Python names each; each option is offered by the completion and has its entry in
        // the manual page, as --NAME (written \-\-NAME there).
        for (const QString& field : script::requestArguments(command) + script::requestOptions(command))
            EXPECT_TRUE(python.contains(QLatin1Char('"') + field + QLatin1Char('"')))
                << "the Python module never names the field \"" << field.toStdString() << '"';
        for (const QString& option : script::requestOptions(command)) {
            EXPECT_TRUE(completion.contains(QLatin1String("--") + option))
                << "the bash completion does not offer --" << option.toStdString();
            QString escaped = option;
            escaped.replace(QLatin1Char('-'), QLatin1String("\\-"));
            EXPECT_TRUE(manual.contains(QLatin1String("\\-\\-") + escaped))
                << "the manual page does not name --" << option.toStdString();
        }
    }
    // And nothing offered that vorix-run does not know.
    for (const QString& word : completed) {
        bool known = false;
        for (const Subcommand command : everySubcommand())
            known = known || word == QLatin1String(subcommandName(command));
        EXPECT_TRUE(known) << "the completion offers \"" << word.toStdString()
                           << "\", which vorix-run does not know";
    }
}
