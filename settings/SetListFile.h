#pragma once

#include <SetListPlayer.h>

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace velkor {

// Set lists (".vks"): the line "VELKOR SETLIST V1.0", then one entry per line: the file
// name of an all-in-one state, relative to the set list's folder or absolute, optionally
// followed by a TAB and the name to show (the rest of the line, TABs included). Empty lines
// and lines that start with '#' are skipped. UTF-8, written with CR LF, read with either.
struct SetListLine {
    std::string file;
    std::string name; // empty: the file's base name is shown
    bool operator==(const SetListLine&) const = default;
};

inline constexpr std::size_t kMaxSetListEntries = 1000;
inline constexpr std::size_t kMaxSetListLine = 4096; // bytes, line end excluded
inline constexpr std::size_t kMaxSetListLines = 5000; // comments and empty lines included

// Reads the lines as written (file names not resolved). Throws FileError: a wrong first
// line, more than kMaxSetListEntries entries or kMaxSetListLines lines, a longer line.
std::vector<SetListLine> ReadSetList(std::istream& in);

// The header and one line per entry, CR LF each. A file name that would read back as a
// comment is written as "./#...".
void WriteSetList(std::ostream& out, const std::vector<SetListLine>& lines);

// Opens a set list and resolves every file name to an absolute one. Throws "Can't open set
// list file." (also for anything that is not a regular file) or one of ReadSetList's.
std::vector<SetListLine> LoadSetList(const std::filesystem::path& path);

// Writes lines (absolute file names) with the names of files inside the set list's folder
// made relative to it. Throws "Can't save set list file."; the old file is then untouched.
void SaveSetList(const std::filesystem::path& path, const std::vector<SetListLine>& lines);

// Reads and parses the all-in-one file of every line (each state starts from the defaults),
// so that switching touches no file. An entry that cannot be loaded keeps its error text;
// an entry naming the set list itself is not read. Entries of the same file share one
// state (ShareStates).
std::vector<SetListEntry> LoadSetListEntries(
    const std::filesystem::path& setList, const std::vector<SetListLine>& lines);
// One entry, as LoadSetListEntries reads it.
SetListEntry LoadSetListEntry(const std::filesystem::path& setList, const SetListLine& line);

} // namespace velkor
