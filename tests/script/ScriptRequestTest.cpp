// The control socket's request reader: what it takes, what it refuses, and that vorix-run's requests
// read back as the command line they came from.
#include "request/ExitStatus.h"
#include "script/ScriptRequest.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

using namespace vorix;
using namespace vorix::script;
using cli::Subcommand;

namespace {

// One line the reader must accept: the JSON text, the subcommand it must read as, and an optional
// check of the parsed command line's fields.
struct Taken {
    const char* line;
    Subcommand command;
    // Left empty for requests with no fields to check; the loop below then compares the command
    // alone.
    std::function<void(const cli::CommandLine&)> check;
};

}  // namespace

TEST(ScriptRequest, takesEachRequestWithItsFields)
{
    // Each JSON line here is accepted. The refusal table further down holds the lines just past
    // each boundary shown here.
    const Taken cases[] = {
        {R"({"request":"position"})", Subcommand::Position, {}},
        {R"({"version":1,"request":"status","id":"a"})", Subcommand::Status, {}},
        {R"({"request":"halt"})", Subcommand::Halt, {}},
        {R"({"request":"move","x":100,"y":-50,"z":0})", Subcommand::Move,
         [](const cli::CommandLine& l) {
             // Coordinates land in targetUm as written, negative ones included.
             EXPECT_EQ(l.targetUm.X, 100);
             EXPECT_EQ(l.targetUm.Y, -50);
             EXPECT_EQ(l.targetUm.Z, 0);
         }},
        // A whole number written with a fraction part of zero is still whole.
        {R"({"request":"move","x":1.0e2,"y":0,"z":-12700})", Subcommand::Move,
         [](const cli::CommandLine& l) {
             // 1.0e2 has no fraction part, so it reads as 100, while 1.5 and 1e300 are refused
             // below as not whole.
             EXPECT_EQ(l.targetUm.X, 100);
             EXPECT_EQ(l.targetUm.Z, -12700);
         }},
        {R"({"request":"step","axis":"y","delta":-25})", Subcommand::Step,
         [](const cli::CommandLine& l) {
             // The axis is given in lower case here and still maps to StepWay::Y. The delta keeps
             // its sign in stepUm.
             EXPECT_EQ(l.stepWay, cli::StepWay::Y);
             EXPECT_EQ(l.stepUm, -25);
         }},
        {R"({"request":"goto","preset":"previous"})", Subcommand::Goto,
         [](const cli::CommandLine& l) { EXPECT_EQ(l.preset, 4); }},
        {R"({"request":"goto","preset":2})", Subcommand::Goto,
         [](const cli::CommandLine& l) { EXPECT_EQ(l.preset, 2); }},
        {R"({"request":"velocity","velocity":1310,"high":true})", Subcommand::Velocity,
         [](const cli::CommandLine& l) {
             // 1310 is the largest velocity accepted with high set; 1311 with high is refused
             // below. Without high the bound is 6550, and 6551 is refused.
             EXPECT_EQ(l.velocity, 1310);
             EXPECT_TRUE(l.high);
         }},
        {R"({"request":"velocity","velocity":6550,"high":false})", Subcommand::Velocity,
         [](const cli::CommandLine& l) { EXPECT_FALSE(l.high); }},
        {R"({"request":"run","file":"/tmp/a list.dat"})", Subcommand::Run,
         [](const cli::CommandLine& l) {
             // With no loop or on-pause field the defaults apply: a loop of 1 and OnPause::Ask. A
             // path with a space stays one file.
             EXPECT_EQ(l.file, "/tmp/a list.dat");
             EXPECT_EQ(l.loop, 1);
             EXPECT_EQ(l.onPause, cli::OnPause::Ask);
         }},
        {R"({"request":"run","file":"/tmp/--loop","loop":0,"on-pause":"continue"})", Subcommand::Run,
         [](const cli::CommandLine& l) {
             // A file named like an option is still read as the file. A loop of 0 is taken, while
             // -1 is refused below.
             EXPECT_EQ(l.file, "/tmp/--loop");
             EXPECT_EQ(l.loop, 0);
             EXPECT_EQ(l.onPause, cli::OnPause::Continue);
         }},
        {R"({"request":"execute","slot":10,"relative":true})", Subcommand::Execute,
         [](const cli::CommandLine& l) {
             // Slot 10 is accepted; 11 and 0 are both refused below, so slots run from 1 to 10.
             EXPECT_EQ(l.slot, 10);
             EXPECT_TRUE(l.relative);
         }},
        {R"({"request":"execute","slot":1,"relative":false})", Subcommand::Execute,
         [](const cli::CommandLine& l) { EXPECT_FALSE(l.relative); }},
        {R"({"request":"download","slot":2,"file":"/tmp/p.dat"})", Subcommand::Download,
         [](const cli::CommandLine& l) {
             EXPECT_EQ(l.slot, 2);
             EXPECT_EQ(l.file, "/tmp/p.dat");
         }},
        {R"({"request":"upload","slot":3,"file":"/tmp/u.dat"})", Subcommand::Upload,
         [](const cli::CommandLine& l) { EXPECT_EQ(l.slot, 3); }},
    };
    // Each line must yield a command line with the expected command before its own field check
    // runs.
    for (const Taken& taken : cases) {
        SCOPED_TRACE(taken.line);
        const ScriptRequest request = readRequest(QByteArray(taken.line));
        // ASSERT ends the test at the first line refused and prints the reader's error, so the
        // remaining cases are not tried.
        ASSERT_TRUE(request.line.has_value()) << request.error.toStdString();
        EXPECT_EQ(request.line->command, taken.command);
        if (taken.check)
            taken.check(*request.line);
    }
}

