#include "ScriptRequest.h"

#include "request/ExitStatus.h"
#include "request/JsonReplies.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <cmath>

namespace vorix::script {

namespace {

using cli::Subcommand;

// The fields each request takes beside "request", "version" and "id", in the order their values
// are given to the command line; a field whose name begins with "--" is an option.
struct RequestShape {
    const char* name;
    Subcommand command;
    QStringList arguments;  // required, positional
    QStringList options;    // optional: a number or a string given as --NAME VALUE, a bool as --NAME
};

const QList<RequestShape>& shapes()
{
    static const QList<RequestShape> list = {
        {"position", Subcommand::Position, {}, {}},
        {"status", Subcommand::Status, {}, {}},
        {"halt", Subcommand::Halt, {}, {}},
        {"move", Subcommand::Move, {"x", "y", "z"}, {}},
        {"step", Subcommand::Step, {"axis", "delta"}, {}},
        {"goto", Subcommand::Goto, {"preset"}, {"route", "no-route"}},
        {"velocity", Subcommand::Velocity, {"velocity"}, {"high"}},
        {"run", Subcommand::Run, {"file"}, {"loop", "on-pause"}},
        {"execute", Subcommand::Execute, {"slot"}, {"relative"}},
        {"download", Subcommand::Download, {"slot", "file"}, {}},
        {"upload", Subcommand::Upload, {"slot", "file"}, {}},
    };
    return list;
}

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
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Beyond 2^53 a double no longer holds every whole number; the command line refuses such
    // targets anyway.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return QString::number(static_cast<qint64>(number));
}

}  // namespace

bool takenByWindow(Subcommand command)
{
    for (const RequestShape& shape : shapes())
        if (shape.command == command)
            return true;
    return false;
}

QStringList requestArguments(Subcommand command)
{
    for (const RequestShape& shape : shapes())
        if (shape.command == command)
            return shape.arguments;
    return {};
}

QStringList requestOptions(Subcommand command)
{
    for (const RequestShape& shape : shapes())
        if (shape.command == command)
            return shape.options;
    return {};
}

ScriptRequest readRequest(QByteArrayView text)
{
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
    if (object.contains(QStringLiteral("version"))) {
        const QJsonValue version = object.value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() != kProtocolVersion)
            return refused(QStringLiteral("this window speaks protocol version %1").arg(kProtocolVersion),
                           id);
    }
    const QJsonValue name = object.value(QStringLiteral("request"));
    if (!name.isString())
        return refused(QStringLiteral("the request has no \"request\" name"), id);
    const RequestShape* shape = nullptr;
    for (const RequestShape& candidate : shapes())
        if (name.toString() == QLatin1String(candidate.name))
            shape = &candidate;
    if (!shape)
        return refused(QStringLiteral("unknown request \"%1\"").arg(name.toString()), id);

    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        if (key != QLatin1String("request") && key != QLatin1String("version") &&
            key != QLatin1String("id") && !shape->arguments.contains(key) && !shape->options.contains(key))
            return refused(QStringLiteral("%1 takes no field \"%2\"").arg(QLatin1String(shape->name), key),
                           id);
    }
    QStringList words{QLatin1String(shape->name)};
    for (const QString& option : shape->options) {
        const QJsonValue value = object.value(option);
        if (value.isUndefined() || value.isNull() || value == QJsonValue(false))
            continue;
        if (value.isBool()) {
            words << QStringLiteral("--") + option;
            continue;
        }
        if (option == QLatin1String("high") || option == QLatin1String("relative") ||
            option == QLatin1String("route") || option == QLatin1String("no-route"))
            return refused(QStringLiteral("\"%1\" must be true or false").arg(option), id);
        const std::optional<QString> text = word(value);
        if (!text)
            return refused(QStringLiteral("\"%1\" must be a whole number or a string").arg(option), id);
        words << QStringLiteral("--") + option << *text;
    }
    // Every argument comes after "--", so none is ever taken for an option.
    words << QStringLiteral("--");
    for (const QString& argument : shape->arguments) {
        const QJsonValue value = object.value(argument);
        if (value.isUndefined())
            return refused(QStringLiteral("%1 needs \"%2\"").arg(QLatin1String(shape->name), argument), id);
        const std::optional<QString> text = word(value);
        if (!text)
            return refused(QStringLiteral("\"%1\" must be a whole number or a string").arg(argument), id);
        words << *text;
    }
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(words);
    if (!parsed.commandLine)
        return refused(parsed.error, id);
    // The window does not share the script's working folder: a file is named in full.
    const cli::Subcommand command = parsed.commandLine->command;
    if ((command == Subcommand::Run || command == Subcommand::Download || command == Subcommand::Upload) &&
        !QDir::isAbsolutePath(parsed.commandLine->file))
        return refused(
            QStringLiteral("\"file\" must be an absolute path, not \"%1\"").arg(parsed.commandLine->file),
            id);
    ScriptRequest request;
    request.line = parsed.commandLine;
    request.id = id;
    return request;
}

