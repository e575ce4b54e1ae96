// A line sent to the stage window's control socket by any program of the user: whatever its bytes,
// the reader either takes a request the window carries out, with values the command line accepts, or
// refuses it with exit status 2 and a reason; a request taken reads back the same from the line
// vorix-run would send for it, and every reply is one line.
#include "FuzzCheck.h"
#include "request/ExitStatus.h"
#include "script/ScriptRequest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const vorix::script::ScriptRequest request = vorix::script::readRequest(text);
    if (!request.line) {
        FUZZ_REQUIRE(request.exit == vorix::cli::kExitUsage);
        FUZZ_REQUIRE(!request.error.isEmpty());
        const QByteArray reply =
            vorix::script::replyLine(vorix::script::refusal(request.error, request.exit, request.id));
        FUZZ_REQUIRE(reply.endsWith('\n') && reply.count('\n') == 1);
        return 0;
    }
    const vorix::cli::CommandLine& line = *request.line;
    FUZZ_REQUIRE(vorix::script::takenByWindow(line.command));
    FUZZ_REQUIRE(!line.simulate && !line.json && line.device.isEmpty() && line.traceFile.isEmpty());
    const QByteArray again = vorix::script::requestLine(line);
    FUZZ_REQUIRE(again.endsWith('\n') && again.count('\n') == 1);
    const vorix::script::ScriptRequest reread = vorix::script::readRequest(QByteArrayView(again).chopped(1));
    FUZZ_REQUIRE(reread.line.has_value());
    const vorix::cli::CommandLine& back = *reread.line;
    FUZZ_REQUIRE(back.command == line.command && back.targetUm == line.targetUm &&
                 back.stepWay == line.stepWay && back.stepUm == line.stepUm && back.preset == line.preset &&
                 back.route == line.route && back.velocity == line.velocity && back.high == line.high);
    return 0;
}