TEST(ScriptRequest, refusesWhatItCannotTakeAsUsage)
{
    // Each pair is a refused line and a fragment its error must contain. Fragments are matched as
    // substrings, not as whole messages, so a short one such as "1" passes on any error that
    // contains it.
    const std::pair<QByteArray, const char*> cases[] = {
        {"", "not JSON"},
        {"{\"request\":\"position\"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"{}", "no \"request\""},
        {R"({"request":7})", "no \"request\""},
        {R"({"request":"dance"})", "unknown request \"dance\""},
        {R"({"request":"check","file":"a"})", "unknown request \"check\""},
        {R"({"request":"position","version":2})", "protocol version 1"},
        {R"({"request":"position","speed":3})", "no field \"speed\""},
        {R"({"request":"move","x":1,"y":2})", "needs \"z\""},
        {R"({"request":"move","x":1.5,"y":0,"z":0})", "whole number"},
        {R"({"request":"move","x":true,"y":0,"z":0})", "whole number"},
        {R"({"request":"move","x":[1],"y":0,"z":0})", "whole number"},
        {R"({"request":"move","x":1e300,"y":0,"z":0})", "whole number"},
        // Beyond the controller's 32-bit counters in microsteps.
        {R"({"request":"move","x":85899346,"y":0,"z":0})", "whole micrometres"},
        {R"({"request":"move","x":"abc","y":0,"z":0})", "whole micrometres"},
        // A string argument is never read as an option.
        {R"({"request":"move","x":"--json","y":0,"z":0})", "whole micrometres"},
        {R"({"request":"step","axis":"W","delta":5})", "axis X, Y or Z"},
        {R"({"request":"goto","preset":" "})", "or the name of a position in the book"},
        {R"({"request":"mark"})", "name"},
        {R"({"request":"velocity","velocity":6551})", "between 0 and 6550"},
        {R"({"request":"velocity","velocity":1311,"high":true})", "high resolution"},
        {R"({"request":"velocity","velocity":100,"high":"--loop"})", "true or false"},
        {R"({"request":"velocity","velocity":100,"high":1})", "true or false"},
        // The window does not share the script's working folder, nor its standard input.
        {R"({"request":"run","file":"list.dat"})", "absolute path"},
        {R"({"request":"run","file":"-"})", "absolute path"},
        {R"({"request":"download","slot":1,"file":"../p.dat"})", "absolute path"},
        {R"({"request":"upload","slot":1,"file":""})", ""},
        {R"({"request":"run"})", "needs \"file\""},
        {R"({"request":"run","file":"/tmp/a","loop":-1})", "--loop takes"},
        {R"({"request":"run","file":"/tmp/a","on-pause":"ask"})", "--on-pause takes"},
        {R"({"request":"execute","slot":11})", "1"},
        {R"({"request":"execute","slot":0})", "1"},
        {R"({"request":"execute","slot":1,"relative":"yes"})", "true or false"},
        {R"({"request":"upload","file":"/tmp/u.dat"})", "needs \"slot\""},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line.toStdString());
        const ScriptRequest request = readRequest(line);
        EXPECT_FALSE(request.line.has_value());
        // Every refusal in the table, bad JSON and bad values alike, carries the usage exit status
        // rather than a busy or failure one.
        EXPECT_EQ(request.exit, cli::kExitUsage);
        EXPECT_TRUE(request.error.contains(QLatin1String(error))) << request.error.toStdString();
    }
}

