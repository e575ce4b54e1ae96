// The book of positions' file "VorixPositions.json" and a CSV the user imports, as anyone may have
// written them: whatever their text, reading gives a book whose every name the book itself would take,
// and what the program would write from that book reads back as the same book.
#include "FuzzCheck.h"
#include "book/PositionBookFile.h"
#include "book/PositionCsv.h"

#include <cstddef>
#include <cstdint>

namespace {

using vorix::BookLoad;
using vorix::PositionBook;

void requireSound(const PositionBook& book)
{
    for (qsizetype i = 0; i < book.size(); ++i)
        FUZZ_REQUIRE(book.nameProblem(book.at(i).name, i).isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const vorix::BookLoadResult read = vorix::parsePositionBook(text);
    FUZZ_REQUIRE(read.status != BookLoad::Missing);
    FUZZ_REQUIRE((read.status == BookLoad::Damaged) == !read.problem.isEmpty());
    requireSound(read.book);
    if (read.status == BookLoad::Loaded) {
        const vorix::BookLoadResult again = vorix::parsePositionBook(vorix::formatPositionBook(read.book));
        FUZZ_REQUIRE(again.status == BookLoad::Loaded);
        FUZZ_REQUIRE(again.book == read.book);
    }

    // The same bytes as a CSV to import: all or nothing, and what is taken is a sound book.
    PositionBook imported;
    const vorix::BookAnswer answer = vorix::importPositionsCsv(imported, text);
    if (!answer.accepted())
        FUZZ_REQUIRE(imported.isEmpty());
    requireSound(imported);
    return 0;
}
