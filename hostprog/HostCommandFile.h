// Command-list files: plain text, one stage command per line ("Move, X, Y, Z" in micrometres,
// "High, V", "Low, V", "Pause ", "Status, ..."), every line written with CR LF and read up to LF.
// One line reader serves every part of the program that runs or converts such a file.
#pragma once

#include "geometry/Units.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace vorix {

// The filter of every command-list file prompt.
inline const char* const kCommandListFilter = "Vorix Files (*.dat);;All Files (*)";
// Shown when a command-list file cannot be opened for reading.
inline const char* const kCannotLoadFile = "Can not load file, please check what is wrong!";
// Shown by the host executor and by the stored-program run when asked to run with nothing chosen.
inline const char* const kNoProgramSelected = "No program has been selected, please select one first!";

enum class HostLineKind { Move, High, Low, Pause, Other };

struct HostLine {
    HostLineKind kind = HostLineKind::Other;
    StagePosition microsteps;   // Move: the target, micrometres x 25
    uint16_t velocityWord = 0;  // High, Low: the word of the velocity command
    friend bool operator==(const HostLine&, const HostLine&) = default;
};

// Classifies one line (with or without its CR LF). The keyword is the text before the first comma,
// compared case-sensitively by its start: "Move", "High", "Low", "Pause"; anything else is Other.
HostLine classifyHostLine(QByteArrayView line);

// Field n (1-based) of a line: the text after the n-th comma up to the next one, read as a decimal
// integer (leading blanks, a sign, digits up to the first other character; 0 when there are none).
// Values beyond the 32-bit range stop at its ends.
int32_t hostLineField(QByteArrayView line, int n);

// Reads a command-list file line by line, straight from the file: a list of any size the disk holds
// is read with flat memory. A last line without LF is read as a line; nothing waits. A line longer
// than kMaxKeptLineBytes keeps its first kMaxKeptLineBytes bytes and its LF; the rest is skipped (no
// line the program writes comes near it, and every keyword and number of a line is near its start).
class HostCommandReader {
public:
    HostCommandReader();
    ~HostCommandReader();
    HostCommandReader(const HostCommandReader&) = delete;
    HostCommandReader& operator=(const HostCommandReader&) = delete;

    // False when the file cannot be opened.
    bool open(const QString& path);
    // Reads the given text as the file's contents, from its first line.
    void setText(QByteArray text);
    bool atEnd() const;
    // The file held no bytes when it was opened.
    bool isEmpty() const { return empty_; }
    // The next line's bytes, LF included when there is one.
    QByteArray nextLineText();
    HostLine next() { return classifyHostLine(nextLineText()); }

private:
    std::unique_ptr<QIODevice> device_;
    bool empty_ = true;
};

constexpr qsizetype kMaxKeptLineBytes = 64 * 1024;

// The number of LF bytes in a file: one step per line, whatever the line holds; -1 when the file
// cannot be opened.
qsizetype countHostLines(const QString& path);

// The file's lines as a list shows them: each line read up to its LF loses its last two bytes (its
// CR LF). A last line without LF is kept whole; a lone LF gives an empty item. Latin-1 text.
// False when the file cannot be opened.
bool loadHostLineTexts(const QString& path, QStringList* lines);
// The same items from the text of a file.
QStringList hostLineTexts(QByteArrayView text);

// Writes the items as lines, each followed by CR LF, replacing the file. False when the file could not
// be written whole.
bool saveHostLineTexts(const QString& path, const QStringList& lines);

}  // namespace vorix
