// The texts a request reports: the messages of the windows as vorix-run and the control socket say
// them, on one line and, where a window's words fit no terminal, in words of their own.
#pragma once

#include <QString>

namespace vorix::cli {

// How a message of the windows reads on a terminal; empty for one that vorix-run says in its own words.
QString terminalText(const QString& text);

// goto NAME for a name the book of positions does not hold.
QString noBookPositionText(const QString& name);

}  // namespace vorix::cli
