// Any input read as a keyboard block: no crash, no sanitizer report, only the reader's own
// error text, and what was read writes and reads back unchanged.
// The input comes through the bounded read of the file readers (BoundedInput.h); what was
// read is then played and drawn (PlayRecords.h).
#include "BoundedInput.h"
#include "FileError.h"
#include "FuzzCheck.h"
#include "KeyboardFile.h"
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
        ReadKeyboard(in, read);
    } catch (const FileError& e) {
        FUZZ_CHECK(!tooLarge || std::string(e.what()) == files::kBadKeyboardVersion);
        FUZZ_CHECK(std::string(e.what()) == files::kBadKeyboardVersion);
        FUZZ_CHECK(read == MasterKeyboard{});
        return 0;
    }

    FUZZ_CHECK(!tooLarge); // an input above the bound has no header
    std::ostringstream out;
    WriteKeyboard(out, read);
    std::istringstream again(out.str());
    MasterKeyboard reread;
    ReadKeyboard(again, reread);
    FUZZ_CHECK(reread == read);
    PlayRecords(read);
    return 0;
}
