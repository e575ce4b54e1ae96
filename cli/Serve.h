// vorix-run --serve: the control socket's JSON lines on standard input and output, for a program that
// keeps one vorix-run for as long as it drives the stage (the Python module does). Each line read is a
// request as the window's socket takes it, carried out by the same Runner as the command line, and
// answered with the same reply line (its "id" echoed). One request is carried out at a time: a line that
// comes while one is under way is refused at once as busy (status 11), except "halt", which halts the
// work under way with Ctrl+C's halt (that work answers status 130, "stopped", as Stop in the window
// makes it) and is answered after it with where the stage stopped; vorix-run serves on. Standard input
// closing (the program that started vorix-run gone, whatever ended it) halts a stage that moves and
// ends vorix-run; so does any signal vorix-run takes, after which it serves no more requests. Beside
// the socket's fields, move, step, goto, run and execute take "timeout" (seconds, as --timeout).
#pragma once

#include <QStringList>

namespace vorix::cli {

// Whether the command line asks for --serve (before any "--").
bool asksToServe(const QStringList& arguments);

// vorix-run --serve with the rest of `arguments` (the options that say how the port is opened); returns
// the exit status: 0 when standard input ended, 2 for a wrong command line, 130 after a signal.
int serveJsonLines(const QStringList& arguments);

}  // namespace vorix::cli
