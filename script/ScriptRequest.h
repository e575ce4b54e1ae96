// The control socket's protocol: JSON lines, one request and one reply per line. A request names a
// vorix-run subcommand and its arguments by name, for example
//     {"version": 1, "request": "move", "x": 100, "y": 0, "z": -50, "id": 7}
// and is read into the same command line vorix-run parses, so the two check every value alike. The
// reply is the object vorix-run --json prints for that subcommand (with "id" when the request had one).
#pragma once

#include "request/CommandLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vorix::script {

// The protocol's version: requests may name it, replies carry it (as vorix-run's "version").
constexpr int kProtocolVersion = 1;

// The longest request line, newline excluded. A longer one is refused and skipped to its newline.
constexpr qsizetype kLongestRequest = 4096;

struct ScriptRequest {
    std::optional<cli::CommandLine> line;  // empty when refused
    QString error;                         // why, when refused
    int exit = 0;                          // the exit status vorix-run would give, when refused
    QJsonValue id{QJsonValue::Undefined};  // the request's "id", echoed in the reply; undefined if none
};

// Reads one request line (without its newline). Never throws; anything it cannot take is refused
// with exit status 2 (usage).
ScriptRequest readRequest(QByteArrayView text);

// The request line for a vorix-run command line (the subcommands the window takes), newline included.
QByteArray requestLine(const cli::CommandLine& line);

// Whether the window takes this subcommand through its socket. The fields of each request, its
// arguments and options, are those of request/RequestWords.h.
bool takenByWindow(cli::Subcommand command);

// The answer to a halt that came on the same connection while a request ran: where the reply of the
// request it ended left the stage (failure when that reply did not say), with the halt's id.
QJsonObject haltAnswerAfter(const QJsonObject& endedReply, const QJsonValue& haltId);

// A reply or a refusal as one line, newline included.
QByteArray replyLine(const QJsonObject& reply);
QJsonObject refusal(const QString& error, int exit, const QJsonValue& id = QJsonValue(QJsonValue::Undefined));

}  // namespace vorix::script
