// The controller's replies as a faulty controller or a noisy line may deliver them: the position and
// status decoders, the upload record decoder, and an upload reply turned into a command-list file.
#include "FuzzCheck.h"
#include "ctrlprog/ProgramSteps.h"
#include "link/Protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

namespace protocol = vorix::protocol;
using protocol::ProgramStep;

constexpr uint16_t kStartWord = 1000;

// The status record: which of its 19 values are single bytes (the others are signed 16-bit).
constexpr bool kByteValue[19] = {true, true,  true,  true,  false, false, false, false, false, true,
                                 true, false, false, false, false, false, false, false, false};

void requireDecodedAlike(const QByteArray& bytes)
{
    // A position reply decodes into the values whose move command carries the same 12 bytes.
    const auto position = protocol::decodePosition(bytes);
    FUZZ_REQUIRE(position.has_value() == (bytes.size() >= 12));
    if (position)
        FUZZ_REQUIRE(protocol::move(*position).mid(1, 12) == bytes.first(12));

    const auto record = protocol::decodeUploadRecord(bytes);
    FUZZ_REQUIRE(record.has_value() == (bytes.size() >= protocol::kUploadRecordSize));
    if (record) {
        const auto writes = protocol::downloadStep(*record);
        FUZZ_REQUIRE(writes[0] == bytes.first(2));
        FUZZ_REQUIRE(writes[1] + writes[2] + writes[3] == bytes.mid(4, 12));
    }

    const std::array<int, 19> status = protocol::decodeStatusRecord(bytes);
    if (bytes.size() < protocol::kStatusRecordSize) {
        FUZZ_REQUIRE(std::all_of(status.begin(), status.end(), [](int value) { return value == 0; }));
        return;
    }
    QByteArray reencoded;
    for (int i = 0; i < 19; ++i) {
        const int value = status[static_cast<size_t>(i)];
        if (kByteValue[i]) {
            FUZZ_REQUIRE(value >= 0 && value <= 0xFF);
            reencoded.append(static_cast<char>(value));
        } else {
            FUZZ_REQUIRE(value >= INT16_MIN && value <= INT16_MAX);
            reencoded.append(protocol::velocity(static_cast<uint16_t>(value)).mid(1, 2));
        }
    }
    FUZZ_REQUIRE(reencoded == bytes.first(protocol::kStatusRecordSize));
}

// A velocity value as the controller sends it: its 16-bit word, sign-extended.
bool isSignExtendedWord(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

// The bytes as an upload reply: the step count, then as many whole records as there are. The file
// written from them holds only Move, speed and Pause lines, and reads back into the program the
// controller holds: a step per record, each at the velocity its record carried.
void requireUploadReadsBack(const QByteArray& reply)
{
    if (reply.size() < 2)
        return;
    const int announced = std::max<int>(0, protocol::decodeInt16(reply));
    std::vector<ProgramStep> records;
    for (qsizetype at = 2;
         static_cast<int>(records.size()) < announced && at + protocol::kUploadRecordSize <= reply.size();
         at += protocol::kUploadRecordSize)
        records.push_back(*protocol::decodeUploadRecord(reply.mid(at, protocol::kUploadRecordSize)));

    const QByteArray text = vorix::uploadedProgramText(records);
    vorix::HostCommandReader reader;
    reader.setText(text);
    while (!reader.atEnd()) {
        const QByteArray line = reader.nextLineText();
        FUZZ_REQUIRE(line.endsWith("\r\n") && line.count('\n') == 1);
        FUZZ_REQUIRE(vorix::classifyHostLine(line).kind != vorix::HostLineKind::Other);
    }

    reader.setText(text);
    std::vector<ProgramStep> steps;
    vorix::appendProgramSteps(reader, kStartWord, &steps);
    FUZZ_REQUIRE(steps.size() == records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const ProgramStep& record = records[i];
        const ProgramStep& step = steps[i];
        if (record.velocityWord == 0) {
            FUZZ_REQUIRE(step.isPause());
            continue;
        }
        constexpr int32_t k = vorix::kMicrostepsPerUm;
        FUZZ_REQUIRE(step.X == record.X / k * k && step.Y == record.Y / k * k && step.Z == record.Z / k * k);
        if (isSignExtendedWord(record.velocityWord))
            FUZZ_REQUIRE(step.velocityWord == static_cast<uint16_t>(record.velocityWord));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    requireDecodedAlike(bytes);
    requireUploadReadsBack(bytes);
    return 0;
}
