/*
 * Translates between the control socket's JSON lines and cli::CommandLine. readRequest checks the
 * size, JSON form, version, request name and the set of fields, rebuilds the words vorix-run would
 * receive (options as --name value, then "--", then the arguments in order) and lets
 * cli::parseCommandLine check them as on the command line. requestLine goes the other way, making
 * a file argument absolute. refusal, haltAnswerAfter and replyLine shape the replies, and
 * replyLine ends each with its newline.
 */
#include "ScriptRequest.h"

#include "request/ExitStatus.h"
#include "request/JsonReplies.h"
#include "request/RequestWords.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <cmath>

namespace vorix::script {

namespace {

using cli::Subcommand;

// Every refusal carries exit status usage; the id is left undefined unless the request gave one,
// so refusal() echoes it only then.
ScriptRequest refused(const QString& error, const QJsonValue& id = QJsonValue(QJsonValue::Undefined))
{
    ScriptRequest request;
    request.error = error;
    request.exit = cli::kExitUsage;
    request.id = id;
    return request;
}

// A field's value as a command-line word: a whole number, or a string.
std::optional<QString> word(const QJsonValue& value)
{
    // Strings pass as they are; bools, null, arrays and objects give nothing.
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Beyond 2^53 a double no longer holds every whole number; the command line refuses such
    // targets anyway.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    // For example 100 gives "100" and -50.0 gives "-50", while 2.5, NaN or 1e300 give nothing.
    return QString::number(static_cast<qint64>(number));
}

}  // namespace

bool takenByWindow(Subcommand command)
{
    return cli::requestWord(command).throughWindow;
}

ScriptRequest readRequest(QByteArrayView text)
{
    // Checked on the raw bytes before parsing, so an oversized line is never parsed.
    if (text.size() > kLongestRequest)
        return refused(QStringLiteral("the request is longer than %1 bytes").arg(kLongestRequest));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refused(QStringLiteral("the request is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return refused(QStringLiteral("the request is not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // The version is optional; when given it must be a JSON number equal to kProtocolVersion, so 1
    // and 1.0 pass but "1" is refused.
    if (object.contains(QStringLiteral("version"))) {
        const QJsonValue version = object.value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() != kProtocolVersion)
            return refused(QStringLiteral("this window speaks protocol version %1").arg(kProtocolVersion),
                           id);
    }
    const QJsonValue name = object.value(QStringLiteral("request"));
    if (!name.isString())
        return refused(QStringLiteral("the request has no \"request\" name"), id);
    const cli::RequestWord* shape = cli::findRequestWord(name.toString());
    // A request word that the window does not take is refused exactly as an unknown name is.
    if (!shape || !shape->throughWindow)
        return refused(QStringLiteral("unknown request \"%1\"").arg(name.toString()), id);
    const QStringList arguments = cli::socketArguments(*shape);
    const QStringList options = cli::socketOptions(*shape);

    // Any field outside request, version, id and the word's socket arguments and options is
    // refused, so a misspelt field is never silently ignored.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        if (key != QLatin1String("request") && key != QLatin1String("version") &&
            key != QLatin1String("id") && !arguments.contains(key) && !options.contains(key))
            return refused(QStringLiteral("%1 takes no field \"%2\"").arg(QLatin1String(shape->name), key),
                           id);
    }
    QStringList words{QLatin1String(shape->name)};
    for (const QString& option : options) {
        const QJsonValue value = object.value(option);
        // An absent, null or false option adds no word; true adds a bare --option.
        if (value.isUndefined() || value.isNull() || value == QJsonValue(false))
            continue;
        if (value.isBool()) {
            words << QStringLiteral("--") + option;
            continue;
        }
        // A flag option given anything other than a bool is refused here rather than turned into a
        // word.
        if (cli::findRequestOption(option)->kind == cli::WordKind::Flag)
            return refused(QStringLiteral("\"%1\" must be true or false").arg(option), id);
        const std::optional<QString> text = word(value);
        if (!text)
            return refused(QStringLiteral("\"%1\" must be a whole number or a string").arg(option), id);
        // For example an option o with value 50 adds the two words --o and 50.
        words << QStringLiteral("--") + option << *text;
    }
    // Every argument comes after "--", so none is ever taken for an option.
    words << QStringLiteral("--");
    // Every socket argument is required, in the order socketArguments gives; a null value is not
    // undefined, so it reaches word() and is refused there.
    for (const QString& argument : arguments) {
        const QJsonValue value = object.value(argument);
        if (value.isUndefined())
            return refused(QStringLiteral("%1 needs \"%2\"").arg(QLatin1String(shape->name), argument), id);
        const std::optional<QString> text = word(value);
        if (!text)
            return refused(QStringLiteral("\"%1\" must be a whole number or a string").arg(argument), id);
        words << *text;
    }
    // The rebuilt words go through the same parser as vorix-run's own command line, so values are
    // checked alike and its error is returned as the refusal.
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(words);
    if (!parsed.commandLine)
        return refused(parsed.error, id);
    // The window does not share the script's working folder: a file is named in full.
    if (const cli::RequestArgument* file = cli::fileArgument(*shape)) {
        // The file's value is taken after parsing, as the parsed command line holds it.
        const QString path = file->value(*parsed.commandLine).toString();
        if (!QDir::isAbsolutePath(path))
            return refused(QStringLiteral("\"%1\" must be an absolute path, not \"%2\"")
                               .arg(QLatin1String(file->field), path),
                           id);
    }
    ScriptRequest request;
    request.line = parsed.commandLine;
    request.id = id;
    return request;
}

