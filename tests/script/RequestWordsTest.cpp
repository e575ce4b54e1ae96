// Every word of vorix-run's vocabulary, as the table of request words holds it, reaches every front end
// that should carry it: the command line and its usage, the JSON names, the window's control socket
// (for what needs a controller), the bash completion, the manual page and the Python module, each with
// its arguments and options. A word, an argument or an option added to the table and forgotten in a
// front end fails here, and so does one a front end offers that the table does not hold.
#include "request/CommandLine.h"
#include "request/JsonReplies.h"
#include "request/RequestWords.h"
#include "script/ScriptRequest.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QMultiMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>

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

// Words that are about the program rather than requests to the stage.
bool isRequest(const RequestWord& word)
{
    return word.command != Subcommand::Help && word.command != Subcommand::Version;
}

QSet<QString> wordSet(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {words.begin(), words.end()};
}

// A set as its words in order, for comparing and printing.
std::string listed(const QSet<QString>& words)
{
    QStringList sorted(words.begin(), words.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' ')).toStdString();
}

std::string listed(const QStringList& words)
{
    return listed(QSet<QString>(words.begin(), words.end()));
}

// "--name" standing alone in a text: not the start of a longer option ("--route" in "--route-x").
bool namesOption(const QString& text, const QString& name)
{
    return QRegularExpression(QStringLiteral("--%1(?![\\w-])").arg(QRegularExpression::escape(name)))
        .match(text)
        .hasMatch();
}

// The completion's case branches: each pattern ("--device", "run", "run:0") with the bodies of the
// branches it heads (a pattern may head a branch of several case statements).
QMultiMap<QString, QString> completionBranches(const QString& completion)
{
    QMultiMap<QString, QString> branches;
    static const QRegularExpression branch(
        QStringLiteral("^\\s*([\\w:-]+(?:\\s*\\|\\s*[\\w:-]+)*)\\)(.*?);;"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& match : branch.globalMatch(completion))
        for (const QString& pattern : match.captured(1).split(QLatin1Char('|')))
            branches.insert(pattern.trimmed(), match.captured(2));
    return branches;
}

// The words a branch offers with compgen -W.
QSet<QString> offeredWords(const QStringList& bodies)
{
    QSet<QString> words;
    static const QRegularExpression list(QStringLiteral("compgen -W \"([^\"]*)\""));
    for (const QString& body : bodies)
        for (const QRegularExpressionMatch& match : list.globalMatch(body))
            words += wordSet(match.captured(1));
    return words;
}

QString completionList(const QString& completion, const char* variable)
{
    return QRegularExpression(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(QLatin1String(variable)))
        .match(completion)
        .captured(1);
}

// The manual page's headings (the line after each .TP) in one section, as plain text: "\-" as "-",
// without font changes and quotes.
QStringList manualHeadings(const QString& manual, const char* section)
{
    const qsizetype start = manual.indexOf(QStringLiteral("\n.SH %1\n").arg(QLatin1String(section)));
    if (start < 0)
        return {};
    const qsizetype end = manual.indexOf(QLatin1String("\n.SH "), start + 1);
    const QStringList lines = manual.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'));
    QStringList headings;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QLatin1String(".TP"))
            continue;
        QString heading = lines[i + 1];
        heading.remove(QRegularExpression(QStringLiteral("^\\.\\w+ ")));
        heading.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
        heading.remove(QLatin1Char('"'));
        heading.replace(QLatin1String("\\-"), QLatin1String("-"));
        headings << heading.simplified();
    }
    return headings;
}

}  // namespace

TEST(RequestWords, theTableHoldsEverySubcommandOnceByItsJsonName)
{
    QSet<QString> names;
    for (int value = int(Subcommand::Run); value <= int(Subcommand::Version); ++value) {
        const RequestWord& word = requestWord(Subcommand(value));
        EXPECT_EQ(word.command, Subcommand(value));
        EXPECT_STREQ(word.name, subcommandName(word.command)) << "the JSON objects name it otherwise";
        names << QLatin1String(word.name);
    }
    EXPECT_EQ(names.size(), requestWords().size()) << "a word twice in the table, or one of no subcommand";
    for (const RequestWord& word : requestWords())
        for (const QString& option : word.ownOptions) {
            const RequestOption* known = findRequestOption(option);
            ASSERT_NE(known, nullptr)
                << word.name << " names an option the table does not hold: " << option.toStdString();
            EXPECT_FALSE(known->common)
                << word.name << " names a common option as its own: " << option.toStdString();
        }
}