QByteArray requestLine(const cli::CommandLine& line)
{
    QJsonObject object{{QStringLiteral("version"), kProtocolVersion},
                       {QStringLiteral("request"), QLatin1String(cli::subcommandName(line.command))}};
    switch (line.command) {
        case Subcommand::Move:
            object[QStringLiteral("x")] = line.targetUm.X;
            object[QStringLiteral("y")] = line.targetUm.Y;
            object[QStringLiteral("z")] = line.targetUm.Z;
            break;
        case Subcommand::Step:
            object[QStringLiteral("axis")] = QLatin1String(cli::stepWayName(line.stepWay));
            object[QStringLiteral("delta")] = line.stepUm;
            break;
        case Subcommand::Goto:
            object[QStringLiteral("preset")] = QLatin1String(cli::kPresetNames[line.preset]);
            if (line.route == cli::RouteChoice::Route)
                object[QStringLiteral("route")] = true;
            else if (line.route == cli::RouteChoice::SingleMove)
                object[QStringLiteral("no-route")] = true;
            break;
        case Subcommand::Velocity:
            object[QStringLiteral("velocity")] = line.velocity;
            object[QStringLiteral("high")] = line.high;
            break;
        case Subcommand::Run:
            object[QStringLiteral("file")] = QFileInfo(line.file).absoluteFilePath();
            object[QStringLiteral("loop")] = line.loop;
            if (line.onPause != cli::OnPause::Ask)
                object[QStringLiteral("on-pause")] = line.onPause == cli::OnPause::Continue
                                                         ? QStringLiteral("continue")
                                                         : QStringLiteral("halt");
            break;
        case Subcommand::Download:
        case Subcommand::Upload:
            object[QStringLiteral("slot")] = line.slot;
            object[QStringLiteral("file")] = QFileInfo(line.file).absoluteFilePath();
            break;
        case Subcommand::Execute:
            object[QStringLiteral("slot")] = line.slot;
            object[QStringLiteral("relative")] = line.relative;
            break;
        default:
            break;
    }
    return replyLine(object);
}

QByteArray replyLine(const QJsonObject& reply)
{
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).append('\n');
}

QJsonObject haltAnswerAfter(const QJsonObject& endedReply, const QJsonValue& haltId)
{
    QJsonObject fields;
    for (const char* axis : {"x", "y", "z"})
        if (endedReply.contains(QLatin1String(axis)))
            fields[QLatin1String(axis)] = endedReply.value(QLatin1String(axis));
    const bool known = fields.size() == 3;
    QJsonObject answer = cli::endObject(
        cli::Subcommand::Halt, fields, known ? cli::kExitOk : cli::kExitFailure,
        known ? QString() : QStringLiteral("the position where the stage stopped is not known"));
    if (!haltId.isUndefined())
        answer[QStringLiteral("id")] = haltId;
    return answer;
}

QJsonObject refusal(const QString& error, int exit, const QJsonValue& id)
{
    QJsonObject object{{QStringLiteral("version"), cli::kJsonVersion},
                       {QStringLiteral("error"), error},
                       {QStringLiteral("exit"), exit}};
    if (!id.isUndefined())
        object[QStringLiteral("id")] = id;
    return object;
}

}  // namespace vorix::script
