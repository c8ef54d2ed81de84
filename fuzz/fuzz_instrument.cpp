// Any input read as an instrument block: no crash, no sanitizer report, only the reader's
// own error text, and what was read writes and reads back unchanged.
#include "FileError.h"
#include "FuzzCheck.h"
#include "InstrumentFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Instrument read;
    try {
        ReadInstrument(in, read);
    } catch (const FileError& e) {
        FUZZ_CHECK(std::string(e.what()) == files::kBadInstrumentVersion);
        FUZZ_CHECK(read == Instrument{});
        return 0;
    }

    std::ostringstream out;
    WriteInstrument(out, read);
    std::istringstream again(out.str());
    Instrument reread;
    ReadInstrument(again, reread);
    FUZZ_CHECK(reread == read);
    return 0;
}
