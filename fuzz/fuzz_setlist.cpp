// Any input read as a set list: no crash, no sanitizer report, only the reader's own error
// texts, and what was read writes and reads back unchanged.
// The input comes through the bounded read of the file readers (BoundedInput.h).
#include "BoundedInput.h"
#include "FileError.h"
#include "FuzzCheck.h"
#include "SetListFile.h"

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
    std::vector<SetListLine> read;
    try {
        read = ReadSetList(in);
    } catch (const FileError& e) {
        const std::string text = e.what();
        FUZZ_CHECK(!tooLarge || text == files::kBadSetListVersion);
        FUZZ_CHECK(text == files::kBadSetListVersion || text == files::kSetListTooManyEntries
            || text == files::kSetListTooLong || text == files::kSetListLineTooLong);
        return 0;
    }
    FUZZ_CHECK(!tooLarge); // an input above the bound has no header
    FUZZ_CHECK(read.size() <= kMaxSetListEntries);
    for (const SetListLine& line : read) {
        FUZZ_CHECK(line.file.size() <= kMaxSetListLine);
        FUZZ_CHECK(line.file.find_first_of("\t\n") == std::string::npos);
    }

    std::ostringstream out;
    WriteSetList(out, read);
    std::istringstream again(out.str());
    const std::vector<SetListLine> reread = ReadSetList(again);
    FUZZ_CHECK(reread == read);
    return 0;
}
