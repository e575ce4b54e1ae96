/*
 * Stands in for the window's message boxes when vorix-run runs without a window. Each message that
 * arrives is sorted into one of three kinds: a link failure, which is only recorded for the exit
 * path; a yes/no question, which --on-pause or the terminal answers; or a note, written as one
 * line to the console output, as plain text or as a JSON object.
 */
#include "ConsolePrompter.h"

#include "link/ControllerCommands.h"
#include "request/RequestTexts.h"
#include "runtime/TerminationSignals.h"

#include <unistd.h>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

namespace vorix::cli {

namespace {

// The match is on the exact text of the three link warnings, so a change to any of those texts
// stops it from being treated as a link failure.
bool isLinkFailure(const QString& text)
{
    return text == QLatin1String(kCannotOpenPort) || text == QLatin1String(kCannotSetPort) ||
           text == QLatin1String(kCannotCommunicate);
}

// Texts of message boxes break lines with CR; the console shows them as one line.
QString oneLine(const QString& text)
{
    return text.simplified();
}

}  // namespace

QString consoleQuestion(const QString& text)
{
    // This one question gets its own console wording; every other text is only folded onto one
    // line.
    if (text == QLatin1String("Continue Execution?"))
        return QStringLiteral("Continue execution?");
    return oneLine(text);
}

ConsolePrompter::Console ConsolePrompter::processConsole()
{
    // interactive is set only when standard input is a terminal; output goes to standard error,
    // which leaves standard output for results.
    return {STDIN_FILENO, ::isatty(STDIN_FILENO) == 1, stderr};
}

ConsolePrompter::ConsolePrompter(OnPause onPause, Console console, TerminationSignals* interrupts)
    : onPause_(onPause), console_(console), interrupts_(interrupts)
{
}

PromptAnswer ConsolePrompter::showMessage(QWidget*, const QString& text, const QString&, PromptIcon,
                                          PromptButtons buttons)
{
    // The text is kept for linkFailure(); a Yes/No box gets No, so whatever asked does not go on
    // over a dead line.
    if (isLinkFailure(text)) {
        linkFailure_ = text;
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
    }
    if (buttons == PromptButtons::YesNo)
        return ask(consoleQuestion(text));
    if (const QString shown = terminalText(text); !shown.isEmpty())
        note(shown);
    return PromptAnswer::Ok;
}

PromptAnswer ConsolePrompter::ask(const QString& question)
{
    // An --on-pause answer is used before any terminal check, and the note records which answer
    // was given and why.
    switch (onPause_) {
        case OnPause::Continue:
            note(question + QStringLiteral(" yes (--on-pause continue)"));
            return PromptAnswer::Yes;
        case OnPause::Halt:
            note(question + QStringLiteral(" no (--on-pause halt)"));
            return PromptAnswer::No;
        case OnPause::Ask:
            break;
    }
    // With no terminal and no --on-pause, the answer is always No, so a Pause line halts the run
    // instead of blocking on input.
    if (!console_.interactive) {
        note(question + QStringLiteral(" no (no terminal to ask; --on-pause continue goes on)"));
        return PromptAnswer::No;
    }
    // After Ctrl+C no question is printed, and the answer is No.
    if (interrupts_ && interrupts_->requested())
        return PromptAnswer::No;
    std::fputs(qUtf8Printable(question + QStringLiteral(" [y/N] ")), console_.output);
    std::fflush(console_.output);
    const QString answer = readAnswer().trimmed();
    // Only a leading y or Y counts: "yes" and "Y" give Yes, while an empty line, end of input or
    // Ctrl+C give No.
    return answer.startsWith(QLatin1Char('y'), Qt::CaseInsensitive) ? PromptAnswer::Yes : PromptAnswer::No;
}

QString ConsolePrompter::readAnswer()
{
    // The wait runs on the event loop, so Ctrl+C ends it (as No) instead of waiting for Enter.
    QByteArray typed;
    QEventLoop loop;
    QSocketNotifier input(console_.inputFd, QSocketNotifier::Read);
    // One byte is read per readiness signal, so the event loop keeps turning between keystrokes; a
    // read of 0 or an error means end of input and clears what was typed.
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte = 0;
        const auto got = ::read(console_.inputFd, &byte, 1);
        if (got <= 0) {
            typed.clear();
            loop.quit();
        } else if (byte == '\n') {
            loop.quit();
        } else {
            typed.append(byte);
        }
    });
    if (interrupts_)
        QObject::connect(interrupts_, &TerminationSignals::terminationRequested, &loop, [&] {
            typed.clear();
            loop.quit();
        });
    loop.exec();
    // Ends the prompt line that Ctrl+C cut short, so the next output starts on a new line.
    if (interrupts_ && interrupts_->requested()) {
        std::fputc('\n', console_.output);
        return {};
    }
    return QString::fromLocal8Bit(typed);
}

void ConsolePrompter::note(const QString& text)
{
    // In JSON mode each note is one compact object per line, tagged with kJsonVersion, so a
    // reading program can parse line by line.
    if (json_) {
        const QJsonObject event{{QStringLiteral("version"), kJsonVersion},
                                {QStringLiteral("event"), QStringLiteral("message")},
                                {QStringLiteral("text"), text}};
        say(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    } else {
        say(QStringLiteral("vorix-run: ") + text);
    }
}

void ConsolePrompter::say(const QString& line)
{
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), console_.output);
    // Flushed each time so notes keep their order with the questions written to the same stream.
    std::fflush(console_.output);
}

}  // namespace vorix::cli
