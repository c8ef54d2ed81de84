// Any input read as a keyboard block: no crash, no sanitizer report, only the reader's own
// error text, and what was read writes and reads back unchanged.
#include "FileError.h"
#include "FuzzCheck.h"
#include "KeyboardFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MasterKeyboard read;
    try {
        ReadKeyboard(in, read);
    } catch (const FileError& e) {
        FUZZ_CHECK(std::string(e.what()) == files::kBadKeyboardVersion);
        FUZZ_CHECK(read == MasterKeyboard{});
        return 0;
    }

    std::ostringstream out;
    WriteKeyboard(out, read);
    std::istringstream again(out.str());
    MasterKeyboard reread;
    ReadKeyboard(again, reread);
    FUZZ_CHECK(reread == read);
    return 0;
}
