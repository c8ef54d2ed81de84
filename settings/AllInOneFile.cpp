/*
 * Reads and writes a whole keyboard state as one text stream: a header line, the keyboard block,
 * then one instrument block for each section. The blocks carry no index, so reader and writer must
 * go through them in the same order. Loading and saving by path hand these two functions to the
 * shared record file helpers.
 */
#include "AllInOneFile.h"

#include "FileAccess.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "RecordFile.h"
#include "RecordPath.h"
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
    SaveRecordFile(path, keyboard, files::kCantSaveAllInOne, WriteAllInOne);
}

} // namespace

void ReadAllInOne(std::istream& in, MasterKeyboard& keyboard)
{
    std::string line;
    bool found = false;
    // found is tested before the next read, so the stream stops right behind the header, where
    // ReadKeyboard has to begin.
    while (!found && text::ReadLine(in, line, kHeaderSearchChars))
        found = line == kHeader;
    if (!found)
        throw FileError(files::kBadAllInOneVersion);

    // Reset only once the header is found; a file without one leaves the record untouched.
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
    LoadRecordFile(path, keyboard, files::kCantOpenAllInOne, &MasterKeyboard::allInOneFileName, ReadAllInOne);
}

void SaveAllInOne(const std::filesystem::path& path, MasterKeyboard& keyboard)
{
    // The name is set before the write, so it stays at the new path even when the write throws.
    SetText(keyboard.allInOneFileName, RecordPathText(path));
    WriteTo(path, keyboard);
}

void SaveAllInOne(const MasterKeyboard& keyboard)
{
    SaveNamedRecordFile(keyboard, keyboard.allInOneFileName, files::kCantSaveAllInOne, WriteAllInOne);
}

} // namespace velkor
