// The questions of a run on the console: who answers a Pause, what is written, and the link's
// failure warnings kept back for the one-line error.
#include "cli/ConsolePrompter.h"
#include "ctrlprog/StoredProgramRun.h"
#include "hostprog/CaptureList.h"
#include "hostprog/HostCommandFile.h"
#include "hostprog/HostProgramRunner.h"
#include "link/ControllerCommands.h"
#include "runtime/TerminationSignals.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <ostream>

using namespace vorix;
using namespace vorix::cli;

namespace {

// A console whose input is typed in advance and whose output is kept.
class ScriptedConsole {
public:
    // The typed bytes go into a pipe whose write end is closed at once, so the prompter reads them
    // and then the end of input; output_ is a temporary file that written() reads back.
    ScriptedConsole(bool interactive, const QByteArray& typed) : output_(std::tmpfile())
    {
        if (::pipe(pipe_) == 0) {
            [[maybe_unused]] const auto written = ::write(pipe_[1], typed.constData(), typed.size());
            ::close(pipe_[1]);
        }
        // The Console gets the read end, whether it counts as a terminal, and the output stream,
        // in that order.
        console_ = {pipe_[0], interactive, output_};
    }
    ~ScriptedConsole()
    {
        ::close(pipe_[0]);
        std::fclose(output_);
    }
    ConsolePrompter::Console console() const { return console_; }
    // Flushing and rewinding first lets written() read everything put out so far from the start,
    // in chunks until fread returns 0.
    QByteArray written() const
    {
        std::fflush(output_);
        std::rewind(output_);
        QByteArray text;
        char buffer[256];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, output_))
            text.append(buffer, static_cast<qsizetype>(n));
        return text;
    }

private:
    // Both ends stay -1 when pipe() fails.
    int pipe_[2] = {-1, -1};
    std::FILE* output_;
    ConsolePrompter::Console console_{};
};

// One row: the --on-pause choice, whether the console is a terminal, what is typed, the answer
// expected and the exact text written.
struct PauseCase {
    const char* name;
    OnPause onPause;
    bool interactive;
    QByteArray typed;
    PromptAnswer answer;
    const char* written;
};

// gtest prints a failing case by its name through PrintTo.
void PrintTo(const PauseCase& pause, std::ostream* out)
{
    *out << pause.name;
}

class PauseQuestion : public ::testing::TestWithParam<PauseCase> {};

// The window's wording "Continue Execution?" goes in; the prompter writes its own console wording.
TEST_P(PauseQuestion, isAnsweredByThePersonOrTheOption)
{
    const PauseCase& c = GetParam();
    ScriptedConsole console(c.interactive, c.typed);
    ConsolePrompter prompter(c.onPause, console.console());
    EXPECT_EQ(prompter.showMessage(nullptr, "Continue Execution?", "Vorix", PromptIcon::Question,
                                   PromptButtons::YesNo),
              c.answer);
    // At a terminal the question ends without a line break, since the person types the answer on
    // that line.
    EXPECT_EQ(console.written(), QByteArray(c.written));
}

