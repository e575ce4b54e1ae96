// Command-list files as a stranger may hand them over: the line reader that runs them, the reading
// into a controller program's steps, and the capture window's load of them as items.
#include "FuzzCheck.h"
#include "ctrlprog/ProgramSteps.h"
#include "hostprog/HostCommandFile.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using vorix::HostLine;
using vorix::HostLineKind;
using vorix::ProgramStep;

constexpr uint16_t kStartWord = 1000;  // the stored velocity at low resolution

// The number a field holds by the C library's reading of decimal text, held at the 32-bit ends.
int32_t libraryReading(const QByteArray& field)
{
    const long long value = std::strtoll(field.constData(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Field n (1-based) of a line: what stands between its n-th comma and the next.
QByteArray fieldText(QByteArrayView line, int n)
{
    const QByteArrayList parts = line.toByteArray().split(',');
    return n < parts.size() ? parts[n] : QByteArray();
}

bool isMicrosteps(int32_t value)
{
    return value % vorix::kMicrostepsPerUm == 0 || value == INT32_MIN || value == INT32_MAX;
}

void requireClassified(QByteArrayView line)
{
    for (int n = 1; n <= 4; ++n)
        FUZZ_REQUIRE(vorix::hostLineField(line, n) == libraryReading(fieldText(line, n)));

    const HostLine classified = vorix::classifyHostLine(line);
    switch (classified.kind) {
        case HostLineKind::Move:
            FUZZ_REQUIRE(line.startsWith("Move") && classified.velocityWord == 0);
            FUZZ_REQUIRE(isMicrosteps(classified.microsteps.X) && isMicrosteps(classified.microsteps.Y) &&
                         isMicrosteps(classified.microsteps.Z));
            break;
        case HostLineKind::High:
            FUZZ_REQUIRE(line.startsWith("High") && classified.microsteps == vorix::StagePosition{});
            FUZZ_REQUIRE(static_cast<uint16_t>(classified.velocityWord - 0x8000) ==
                         static_cast<uint16_t>(vorix::hostLineField(line, 1)));
            break;
        case HostLineKind::Low:
            FUZZ_REQUIRE(line.startsWith("Low") && classified.microsteps == vorix::StagePosition{});
            FUZZ_REQUIRE(classified.velocityWord == static_cast<uint16_t>(vorix::hostLineField(line, 1)));
            break;
        case HostLineKind::Pause:
            FUZZ_REQUIRE(line.startsWith("Pause") && classified.microsteps == vorix::StagePosition{} &&
                         classified.velocityWord == 0);
            break;
        case HostLineKind::Other:
            FUZZ_REQUIRE(classified == HostLine{});
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The reader gives the file back line by line, whole: only the last line may lack its LF.
    vorix::HostCommandReader reader;
    reader.setText(text);
    FUZZ_REQUIRE(reader.isEmpty() == text.isEmpty());
    QByteArray rejoined;
    QByteArrayList lines;
    size_t stepLines = 0;
    while (!reader.atEnd()) {
        const QByteArray line = reader.nextLineText();
        FUZZ_REQUIRE(!line.isEmpty());
        const qsizetype lf = line.indexOf('\n');
        FUZZ_REQUIRE(lf == line.size() - 1 || (lf < 0 && reader.atEnd()));
        requireClassified(line);
        const HostLineKind kind = vorix::classifyHostLine(line).kind;
        stepLines += kind == HostLineKind::Move || kind == HostLineKind::Pause;
        rejoined += line;
        lines.append(line);
    }
    FUZZ_REQUIRE(rejoined == text);

    // Read into a program: one step for each Move and Pause line.
    reader.setText(text);
    std::vector<ProgramStep> steps;
    vorix::appendProgramSteps(reader, kStartWord, &steps);
    FUZZ_REQUIRE(steps.size() == stepLines);

    // Near the controller's limit of steps, a list that would pass it is refused whole. The distance
    // to the limit varies with the input, so each side of it is reached.
    static std::vector<ProgramStep> held;
    constexpr int64_t kLimit = vorix::kMaxProgramSteps;
    const int64_t room =
        std::max<int64_t>(0, static_cast<int64_t>(stepLines) + static_cast<int64_t>(size % 3) - 1);
    const auto before = static_cast<size_t>(kLimit - std::min(kLimit, room));
    held.resize(before, ProgramStep{kStartWord, 25, 50, 75});  // what it holds does not matter, only how much
    reader.setText(text);
    const vorix::StepFileRead within = vorix::appendProgramStepsWithinLimit(reader, kStartWord, &held);
    if (before + stepLines > static_cast<size_t>(vorix::kMaxProgramSteps)) {
        FUZZ_REQUIRE(within == vorix::StepFileRead::TooManySteps && held.size() == before);
    } else {
        FUZZ_REQUIRE(within == vorix::StepFileRead::Read && held.size() == before + stepLines);
        FUZZ_REQUIRE(
            std::equal(steps.begin(), steps.end(), held.begin() + static_cast<std::ptrdiff_t>(before)));
    }

    // The capture window's items: one per line; a file written by the program (every line ended by
    // CR LF) loads into items that save back as the same bytes.
    const QStringList items = vorix::hostLineTexts(text);
    FUZZ_REQUIRE(items.size() == lines.size());
    const bool writtenByProgram =
        std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.endsWith("\r\n"); });
    if (writtenByProgram) {
        QByteArray saved;
        for (const QString& item : items)
            saved += item.toLatin1() + "\r\n";
        FUZZ_REQUIRE(saved == text);
    }
    return 0;
}
