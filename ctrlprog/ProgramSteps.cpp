/*
 * Converts between command-list files and controller program steps. Reading a list tracks the
 * current velocity word across lines and keeps the step limit all-or-nothing. Writing an upload
 * back emits a speed line only when the word changes. The safe-travel check walks the same lines
 * before a download.
 */
#include "ProgramSteps.h"

namespace vorix {

void appendProgramSteps(HostCommandReader& reader, uint16_t startWord, std::vector<ProgramStep>* steps)
{
    // The word carries from line to line. A High or Low line changes it for every later Move until
    // the next such line.
    uint16_t word = startWord;
    while (!reader.atEnd()) {
        const HostLine line = reader.next();
        switch (line.kind) {
            case HostLineKind::Move:
                steps->push_back({word, line.microsteps.X, line.microsteps.Y, line.microsteps.Z});
                break;
            case HostLineKind::Pause:
                // A pause is an all-zero step, and a velocity word of 0 is what
                // UploadLineWriter::add reads back as a pause.
                steps->push_back({});
                break;
            case HostLineKind::High:
            case HostLineKind::Low:
                word = line.velocityWord;
                break;
            case HostLineKind::Other:
                break;
        }
    }
}

StepFileRead appendProgramStepsFromFile(const QString& path, uint16_t startWord,
                                        std::vector<ProgramStep>* steps)
{
    HostCommandReader reader;
    if (!reader.open(path))
        return StepFileRead::CannotOpen;
    return appendProgramStepsWithinLimit(reader, startWord, steps);
}

StepFileRead appendProgramStepsWithinLimit(HostCommandReader& reader, uint16_t startWord,
                                           std::vector<ProgramStep>* steps)
{
    // The steps are read into a separate vector first, so a refused list leaves the caller's
    // vector unchanged. For example, 32000 held plus 800 read gives 32800, which is over 32767, so
    // the result is TooManySteps.
    std::vector<ProgramStep> read;
    appendProgramSteps(reader, startWord, &read);
    if (steps->size() + read.size() > static_cast<size_t>(kMaxProgramSteps))
        return StepFileRead::TooManySteps;
    steps->insert(steps->end(), read.begin(), read.end());
    return StepFileRead::Read;
}

void UploadLineWriter::add(const ProgramStep& record)
{
    // Any record whose word is 0 is written as Pause, even if its X, Y and Z are not zero.
    if (record.velocityWord == 0) {
        text_ += "Pause  \r\n";
        return;
    }
    if (record.velocityWord != lastVelocity_) {
        lastVelocity_ = record.velocityWord;
        // For example, the word 0x8005 is negative as a signed value, and its low 15 bits give
        // "High,  5".
        if (record.velocityWord < 0)
            text_ += "High,  " + QByteArray::number(record.velocityWord & 0x7FFF) + "\r\n";
        else
            text_ += "Low,  " + QByteArray::number(record.velocityWord) + "\r\n";
    }
    // Integer division truncates toward zero: -37 microsteps are written as -1 um, 24 as 0.
    text_ += "Move, " + QByteArray::number(record.X / kMicrostepsPerUm) + ", " +
             QByteArray::number(record.Y / kMicrostepsPerUm) + ", " +
             QByteArray::number(record.Z / kMicrostepsPerUm) + "\r\n";
}

QByteArray uploadedProgramText(const std::vector<ProgramStep>& records)
{
    UploadLineWriter writer;
    for (const ProgramStep& record : records)
        writer.add(record);
    return writer.text();
}

std::optional<QString> safeTravelRefusalOfList(const QString& path, SafeTravelGuard& safeTravel)
{
    safeTravel.refresh();
    if (!safeTravel.active())
        return std::nullopt;
    HostCommandReader reader;
    if (!reader.open(path))
        return std::nullopt;
    // number counts every line the reader yields, moves or not, and starts at 1.
    for (int number = 1; !reader.atEnd(); ++number) {
        const HostLine line = reader.next();
        if (line.kind != HostLineKind::Move)
            continue;
        if (const std::optional<QString> where = safeTravel.outside(line.microsteps))
            return QStringLiteral("Line %1: %2, so the list is not downloaded.").arg(number).arg(*where);
    }
    return std::nullopt;
}

}  // namespace vorix