QByteArray requestLine(const cli::CommandLine& line)
{
    const cli::RequestWord& word = cli::requestWord(line.command);
    // Every request line names the protocol version and the subcommand's word.
    QJsonObject object{{QStringLiteral("version"), kProtocolVersion},
                       {QStringLiteral("request"), QLatin1String(word.name)}};
    // Fields are added only for words the window takes; any other yields a line with just version
    // and request.
    if (word.throughWindow) {
        for (const cli::RequestArgument& argument : word.arguments) {
            QJsonValue value = argument.value(line);
            // The window does not share this program's working folder.
            if (&argument == cli::fileArgument(word))
                value = QFileInfo(value.toString()).absoluteFilePath();
            object[QLatin1String(argument.field)] = value;
        }
        for (const QString& name : cli::socketOptions(word)) {
            const QJsonValue value = cli::findRequestOption(name)->value(line);
            // Options the command line leaves undefined are omitted, so the window parses them as
            // absent.
            if (!value.isUndefined())
                object[name] = value;
        }
    }
    return replyLine(object);
}

QByteArray replyLine(const QJsonObject& reply)
{
    // Compact JSON holds no raw newline, so the appended newline is the only line break and ends
    // the line.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).append('\n');
}

QJsonObject haltAnswerAfter(const QJsonObject& endedReply, const QJsonValue& haltId)
{
    QJsonObject fields;
    for (const char* axis : {"x", "y", "z"})
        if (endedReply.contains(QLatin1String(axis)))
            fields[QLatin1String(axis)] = endedReply.value(QLatin1String(axis));
    // Only all three axes count as known: a reply with x and y alone yields a failed halt answer
    // with the unknown-position error.
    const bool known = fields.size() == 3;
    QJsonObject answer = cli::endObject(
        cli::Subcommand::Halt, fields, known ? cli::kExitOk : cli::kExitFailure,
        known ? QString() : QStringLiteral("the position where the stage stopped is not known"));
    // The halt's id is echoed only when the halt request had one.
    if (!haltId.isUndefined())
        answer[QStringLiteral("id")] = haltId;
    return answer;
}

QJsonObject refusal(const QString& error, int exit, const QJsonValue& id)
{
    // Refusals carry cli::kJsonVersion as their version, as vorix-run's JSON replies do.
    QJsonObject object{{QStringLiteral("version"), cli::kJsonVersion},
                       {QStringLiteral("error"), error},
                       {QStringLiteral("exit"), exit}};
    if (!id.isUndefined())
        object[QStringLiteral("id")] = id;
    return object;
}

}  // namespace vorix::script