TEST(ScriptRequest, refusesAnOverLongLineAndKeepsTheId)
{
    // The id alone holds kLongestRequest bytes, so the JSON around it pushes the line past the
    // limit the error names (4096).
    QByteArray longLine = R"({"request":"position","id":")";
    longLine += QByteArray(kLongestRequest, 'a') + "\"}";
    const ScriptRequest tooLong = readRequest(longLine);
    EXPECT_FALSE(tooLong.line.has_value());
    EXPECT_TRUE(tooLong.error.contains(QLatin1String("longer than 4096")));

    // The request is refused as unknown, yet its id, an array here, is still kept and echoed in
    // the refusal. The refusal carries exit 2, the usage status.
    const ScriptRequest refused = readRequest(R"({"request":"dance","id":[1,"x"]})");
    const QJsonObject reply = refusal(refused.error, refused.exit, refused.id);
    EXPECT_EQ(reply.value("id").toArray().size(), 2);
    EXPECT_EQ(reply.value("exit").toInt(), 2);
    // No "id" when the request had none, or was not read at all.
    EXPECT_FALSE(refusal(readRequest("{").error, 2, readRequest("{").id).contains("id"));
}

TEST(ScriptRequest, vorixRunRequestsReadBackAsTheirCommandLine)
{
    // Command lines as vorix-run takes them, covering the axis words advance and withdraw, both
    // route flags and every option with a value.
    const QStringList commandLines[] = {
        {"position"},
        {"status"},
        {"halt"},
        {"move", "-100", "200", "12700"},
        {"step", "z", "-7"},
        {"step", "advance", "20"},
        {"step", "withdraw", "-5"},
        {"goto", "home"},
        {"goto", "3"},
        {"goto", "1", "--route"},
        {"goto", "2", "--no-route"},
        {"velocity", "1000"},
        {"velocity", "--high", "500"},
        {"run", "/tmp/list.dat", "--loop", "3", "--on-pause", "halt"},
        {"execute", "4", "--relative"},
        {"download", "9", "/tmp/p.dat"},
        {"upload", "10", "/tmp/u.dat"},
    };
    for (const QStringList& words : commandLines) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(words);
        ASSERT_TRUE(parsed.commandLine.has_value());
        // requestLine must frame the request as exactly one newline-terminated line. The reader is
        // given the line without that newline, hence chopped(1).
        const QByteArray line = requestLine(*parsed.commandLine);
        ASSERT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
        const ScriptRequest request = readRequest(line.chopped(1));
        ASSERT_TRUE(request.line.has_value()) << request.error.toStdString();
        // Field by field, so a value that requestLine drops or readRequest reads differently shows
        // up as a mismatch on that one field.
        const cli::CommandLine& a = *parsed.commandLine;
        const cli::CommandLine& b = *request.line;
        EXPECT_EQ(b.command, a.command);
        EXPECT_EQ(b.targetUm, a.targetUm);
        EXPECT_EQ(b.stepWay, a.stepWay);
        EXPECT_EQ(b.stepUm, a.stepUm);
        EXPECT_EQ(b.preset, a.preset);
        EXPECT_EQ(b.route, a.route);
        EXPECT_EQ(b.velocity, a.velocity);
        EXPECT_EQ(b.high, a.high);
        EXPECT_EQ(b.file, a.file);
        EXPECT_EQ(b.slot, a.slot);
        EXPECT_EQ(b.loop, a.loop);
        EXPECT_EQ(b.onPause, a.onPause);
        EXPECT_EQ(b.relative, a.relative);
    }
}

TEST(ScriptRequest, vorixRunSendsAFileWithItsFullPath)
{
    // run takes the file as its only argument, while download and upload take a slot first. That
    // is why the two word lists differ.
    for (const char* command : {"run", "download", "upload"}) {
        SCOPED_TRACE(command);
        const QStringList words = QString::fromLatin1(command) == "run"
                                      ? QStringList{"run", "sub/list.dat"}
                                      : QStringList{command, "1", "sub/list.dat"};
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(words);
        ASSERT_TRUE(parsed.commandLine.has_value());
        const ScriptRequest request = readRequest(requestLine(*parsed.commandLine).chopped(1));
        ASSERT_TRUE(request.line.has_value()) << request.error.toStdString();
        // The relative path is resolved against this process's current folder before it is sent.
        // The reader refuses relative paths, since the window does not share the script's working
        // folder.
        EXPECT_EQ(request.line->file, QDir::current().absoluteFilePath("sub/list.dat"));
    }
}