TEST(RequestWords, eachWordReachesTheCommandLineItsUsageAndTheSocket)
{
    const QString usage = usageText();
    const QString optionsPart = usage.section(QStringLiteral("\nOptions:\n"), 1);
    for (const RequestWord& word : requestWords()) {
        const QString name = QLatin1String(word.name);
        SCOPED_TRACE(name.toStdString());
        const ParsedCommandLine parsed = parseCommandLine({name});
        EXPECT_FALSE(parsed.error.contains(QLatin1String("unknown")))
            << "the command line does not know it: " << parsed.error.toStdString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("\n  (\\w+, )*%1\\b").arg(name)).match(usage).hasMatch())
            << "the usage does not list it";
        // Each option of its own is told of: in its lines, or under Options.
        QString synopses;
        for (const UsageEntry& entry : word.usage)
            synopses += QLatin1String(entry.synopsis) + QLatin1Char('\n');
        for (const QString& option : word.ownOptions)
            EXPECT_TRUE(namesOption(synopses, option) ||
                        (findRequestOption(option)->help && namesOption(optionsPart, option)))
                << "the usage does not tell of --" << option.toStdString();
        if (!isRequest(word))
            continue;
        EXPECT_EQ(script::takenByWindow(word.command), word.throughWindow);
        const script::ScriptRequest request =
            script::readRequest(QStringLiteral(R"({"request":"%1"})").arg(name).toUtf8());
        EXPECT_EQ(request.error.contains(QLatin1String("unknown request")), !word.throughWindow)
            << request.error.toStdString();
    }
    for (const RequestOption& option : requestOptions()) {
        if (option.help) {
            EXPECT_TRUE(namesOption(optionsPart, QLatin1String(option.name)))
                << "the usage's options do not list --" << option.name;
        }
    }
}

TEST(RequestWords, theCompletionOffersEachWordWithItsOptionsAndArguments)
{
    const QString completion = sourceFile("cli/vorix-run.bash-completion");
    ASSERT_FALSE(completion.isEmpty());
    const QMultiMap<QString, QString> branches = completionBranches(completion);

    QSet<QString> words;
    QSet<QString> common;
    for (const RequestWord& word : requestWords())
        words << QLatin1String(word.name);
    for (const RequestOption& option : requestOptions())
        if (option.common)
            common << QStringLiteral("--") + QLatin1String(option.name);
    EXPECT_EQ(listed(wordSet(completionList(completion, "subcommands"))), listed(words));
    EXPECT_EQ(listed(wordSet(completionList(completion, "common"))), listed(common));

    for (const RequestWord& word : requestWords()) {
        const QString name = QLatin1String(word.name);
        SCOPED_TRACE(name.toStdString());
        QSet<QString> own;
        for (const QString& option : word.ownOptions)
            own << QStringLiteral("--") + option;
        QSet<QString> offered;
        for (const QString& body : branches.values(name)) {
            const QRegularExpressionMatch list =
                QRegularExpression(QStringLiteral("own=\"([^\"]*)\"")).match(body);
            offered += wordSet(list.captured(1));
        }
        EXPECT_EQ(listed(offered), listed(own)) << "the completion offers other options of its own";

        for (qsizetype index = 0; index < word.arguments.size(); ++index) {
            const RequestArgument& argument = word.arguments[index];
            const QStringList bodies = branches.values(QStringLiteral("%1:%2").arg(name).arg(index));
            SCOPED_TRACE(argument.field);
            if (argument.kind == WordKind::ReadFile || argument.kind == WordKind::WrittenFile) {
                EXPECT_TRUE(bodies.join(QLatin1Char('\n')).contains(QLatin1String("_filedir")))
                    << "the completion offers no file";
            }
            const QStringList choices = kindChoices(argument.kind);
            if (!choices.isEmpty()) {
                EXPECT_EQ(listed(offeredWords(bodies)), listed(choices));
            }
        }
    }
    // The arguments it completes belong to a word that takes that many.
    for (const QString& pattern : branches.keys()) {
        if (!pattern.contains(QLatin1Char(':')))
            continue;
        const RequestWord* word = findRequestWord(pattern.section(QLatin1Char(':'), 0, 0));
        ASSERT_NE(word, nullptr) << "the completion completes arguments of " << pattern.toStdString();
        EXPECT_LT(pattern.section(QLatin1Char(':'), 1).toInt(), word->arguments.size())
            << pattern.toStdString();
    }

    // An option's value is skipped as a word of its own when the completion finds the subcommand, and
    // completed with the choices it takes; a flag takes no word after it.
    for (const RequestOption& option : requestOptions()) {
        const QString pattern = QStringLiteral("--") + QLatin1String(option.name);
        SCOPED_TRACE(pattern.toStdString());
        const QStringList bodies = branches.values(pattern);
        if (option.kind == WordKind::Flag) {
            EXPECT_TRUE(bodies.isEmpty()) << "the completion takes the word after a flag for its value";
            continue;
        }
        const bool skipped = std::any_of(bodies.begin(), bodies.end(),
                                         [](const QString& body) { return body.contains("((i++))"); });
        EXPECT_TRUE(skipped) << "the completion takes the option's value for an argument";
        EXPECT_GE(bodies.size(), 2) << "the completion has no branch for the option's value";
        const QStringList choices = kindChoices(option.kind);
        if (!choices.isEmpty()) {
            EXPECT_EQ(listed(offeredWords(bodies)), listed(choices));
        }
    }
}

