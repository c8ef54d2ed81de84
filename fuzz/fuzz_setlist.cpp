// Any input read as a set list: no crash, no sanitizer report, only the reader's own error
// texts, and what was read writes and reads back unchanged.
#include "FileError.h"
#include "FuzzCheck.h"
#include "SetListFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<SetListLine> read;
    try {
        read = ReadSetList(in);
    } catch (const FileError& e) {
        const std::string text = e.what();
        FUZZ_CHECK(text == files::kBadSetListVersion || text == files::kSetListTooManyEntries
            || text == files::kSetListTooLong || text == files::kSetListLineTooLong);
        return 0;
    }
    FUZZ_CHECK(read.size() <= kMaxSetListEntries);

    std::ostringstream out;
    WriteSetList(out, read);
    std::istringstream again(out.str());
    const std::vector<SetListLine> reread = ReadSetList(again);
    FUZZ_CHECK(reread == read);
    return 0;
}
