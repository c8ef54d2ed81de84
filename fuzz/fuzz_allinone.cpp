// Any input read as an all-in-one file: no crash, no sanitizer report, only the readers'
// own error texts, and a state that was read writes and reads back unchanged.
// The input comes through the bounded read of the file readers (BoundedInput.h); what was
// read is then played and drawn (PlayRecords.h).
#include "AllInOneFile.h"
#include "BoundedInput.h"
#include "FileError.h"
#include "FuzzCheck.h"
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
    MasterKeyboard read;
    try {
        ReadAllInOne(in, read);
    } catch (const FileError& e) {
        FUZZ_CHECK(!tooLarge || std::string(e.what()) == files::kBadAllInOneVersion);
        const std::string text = e.what();
        FUZZ_CHECK(text == files::kBadAllInOneVersion || text == files::kBadKeyboardVersion
            || text == files::kBadInstrumentVersion);
        return 0;
    }

    FUZZ_CHECK(!tooLarge); // an input above the bound has no header
    std::ostringstream out;
    WriteAllInOne(out, read);
    std::istringstream again(out.str());
    MasterKeyboard reread;
    ReadAllInOne(again, reread);
    FUZZ_CHECK(reread == read);
    PlayRecords(read);
    return 0;
}
