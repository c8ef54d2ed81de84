// Any input read as an all-in-one file: no crash, no sanitizer report, only the readers'
// own error texts, and a state that was read writes and reads back unchanged.
#include "AllInOneFile.h"
#include "FileError.h"
#include "FuzzCheck.h"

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
        ReadAllInOne(in, read);
    } catch (const FileError& e) {
        const std::string text = e.what();
        FUZZ_CHECK(text == files::kBadAllInOneVersion || text == files::kBadKeyboardVersion
            || text == files::kBadInstrumentVersion);
        return 0;
    }

    std::ostringstream out;
    WriteAllInOne(out, read);
    std::istringstream again(out.str());
    MasterKeyboard reread;
    ReadAllInOne(again, reread);
    FUZZ_CHECK(reread == read);
    return 0;
}
