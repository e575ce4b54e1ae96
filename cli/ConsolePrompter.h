// The questions and messages of a run, on the console. A question asks "[y/N]" on the terminal when
// one is attached and no --on-pause answer was given; otherwise --on-pause answers it, and without it
// the answer is No (a Pause line halts the run). Messages become one line on standard error. The
// link's failure warnings are not shown here: they are answered No, which ends the program through
// the exit path, where vorix-run prints its own one-line error.
#pragma once

#include "prompt/Prompter.h"
#include "request/CommandLine.h"
#include "runtime/TerminationSignals.h"

#include <cstdio>

namespace vorix::cli {

class ConsolePrompter final : public Prompter {
public:
    struct Console {
        int inputFd;        // where answers are read
        bool interactive;   // a person is at inputFd (a terminal)
        std::FILE* output;  // questions and messages
    };
    // The process's own console: standard input when it is a terminal, standard error.
    static Console processConsole();

    ConsolePrompter(OnPause onPause, Console console, TerminationSignals* interrupts = nullptr);

    // Messages and notes as JSON lines ({"version": 1, "event": "message", "text": ...}).
    void setJson(bool json) { json_ = json; }
    // Writes one note for the person or program reading standard error.
    void note(const QString& text);

    PromptAnswer showMessage(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon,
                             PromptButtons buttons) override;
    QString askOpenFileName(QWidget*, const QString&, const QString& = {}) override { return {}; }
    QString askSaveFileName(QWidget*, const QString&, const QString& = {}) override { return {}; }

    // The link failure warning shown last (the text of kCannotOpenPort, kCannotSetPort or
    // kCannotCommunicate), empty while there was none.
    QString linkFailure() const { return linkFailure_; }

private:
    PromptAnswer ask(const QString& question);
    // A line typed at the console; empty at end of input or when Ctrl+C arrives.
    QString readAnswer();
    void say(const QString& line);

    OnPause onPause_;
    Console console_;
    TerminationSignals* interrupts_;
    QString linkFailure_;
    bool json_ = false;
};

// How a question of a run reads on the console.
QString consoleQuestion(const QString& text);

}  // namespace vorix::cli
