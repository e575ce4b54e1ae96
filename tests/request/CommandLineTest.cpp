// The command line of vorix-run: what each subcommand takes, the options and their forms, and the
// one-line errors for what it refuses.
#include "request/CommandLine.h"
#include "request/RequestWords.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace vorix;
using namespace vorix::cli;

namespace {

// Parses words that should be accepted. A refusal fails the test with the parser's own one-line
// error, and the default CommandLine returned in its place lets the remaining checks run and fail
// visibly.
CommandLine parsed(const QStringList& words)
{
    const ParsedCommandLine result = parseCommandLine(words);
    EXPECT_TRUE(result.commandLine.has_value()) << qPrintable(result.error);
    return result.commandLine.value_or(CommandLine{});
}

TEST(CommandLine, subcommandsTakeTheirArguments)
{
    // The signed coordinates stand where move expects arguments: "-100" is read as minus 100 and
    // "+12700" as 12700, so a signed number in an argument place is not taken for an option.
    const CommandLine move = parsed({"move", "-100", "0", "+12700"});
    EXPECT_EQ(move.command, Subcommand::Move);
    EXPECT_EQ(move.targetUm, (UmPosition{-100, 0, 12700}));

    // The separate form "--loop 3" and the joined form "--on-pause=continue" both follow the file,
    // and each sets its field.
    const CommandLine run = parsed({"run", "list.dat", "--loop", "3", "--on-pause=continue"});
    EXPECT_EQ(run.command, Subcommand::Run);
    EXPECT_EQ(run.file, "list.dat");
    EXPECT_EQ(run.loop, 3);
    EXPECT_EQ(run.onPause, OnPause::Continue);

    // The file word "-odd name.dat" starts with a dash, yet it is taken whole as FILE, space
    // included, because it stands in download's file place.
    const CommandLine download = parsed({"download", "10", "-odd name.dat"});
    EXPECT_EQ(download.command, Subcommand::Download);
    EXPECT_EQ(download.slot, 10);
    EXPECT_EQ(download.file, "-odd name.dat");

    // A common option may come before the subcommand: --relative is read ahead of execute and
    // still applies to it.
    const CommandLine execute = parsed({"--relative", "execute", "3"});
    EXPECT_EQ(execute.slot, 3);
    EXPECT_TRUE(execute.relative);

    // --high may follow the velocity. 1310 is accepted here, and the table below refuses 1311 with
    // --high.
    const CommandLine high = parsed({"velocity", "1310", "--high"});
    EXPECT_EQ(high.velocity, 1310);
    EXPECT_TRUE(high.high);

    // Defaults when the option is absent: loop is 1 even for a subcommand with no --loop, and
    // --loop=0 is kept as 0 ("until halted", as the refusal for -1 says). onPause is Ask, though
    // "ask" itself is refused as a value.
    EXPECT_EQ(parsed({"position"}).loop, 1);
    EXPECT_EQ(parsed({"run", "f", "--loop=0"}).loop, 0);
    EXPECT_EQ(parsed({"run", "f", "--on-pause", "halt"}).onPause, OnPause::Halt);
    EXPECT_EQ(parsed({"run", "f"}).onPause, OnPause::Ask);
}

TEST(CommandLine, commonOptionsInEitherForm)
{
    // --port repeats and each mapping is kept in order. In the joined form only the first '=' ends
    // the option name, so "COM3=/dev/pts/4" survives whole. The baud stays text, and options on
    // both sides of status are read.
    const CommandLine line = parsed({"--port", "COM2=/dev/ttyUSB0", "--port=COM3=/dev/pts/4", "--baud",
                                     "19200", "--trace=t.txt", "--json", "status", "--device", "/dev/ttyS1"});
    EXPECT_EQ(line.command, Subcommand::Status);
    EXPECT_EQ(line.portMappings, (QStringList{"COM2=/dev/ttyUSB0", "COM3=/dev/pts/4"}));
    EXPECT_EQ(line.baud, "19200");
    EXPECT_EQ(line.traceFile, "t.txt");
    EXPECT_EQ(line.device, "/dev/ttyS1");
    EXPECT_TRUE(line.json);

    // --speed-factor is accepted here because --simulate is present; without it the table expects
    // a refusal.
    const CommandLine simulated = parsed({"position", "--simulate", "--speed-factor", "2.5"});
    EXPECT_TRUE(simulated.simulate);
    EXPECT_DOUBLE_EQ(simulated.speedFactor, 2.5);

    // --help and -h win over the rest: "move 1" alone would be refused for lacking Y and Z, yet
    // with --help the result is the Help subcommand.
    EXPECT_EQ(parsed({"move", "1", "--help"}).command, Subcommand::Help);
    EXPECT_EQ(parsed({"-h"}).command, Subcommand::Help);
    EXPECT_EQ(parsed({"--version"}).command, Subcommand::Version);
    EXPECT_EQ(parsed({"-v"}).command, Subcommand::Version);
    // --timeout takes fractional seconds in either form, and --baud 2400, the lowest rate listed
    // in the refusal, is accepted.
    EXPECT_DOUBLE_EQ(parsed({"run", "f", "--timeout", "2.5"}).timeoutSeconds, 2.5);
    EXPECT_DOUBLE_EQ(parsed({"execute", "1", "--timeout=600"}).timeoutSeconds, 600);
    EXPECT_EQ(parsed({"position", "--baud", "2400"}).baud, "2400");
}

TEST(CommandLine, doubleDashEndsTheOptions)
{
    // After "--" every word is an argument: "--loop" becomes run's file and loop keeps its default
    // of 1, while --json before the marker still counts.
    const CommandLine run = parsed({"--json", "run", "--", "--loop"});
    EXPECT_EQ(run.file, "--loop");
    EXPECT_TRUE(run.json);
    EXPECT_EQ(run.loop, 1);
    EXPECT_EQ(parsed({"check", "--", "-h"}).file, "-h");
    EXPECT_EQ(parsed({"run", "-"}).file, "-");  // standard input, not an option
    // The marker may also come before the subcommand, which leaves move's three negative numbers
    // plainly as arguments.
    EXPECT_EQ(parsed({"--", "move", "-1", "-2", "-3"}).targetUm, (UmPosition{-1, -2, -3}));
    // wantsJson finds --json even though the subcommand "jump" is unknown, but it does not count a
    // --json that follows "--".
    EXPECT_TRUE(wantsJson({"jump", "--json"}));
    EXPECT_FALSE(wantsJson({"run", "--", "--json"}));
}

TEST(CommandLine, newSubcommandsTakeTheirArguments)
{
    // step takes a way, then a signed whole delta in micrometres, and the axis letter matches in
    // either case ("Y" as well as "z").
    const CommandLine step = parsed({"step", "z", "-250"});
    EXPECT_EQ(step.command, Subcommand::Step);
    EXPECT_EQ(step.stepWay, StepWay::Z);
    EXPECT_EQ(step.stepUm, -250);
    EXPECT_EQ(parsed({"step", "Y", "1"}).stepWay, StepWay::Y);

    // Along the pipette: advance goes in, withdraw comes back by the same words.
    const CommandLine advance = parsed({"step", "advance", "20"});
    EXPECT_EQ(advance.stepWay, StepWay::Advance);
    // For the same DELTA of 20, pipetteStepUm gives +20 for advance and -20 for withdraw. The way
    // words match in any case, and the axis x does not step along the pipette.
    EXPECT_TRUE(stepsAlongPipette(advance));
    EXPECT_DOUBLE_EQ(pipetteStepUm(advance), 20.0);
    const CommandLine withdraw = parsed({"step", "Withdraw", "20"});
    EXPECT_EQ(withdraw.stepWay, StepWay::Withdraw);
    EXPECT_DOUBLE_EQ(pipetteStepUm(withdraw), -20.0);
    EXPECT_FALSE(stepsAlongPipette(parsed({"step", "x", "20"})));

    // Without a route option the choice is AsSet. --route after the preset gives Route, and
    // --no-route given before goto gives SingleMove.
    EXPECT_EQ(parsed({"goto", "home"}).route, RouteChoice::AsSet);
    EXPECT_EQ(parsed({"goto", "home", "--route"}).route, RouteChoice::Route);
    EXPECT_EQ(parsed({"--no-route", "goto", "2"}).route, RouteChoice::SingleMove);

    // The preset words map to indices 0 to 4, home through previous, which is the word's place in
    // this array.
    const char* const presets[] = {"home", "1", "2", "3", "previous"};
    for (int i = 0; i < 5; ++i) {
        const CommandLine line = parsed({"goto", presets[i]});
        EXPECT_EQ(line.command, Subcommand::Goto);
        EXPECT_EQ(line.preset, i) << presets[i];
    }
    // Preset words match in any case, so "Home" is preset 0.
    EXPECT_EQ(parsed({"goto", "Home"}).preset, 0);
    // Any other word names a position of the book, trimmed; the stored positions' words never do.
    EXPECT_EQ(parsed({"goto", " Left cell "}).positionName, QStringLiteral("Left cell"));
    // Only the five preset words are presets: "4" is a position name, not a preset, and a preset
    // word leaves positionName empty.
    EXPECT_EQ(parsed({"goto", "4"}).positionName, QStringLiteral("4"));
    EXPECT_TRUE(parsed({"goto", "previous"}).positionName.isEmpty());
    // The note arrives as one word of the list, so its comma and quotes reach the field unchanged.
    const CommandLine mark = parsed({"mark", "Cell 7", "--note", "a, \"quoted\" note"});
    EXPECT_EQ(mark.command, Subcommand::Mark);
    EXPECT_EQ(mark.positionName, QStringLiteral("Cell 7"));
    EXPECT_EQ(mark.note, QStringLiteral("a, \"quoted\" note"));
    EXPECT_EQ(parsed({"halt"}).command, Subcommand::Halt);
    EXPECT_EQ(parsed({"check", "list.dat"}).file, "list.dat");
}

// A word of each kind that the command line takes.
QString sampleOf(WordKind kind)
{
    switch (kind) {
        case WordKind::ReadFile:
        case WordKind::WrittenFile:
            return QStringLiteral("list.dat");
        case WordKind::Slot:
        case WordKind::Passes:
        case WordKind::Seconds:
            return QStringLiteral("2");
        case WordKind::Micrometres:
            return QStringLiteral("-100");
        case WordKind::StepWay:
            return QStringLiteral("z");
        case WordKind::Preset:
            return QStringLiteral("previous");
        case WordKind::Velocity:
            return QStringLiteral("1000");
        case WordKind::OnPause:
            return QStringLiteral("continue");
        case WordKind::PositionName:
            return QStringLiteral("Cell 1");
        case WordKind::Text:
            return QStringLiteral("by the vessel");
        // Kinds without a sample, Flag among them, give an empty word. The option test below never
        // asks for Flag, since a flag is given no value.
        default:
            return {};
    }
}

// Each option of some words' own is taken with each of them and refused with every other word, by the
// names of the words it belongs to.
TEST(CommandLine, ownOptionsGoWithTheirWordsOnly)
{
    // Common options and the help and version options are accepted with every subcommand, so only
    // the rest are tried.
    for (const RequestOption& option : requestOptions()) {
        if (option.common || option.asksForHelp || option.asksForVersion)
            continue;
        // An option is given its sample value unless it is a flag, so a refusal can come only from
        // where the option stands, not from a missing value.
        QStringList optionWords{QStringLiteral("--") + QLatin1String(option.name)};
        if (option.kind != WordKind::Flag)
            optionWords << sampleOf(option.kind);
        for (const RequestWord& word : requestWords()) {
            if (word.command == Subcommand::Help || word.command == Subcommand::Version)
                continue;
            SCOPED_TRACE(std::string(word.name) + " --" + option.name);
            // The word, with a sample for each of its arguments, forms a line the parser takes, so
            // the option alone decides the outcome.
            QStringList words{QLatin1String(word.name)};
            for (const RequestArgument& argument : word.arguments)
                words << sampleOf(argument.kind);
            const ParsedCommandLine result = parseCommandLine(words + optionWords);
            // The option is accepted where the word lists it among its own. Anywhere else the
            // error names every word that takes it, joined as in "--timeout belongs to move, step,
            // goto, run or execute".
            if (word.ownOptions.contains(QLatin1String(option.name))) {
                EXPECT_TRUE(result.commandLine.has_value()) << qPrintable(result.error);
            } else {
                EXPECT_EQ(result.error, QStringLiteral("--%1 belongs to %2")
                                            .arg(QLatin1String(option.name), wordList(wordsTaking(option))));
            }
        }
    }
}

TEST(CommandLine, helpFitsEightyColumns)
{
    // Every line of the usage text, split at newlines, must be at most 80 characters.
    for (const QString& line : usageText().split('\n'))
        EXPECT_LE(line.size(), 80) << qPrintable(line);
}

// One table row: the words given and the exact error expected for them.
struct Refusal {
    QStringList words;
    const char* error;
};

// Prints a row as its words joined by spaces, in quotes, so a failing row is named by its command
// line.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << '"' << qPrintable(refusal.words.join(' ')) << '"';
}

class CommandLineRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandLineRefusal, saysWhatIsWrongInOneLine)
{
    // A refusal yields no command line and an error that must match the row character for
    // character.
    const ParsedCommandLine result = parseCommandLine(GetParam().words);
    ASSERT_FALSE(result.commandLine.has_value());
    EXPECT_EQ(result.error, QString::fromUtf8(GetParam().error));
}

// The rows run from no words at all to each kind of bad value, with values just past each limit:
// slot 0 and 11 around 1 to 10, velocity -1 and 6551 around 0 to 6550, 1311 with --high, and baud
// rates on both sides of the four allowed. The last row shows that "--" before an option makes it
// the subcommand word.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefusal,
    ::testing::Values(
        Refusal{{}, "no subcommand given"}, Refusal{{"jump"}, "unknown subcommand \"jump\""},
        Refusal{{"position", "--fast"}, "unknown option --fast"},
        Refusal{{"position", "--trace"}, "--trace needs a value"},
        Refusal{{"position", "--json=yes"}, "--json takes no value"},
        Refusal{{"position", "now"}, "position takes no arguments"},
        Refusal{{"move", "1", "2"}, "move takes X Y Z"},
        Refusal{{"move", "1", "2", "3.5"}, "move takes X Y Z as whole micrometres, not \"3.5\""},
        // 85899346 um is beyond the 32-bit microstep counters.
        Refusal{{"move", "85899346", "0", "0"}, "move takes X Y Z as whole micrometres, not \"85899346\""},
        Refusal{{"download", "11", "f.dat"}, "SLOT is a program slot from 1 to 10, not \"11\""},
        Refusal{{"execute", "0"}, "SLOT is a program slot from 1 to 10, not \"0\""},
        Refusal{{"upload", "x", "f.dat"}, "SLOT is a program slot from 1 to 10, not \"x\""},
        Refusal{{"velocity", "6551"}, "the velocity must be between 0 and 6550 um/s"},
        Refusal{{"velocity", "-1"}, "the velocity must be between 0 and 6550 um/s"},
        Refusal{{"velocity", "1311", "--high"},
                "the velocity must be at most 1310 um/s in high resolution (--high)"},
        Refusal{{"velocity", "fast"}, "velocity takes a whole number of um/s, not \"fast\""},
        Refusal{{"position", "--high"}, "--high belongs to velocity"},
        Refusal{{"move", "0", "0", "0", "--loop", "2"}, "--loop belongs to run"},
        Refusal{{"execute", "1", "--on-pause", "halt"}, "--on-pause belongs to run"},
        Refusal{{"run", "f", "--loop", "-1"},
                "--loop takes a number of passes (0: until halted), not \"-1\""},
        Refusal{{"run", "f", "--on-pause", "ask"}, "--on-pause takes continue or halt, not \"ask\""},
        Refusal{{"position", "--speed-factor", "2"}, "--speed-factor works only with --simulate"},
        Refusal{{"position", "--simulate", "--speed-factor", "0"},
                "--speed-factor takes a number above 0, not \"0\""},
        Refusal{{"position", "--simulate", "--device", "/dev/ttyS0"},
                "--device and --simulate exclude each other"},
        Refusal{{"position", "--baud", "fast"}, "--baud takes 2400, 4800, 9600 or 19200, not \"fast\""},
        // Only the rates the communications dialog offers.
        Refusal{{"position", "--baud", "115200"}, "--baud takes 2400, 4800, 9600 or 19200, not \"115200\""},
        Refusal{{"position", "--baud", "1200"}, "--baud takes 2400, 4800, 9600 or 19200, not \"1200\""},
        Refusal{{"move", "0", "0", "0", "--timeout", "0"},
                "--timeout takes a number of seconds above 0, not \"0\""},
        Refusal{{"run", "f", "--timeout", "soon"},
                "--timeout takes a number of seconds above 0, not \"soon\""},
        Refusal{{"position", "--timeout", "5"}, "--timeout belongs to move, step, goto, run or execute"},
        Refusal{{"step", "W", "1"}, "step takes the axis X, Y or Z, or advance or withdraw, not \"W\""},
        Refusal{{"step", "X", "1.5"}, "step takes DELTA as whole micrometres, not \"1.5\""},
        Refusal{{"step", "advance", "1.5"}, "step takes DELTA as whole micrometres, not \"1.5\""},
        Refusal{{"step", "X"}, "step takes X|Y|Z|advance|withdraw DELTA"},
        Refusal{{"goto", "1", "--route", "--no-route"}, "--route and --no-route exclude each other"},
        Refusal{{"step", "advance", "5", "--route"}, "--route belongs to goto"},
        Refusal{{"goto", " "},
                "goto takes home, 1, 2, 3, previous or the name of a position in the book, not \" \""},
        Refusal{{"mark", ""}, "mark takes a name for the position, not \"\""},
        Refusal{{"mark", "Cell 1", "--note"}, "--note needs a value"},
        Refusal{{"halt", "now"}, "halt takes no arguments"},
        Refusal{{"upload", "1", "-"}, "upload writes a file: give its name, not \"-\""},
        Refusal{{"--", "--json", "position"}, "unknown subcommand \"--json\""}));

}  // namespace
