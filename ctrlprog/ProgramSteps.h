// Controller programs as files: a command list read into the steps a program slot stores, and the
// records of an uploaded program written back as command-list lines that read into the same steps.
#pragma once

#include "hostprog/HostCommandFile.h"
#include "link/Protocol.h"
#include "settings/SafeTravel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorix {

using protocol::ProgramStep;

// The download announces its step count as a signed 16-bit number.
constexpr int kMaxProgramSteps = 32767;

// Appends the steps of a command list: each Move line a step carrying the current velocity word, each
// Pause line a pause step (all zero). High and Low lines only change the current word, which starts
// as `startWord` (the stored velocity and resolution). Other lines are skipped.
void appendProgramSteps(HostCommandReader& reader, uint16_t startWord, std::vector<ProgramStep>* steps);

enum class StepFileRead { Read, CannotOpen, TooManySteps };

// Appends the steps of the reader's command list, unless the list would then hold more than
// kMaxProgramSteps: such a list is refused whole (TooManySteps) and `steps` is left as it was.
StepFileRead appendProgramStepsWithinLimit(HostCommandReader& reader, uint16_t startWord,
                                           std::vector<ProgramStep>* steps);

// Reads a command-list file and appends its steps within the limit above.
StepFileRead appendProgramStepsFromFile(const QString& path, uint16_t startWord,
                                        std::vector<ProgramStep>* steps);

// Writes uploaded records as command-list lines, each ended by CR LF: "Pause  " for a pause record;
// otherwise a speed line ("High,  V" for a negative velocity value, V being its low 15 bits, or
// "Low,  V") whenever the value differs from the last one written, then "Move, X, Y, Z" in
// micrometres (microsteps / 25, truncated toward zero).
class UploadLineWriter {
public:
    void add(const ProgramStep& record);
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
    // The last velocity value written; none at first, so the first step always gets its speed line,
    // also one at the word 0xFFFF, whose sign-extended value is -1.
    std::optional<int32_t> lastVelocity_;
};

QByteArray uploadedProgramText(const std::vector<ProgramStep>& records);

// A list to be downloaded whose Move lines leave the safe travel (run Absolute, they would move there)
// is refused whole: the sentence naming its first such line, or nothing when every line is inside (or
// the file cannot be read, which the step reading reports). The box is read again from its file first.
std::optional<QString> safeTravelRefusalOfList(const QString& path, SafeTravelGuard& safeTravel);

}  // namespace vorix