TEST(RequestWords, theManualPageHasEachWordWithItsArgumentsAndEveryOption)
{
    const QString manual = sourceFile("man/vorix-run.1");
    ASSERT_FALSE(manual.isEmpty());
    const QStringList subcommands = manualHeadings(manual, "SUBCOMMANDS");
    const QStringList options = manualHeadings(manual, "OPTIONS");
    ASSERT_FALSE(subcommands.isEmpty());
    ASSERT_FALSE(options.isEmpty());

    for (const RequestWord& word : requestWords()) {
        const QString name = QLatin1String(word.name);
        SCOPED_TRACE(name.toStdString());
        QStringList entries;
        for (const QString& heading : subcommands)
            if (heading.section(QLatin1Char(' '), 0, 0) == name ||
                heading.startsWith(name + QLatin1Char(',')) || heading.endsWith(QLatin1Char(' ') + name))
                entries << heading;
        ASSERT_FALSE(entries.isEmpty()) << "the manual page has no entry for it";
        if (!isRequest(word))
            continue;
        // "run FILE [--loop N] ...": as many arguments as the command line takes, outside the brackets.
        for (const QString& entry : entries) {
            QString arguments = entry.section(QLatin1Char(' '), 1);
            arguments.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
            EXPECT_EQ(arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), word.arguments.size())
                << "the manual page's entry \"" << entry.toStdString() << "\" shows other arguments";
        }
        // Its own options are in its entry, or among the options where the usage has them.
        for (const QString& option : word.ownOptions) {
            const QStringList& where = findRequestOption(option)->help ? options : entries;
            EXPECT_TRUE(namesOption(where.join(QLatin1Char('\n')), option))
                << "the manual page does not name --" << option.toStdString();
        }
    }
    for (const RequestOption& option : requestOptions()) {
        if (!option.help)
            continue;
        SCOPED_TRACE(option.name);
        const auto heading = std::find_if(options.begin(), options.end(), [&](const QString& line) {
            return namesOption(line, QLatin1String(option.name));
        });
        ASSERT_NE(heading, options.end()) << "the manual page's options do not list it";
        EXPECT_TRUE(heading->contains(QLatin1String(option.valueName)))
            << "with its value " << option.valueName;
        if (option.shortName) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("(^| )-%1\\b").arg(QLatin1Char(option.shortName)))
                            .match(*heading)
                            .hasMatch())
                << "without -" << option.shortName;
        }
    }
    // And no option the command line does not know ("--serve" is vorix-run's other way of running).
    static const QRegularExpression named(QStringLiteral("--([\\w-]+)"));
    for (const QString& heading : options)
        for (const QRegularExpressionMatch& match : named.globalMatch(heading))
            EXPECT_TRUE(findRequestOption(match.captured(1)) || match.captured(1) == QLatin1String("serve"))
                << "the manual page lists --" << match.captured(1).toStdString();
}

TEST(RequestWords, thePythonModuleAsksForEachRequestWithItsFields)
{
    const QString python = sourceFile("python/vorix/stage.py");
    ASSERT_FALSE(python.isEmpty());
    const auto quoted = [&](const QString& word) {
        return python.contains(QLatin1Char('"') + word + QLatin1Char('"'));
    };
    for (const RequestWord& word : requestWords()) {
        if (!isRequest(word))
            continue;
        const QString name = QLatin1String(word.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(quoted(name)) << "the Python module never asks for it";
        for (const QString& field : socketArguments(word) + socketOptions(word))
            EXPECT_TRUE(quoted(field))
                << "the Python module never names the field \"" << field.toStdString() << '"';
    }
    // One builder makes every request, for the window and for vorix-run --serve alike: no other file
    // of the module spells a request's name field.
    for (const char* module :
         {"python/vorix/stage.py", "python/vorix/_direct.py", "python/vorix/_window.py"}) {
        const QString text = sourceFile(module);
        ASSERT_FALSE(text.isEmpty()) << module;
        EXPECT_FALSE(text.contains(QLatin1String("\"request\":")))
            << module << " builds a request of its own";
    }
    EXPECT_TRUE(sourceFile("python/vorix/_lines.py").contains(QLatin1String("def build_request(")));
    // The requests vorix-run --serve bounds with "timeout" are those that take --timeout.
    const QString timed =
        QRegularExpression(QStringLiteral("\n_TIMED = \\(([^)]*)\\)")).match(python).captured(1);
    QSet<QString> pythonTimed;
    for (const QString& word : timed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pythonTimed << word.trimmed().remove(QLatin1Char('"'));
    const QStringList timedWords = wordsTaking(*findRequestOption(QStringLiteral("timeout")));
    EXPECT_EQ(listed(pythonTimed), listed(timedWords));
}