// At a terminal with Ask, an answer starting with y after blanks, in any case, is Yes, while
// Enter, n or closed input is No; with no terminal Ask says No without reading, and both options
// answer without asking, even at a terminal.
INSTANTIATE_TEST_SUITE_P(
    Table, PauseQuestion,
    ::testing::Values(
        PauseCase{"terminal_yes", OnPause::Ask, true, "y\n", PromptAnswer::Yes, "Continue execution? [y/N] "},
        PauseCase{"terminal_Yes_word", OnPause::Ask, true, "  Yes please\n", PromptAnswer::Yes,
                  "Continue execution? [y/N] "},
        PauseCase{"terminal_no", OnPause::Ask, true, "n\n", PromptAnswer::No, "Continue execution? [y/N] "},
        PauseCase{"terminal_enter_is_no", OnPause::Ask, true, "\n", PromptAnswer::No,
                  "Continue execution? [y/N] "},
        PauseCase{"terminal_closed_is_no", OnPause::Ask, true, "", PromptAnswer::No,
                  "Continue execution? [y/N] "},
        PauseCase{"no_terminal_halts", OnPause::Ask, false, "y\n", PromptAnswer::No,
                  "vorix-run: Continue execution? no (no terminal to ask; --on-pause continue goes on)\n"},
        PauseCase{"option_continue", OnPause::Continue, false, "", PromptAnswer::Yes,
                  "vorix-run: Continue execution? yes (--on-pause continue)\n"},
        PauseCase{"option_halt_even_at_a_terminal", OnPause::Halt, true, "y\n", PromptAnswer::No,
                  "vorix-run: Continue execution? no (--on-pause halt)\n"}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// Ctrl+C while the Pause question waits for an answer that does not come: the question ends as No
// at once (the run then halts), and the line the person never typed is ended on the console.
TEST(ConsolePrompter, interruptWhileThePauseQuestionWaitsAnswersNo)
{
    int input[2] = {-1, -1};
    // The read end is given as a terminal, so the prompter waits on it and ends only through the
    // interrupt.
    ASSERT_EQ(::pipe(input), 0);  // kept open: nothing is typed, and the input does not end either
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    {
        // The prompter gets these interrupts, so a SIGINT while it waits reaches the question.
        TerminationSignals interrupts(TerminationSignals::OnSecond::Report);
        ConsolePrompter prompter(OnPause::Ask, {input[0], true, output}, &interrupts);
        // Once the question waits on the event loop.
        QTimer::singleShot(0, [] { ::raise(SIGINT); });
        EXPECT_EQ(prompter.showMessage(nullptr, "Continue Execution?", "Vorix", PromptIcon::Question,
                                       PromptButtons::YesNo),
                  PromptAnswer::No);
        EXPECT_TRUE(interrupts.requested());
    }
    std::fflush(output);
    std::rewind(output);
    char written[128] = {};
    // At most 127 bytes are read into a zeroed buffer, so written always ends as a C string.
    [[maybe_unused]] const size_t size = std::fread(written, 1, sizeof written - 1, output);
    // The question and then only a line end: the line the person never typed is closed.
    EXPECT_STREQ(written, "Continue execution? [y/N] \n");
    std::fclose(output);
    ::close(input[0]);
    ::close(input[1]);
}

TEST(ConsolePrompter, linkFailuresAreKeptForTheExitAndDeclined)
{
    ScriptedConsole console(true, "y\n");
    ConsolePrompter prompter(OnPause::Continue, console.console());
    EXPECT_TRUE(prompter.linkFailure().isEmpty());
    // A link failure is answered No even under --on-pause continue, and it is kept, not written.
    EXPECT_EQ(prompter.showMessage(nullptr, kCannotCommunicate, kWarningCaption, PromptIcon::Warning,
                                   PromptButtons::YesNo),
              PromptAnswer::No);
    EXPECT_EQ(prompter.linkFailure(), QString(kCannotCommunicate));
    prompter.showMessage(nullptr, kCannotOpenPort, kWarningCaption, PromptIcon::Warning, PromptButtons::Ok);
    // A second failure replaces the first kept one.
    EXPECT_EQ(prompter.linkFailure(), QString(kCannotOpenPort));
    EXPECT_EQ(console.written(), QByteArray());
}

TEST(ConsolePrompter, messagesAreOneLineOnTheConsole)
{
    ScriptedConsole console(false, "");
    ConsolePrompter prompter(OnPause::Ask, console.console());
    // The CR is dropped so the message stays on one line, after the "vorix-run: " prefix.
    EXPECT_EQ(prompter.showMessage(nullptr, "Can not load file,\r please check what is wrong!", "Warning",
                                   PromptIcon::Warning, PromptButtons::Ok),
              PromptAnswer::Ok);
    EXPECT_EQ(console.written(), QByteArray("vorix-run: Can not load file, please check what is wrong!\n"));
    // A console has no file dialog, so both questions come back empty.
    EXPECT_TRUE(prompter.askOpenFileName(nullptr, "*.dat").isEmpty());
    EXPECT_TRUE(prompter.askSaveFileName(nullptr, "*.dat").isEmpty());
}

// The windows' wording is for a dialog; on a terminal vorix-run says what happened to what.
TEST(ConsolePrompter, windowMessagesReadAsTerminalTexts)
{
    struct Case {
        const char* shown;
        const char* written;
    };
    // Three messages write nothing, since vorix-run says those things itself; the loop warning is
    // rewritten as a full terminal sentence.
    const Case cases[] = {
        {kEmptyProgram, ""},    // vorix-run names the slot itself
        {kCannotLoadFile, ""},  // and the file
        {kNoStatusReply, ""},   // and says what failed
        {kLoopNeedsStops,
         "vorix-run: the list has no Move or Pause line, so it gives no chance to halt a loop: it ran "
         "once\n"},
    };
    for (const Case& c : cases) {
        ScriptedConsole console(false, "");
        ConsolePrompter prompter(OnPause::Ask, console.console());
        prompter.showMessage(nullptr, c.shown, kWarningCaption, PromptIcon::Warning, PromptButtons::Ok);
        EXPECT_EQ(console.written(), QByteArray(c.written)) << c.shown;
        EXPECT_FALSE(console.written().contains("Again!"));
    }
}

TEST(ConsolePrompter, notesAreJsonLinesWithJson)
{
    ScriptedConsole console(false, "");
    ConsolePrompter prompter(OnPause::Continue, console.console());
    // With JSON each message becomes one object on a line, holding the event, the console text and
    // version 1.
    prompter.setJson(true);
    EXPECT_EQ(prompter.showMessage(nullptr, "Continue Execution?", "Vorix", PromptIcon::Question,
                                   PromptButtons::YesNo),
              PromptAnswer::Yes);
    EXPECT_EQ(console.written(),
              QByteArray("{\"event\":\"message\",\"text\":\"Continue execution? yes (--on-pause continue)\","
                         "\"version\":1}\n"));
}

}  // namespace
