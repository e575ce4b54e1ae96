// The words of vorix-run's requests in one table: each subcommand with its arguments, its options and
// whether the window's control socket takes it, and the options with their values and help. The
// command line's parser and usage, the socket's reader and the request line vorix-run sends a window
// all read this table; the completion, the manual page and the Python module are checked against it.
#pragma once

#include "CommandLine.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace vorix::cli {

// What a word of a request stands for: how it is checked and how the completion offers it.
enum class WordKind {
    Flag,          // an option without a value
    ReadFile,      // a file read; "-" is standard input
    WrittenFile,   // a file written
    Slot,          // a program slot, 1 to 10
    Micrometres,   // a whole number of micrometres within the controller's counters
    StepWay,       // X, Y, Z, advance or withdraw
    Preset,        // a stored position (home, 1, 2, 3 or previous) or a position of the book by its name
    PositionName,  // a name for a position of the book: any text that is not blank
    Text,          // any text
    Velocity,      // um/s within the range of the resolution (--high)
    Passes,        // a whole number of passes, 0 for until halted
    OnPause,       // continue or halt
    Seconds,       // a number of seconds above 0
    Factor,        // a number above 0
    Device,        // a device path
    PortMapping,   // COMn=DEVICE
    BaudRate,      // one of kBaudRates
};

// The words a kind takes, for the kinds that take a fixed few ("home", "1"...); empty for the others.
QStringList kindChoices(WordKind kind);

struct RequestArgument {
    const char* field;  // its field in a socket request ("x", "slot")
    const char* shown;  // as the usage shows it ("X", "SLOT", "home|1|2|3|previous")
    WordKind kind;
    // Puts the checked word (and the number it stands for, 0 for a file) into the command line.
    void (*store)(CommandLine& line, const QString& text, int64_t number);
    // Its value in a socket request, read back from the command line (a file as given).
    QJsonValue (*value)(const CommandLine& line);
};

// One line (or several) of the usage: what is typed, and what it does, its lines broken by '\n'.
struct UsageEntry {
    const char* synopsis;
    const char* description;
};

struct RequestWord {
    const char* name;
    Subcommand command;
    QList<RequestArgument> arguments = {};  // all required, in order
    QStringList ownOptions = {};            // the options only some words take, by name
    bool throughWindow = false;             // whether a window holding the port takes it through its socket
    QList<UsageEntry> usage = {};           // its lines under "Subcommands:"
};

struct RequestOption {
    const char* name;  // without "--"
    WordKind kind;
    const char* valueName = "";  // as the usage shows the value ("SECONDS"); empty for a flag
    char shortName = 0;          // 'h' for -h
    // Its lines under "Options:"; null for an option its word's own lines tell of.
    const char* help = nullptr;
    bool common = false;             // taken with every word, rather than with those that name it
    bool socketField = false;        // a field of the socket's requests for the words that name it
    const char* needs = nullptr;     // an option it works only with
    const char* excludes = nullptr;  // an option it cannot go with
    // Puts the value into the command line; the one-line error when it is refused. Null for --help
    // and --version.
    QString (*apply)(CommandLine& line, const QString& value) = nullptr;
    // Its field in a socket request, from the command line; undefined when the request leaves it out.
    QJsonValue (*value)(const CommandLine& line) = nullptr;
    // --help and --version: the word they ask for, whatever else is given.
    bool asksForHelp = false;
    bool asksForVersion = false;
};

// Every word, in the order the usage lists them.
const QList<RequestWord>& requestWords();
// Every option, common ones in the order the usage lists them.
const QList<RequestOption>& requestOptions();

const RequestWord& requestWord(Subcommand command);
const RequestWord* findRequestWord(const QString& name);
const RequestOption* findRequestOption(const QString& name);
const RequestOption* findShortOption(QChar shortName);

// Whether `word` takes `option`: a common option, or one of its own.
bool takesOption(const RequestWord& word, const RequestOption& option);
// The names of the words that take an option of their own, in the usage's order.
QStringList wordsTaking(const RequestOption& option);
// The fields a socket request for `word` names beside "request", "version" and "id": its arguments,
// then its options.
QStringList socketArguments(const RequestWord& word);
QStringList socketOptions(const RequestWord& word);
// Its argument that names a file, if any.
const RequestArgument* fileArgument(const RequestWord& word);

// Checks one argument's word and puts it into the line; the one-line error when it is refused.
// Arguments are checked after the options, which some depend on (velocity on --high).
QString readArgument(const RequestWord& word, const RequestArgument& argument, const QString& text,
                     CommandLine& line);

// "a, b or c".
QString wordList(QStringList words);

}  // namespace vorix::cli
