#include "AllInOneFile.h"

#include "FileAccess.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "TextInput.h"

#include <sstream>
#include <string>
#include <utility>

namespace velkor {

namespace {

constexpr std::string_view kHeader = "VELKOR ALLINONE V1.0";
constexpr std::size_t kHeaderSearchChars = 511;

void WriteTo(const std::filesystem::path& path, const MasterKeyboard& keyboard)
{
    std::ostringstream out;
    WriteAllInOne(out, keyboard);
    if (!WriteFileAtomically(path, out.view()))
        throw FileError(files::kCantSaveAllInOne);
}

} // namespace

void ReadAllInOne(std::istream& in, MasterKeyboard& keyboard)
{
    std::string line;
    bool found = false;
    while (!found && text::ReadLine(in, line, kHeaderSearchChars))
        found = line == kHeader;
    if (!found)
        throw FileError(files::kBadAllInOneVersion);

    keyboard.SetDefaults();
    ReadKeyboard(in, keyboard);
    for (Section& s : keyboard.sections) {
        ClearInstrument(s.instrument);
        ReadInstrument(in, s.instrument);
    }
}

void WriteAllInOne(std::ostream& out, const MasterKeyboard& keyboard)
{
    out << kHeader << text::kLineEnd;
    WriteKeyboard(out, keyboard);
    for (const Section& s : keyboard.sections)
        WriteInstrument(out, s.instrument);
}

void LoadAllInOne(const std::filesystem::path& path, MasterKeyboard& keyboard)
{
    // A file above the bound reads as empty: it has no header.
    FileContents contents = ReadRegularFile(path);
    if (contents.result == FileRead::NotReadable)
        throw FileError(files::kCantOpenAllInOne);
    std::istringstream file(std::move(contents.bytes));
    MasterKeyboard result = keyboard;
    try {
        ReadAllInOne(file, result);
    } catch (const FileError&) {
        keyboard = result;
        throw;
    }
    SetText(result.allInOneFileName, PathText(path));
    keyboard = result;
}

void SaveAllInOne(const std::filesystem::path& path, MasterKeyboard& keyboard)
{
    SetText(keyboard.allInOneFileName, PathText(path));
    WriteTo(path, keyboard);
}

void SaveAllInOne(const MasterKeyboard& keyboard)
{
    WriteTo(PathFromText(GetText(keyboard.allInOneFileName)), keyboard);
}

} // namespace velkor
