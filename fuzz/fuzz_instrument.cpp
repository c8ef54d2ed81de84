// Any input read as an instrument block: no crash, no sanitizer report, only the reader's
// own error text, and what was read writes and reads back unchanged.
// The input comes through the bounded read of the file readers (BoundedInput.h); what was
// read is then played and drawn (PlayRecords.h).
#include "BoundedInput.h"
#include "FileError.h"
#include "FuzzCheck.h"
#include "InstrumentFile.h"
#include "PlayRecords.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FileContents contents = ThroughBoundedRead(data, size);
    const bool tooLarge = contents.result == FileRead::TooLarge;
    std::istringstream in(std::move(contents.bytes));
    Instrument read;
    try {
        ReadInstrument(in, read);
    } catch (const FileError& e) {
        FUZZ_CHECK(!tooLarge || std::string(e.what()) == files::kBadInstrumentVersion);
        FUZZ_CHECK(std::string(e.what()) == files::kBadInstrumentVersion);
        FUZZ_CHECK(read == Instrument{});
        return 0;
    }

    FUZZ_CHECK(!tooLarge); // an input above the bound has no header
    std::ostringstream out;
    WriteInstrument(out, read);
    std::istringstream again(out.str());
    Instrument reread;
    ReadInstrument(again, reread);
    FUZZ_CHECK(reread == read);
    PlayInstrument(read);
    return 0;
}
