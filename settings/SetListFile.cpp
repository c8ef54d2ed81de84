/*
 * Reads and writes set lists, which name all-in-one files line by line, and loads the files they
 * name. LoadSetList parses the text with ReadSetList and makes the file names absolute;
 * SaveSetList does the reverse, shortening names inside the set list's folder before WriteSetList
 * writes them. LoadSetListEntries then loads the file of each line and keeps a FileError as text
 * in its entry, so one bad file does not stop the rest. It needs lines with absolute names,
 * because a relative one would be looked up from the current folder.
 */
#include "SetListFile.h"

#include "AllInOneFile.h"
#include "FileAccess.h"
#include "FileError.h"
#include "TextInput.h"
#include "Utf8Path.h"

#include <sstream>
#include <system_error>

namespace velkor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "VELKOR SETLIST V1.0";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Used by the reader to pass over a line and by the writer to spot a file name that would be
// passed over.
bool Skipped(std::string_view line) noexcept { return line.empty() || line.front() == '#'; }

// Only regular files are opened: opening a FIFO would wait for a writer.
bool RegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path Resolve(const fs::path& folder, std::string_view file)
{
    const fs::path named = PathFromText(file);
    // Works on the text of the path without looking at links: "../a.vka" in the folder "/sets"
    // becomes "/a.vka".
    return (named.is_absolute() ? named : folder / named).lexically_normal();
}

// With '/' between the parts on every system, so a set list moves between systems.
std::string GenericUtf8(const fs::path& path)
{
    const std::u8string u8 = path.generic_u8string();
    return { u8.begin(), u8.end() };
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    // Compares the files on disk, so two spellings of a path or a link to the file count as the
    // same. An error counts as different.
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

} // namespace

std::vector<SetListLine> ReadSetList(std::istream& in)
{
    std::string line;
    // One more than the limit tells a line that is too long from one that just fits.
    if (!text::ReadLine(in, line, kMaxSetListLine + 1))
        throw FileError(files::kBadSetListVersion);
    if (line.starts_with(kByteOrderMark))
        line.erase(0, kByteOrderMark.size());
    // The whole line must match, so any other version number is refused, older ones included.
    if (line != kHeader)
        throw FileError(files::kBadSetListVersion);

    std::vector<SetListLine> lines;
    // Starts at 1 for the header. Comments and empty lines count too, so this limit covers the
    // whole text, while entries have their own limit below.
    std::size_t count = 1;
    while (text::ReadLine(in, line, kMaxSetListLine + 1)) {
        if (line.size() > kMaxSetListLine)
            throw FileError(files::kSetListLineTooLong);
        if (++count > kMaxSetListLines)
            throw FileError(files::kSetListTooLong);
        if (Skipped(line))
            continue;
        // Tested only when another entry turns up, so a list with exactly the limit passes, even
        // with comments after its last entry.
        if (lines.size() == kMaxSetListEntries)
            throw FileError(files::kSetListTooManyEntries);
        // The first tab splits: "a.vka", a tab and "Intro" give file and name. Without a tab the
        // whole line is the file; a line that begins with one gives an entry with an empty file.
        const std::size_t tab = line.find('\t');
        SetListLine entry;
        entry.file = line.substr(0, tab);
        if (tab != std::string::npos)
            entry.name = line.substr(tab + 1);
        lines.push_back(std::move(entry));
    }
    return lines;
}

void WriteSetList(std::ostream& out, const std::vector<SetListLine>& lines)
{
    out << kHeader << text::kLineEnd;
    for (const SetListLine& line : lines) {
        // A name such as "#1.vka" would be read back as a comment. It is written as "./#1.vka",
        // and Resolve drops the "./" on loading.
        if (Skipped(line.file) && !line.file.empty())
            out << "./";
        out << line.file;
        // An entry with neither file nor name still takes its line (an empty one is skipped).
        if (!line.name.empty() || line.file.empty())
            out << '\t' << line.name;
        out << text::kLineEnd;
    }
}

std::vector<SetListLine> LoadSetList(const fs::path& path)
{
    // Bounded, and never waiting on a FIFO: a set list is read like every other file.
    FileContents contents = ReadRegularFile(path);
    if (contents.result == FileRead::NotReadable)
        throw FileError(files::kCantOpenSetList);
    if (contents.result == FileRead::TooLarge)
        throw FileError(files::kSetListTooLong);
    std::istringstream file(std::move(contents.bytes));
    std::vector<SetListLine> lines = ReadSetList(file);
    // A bare "live.vks" has an empty parent path, so the path is made absolute before its folder
    // is taken.
    const fs::path folder = fs::absolute(path).parent_path();
    for (SetListLine& line : lines) {
        // An empty name must stay empty: Resolve would turn it into the folder itself.
        if (!line.file.empty())
            line.file = Utf8FromPath(Resolve(folder, line.file));
    }
    return lines;
}

void SaveSetList(const fs::path& path, const std::vector<SetListLine>& lines)
{
    const fs::path folder = fs::absolute(path).parent_path().lexically_normal();
    // The names are shortened in a copy, so the caller's lines keep their absolute paths.
    std::vector<SetListLine> written = lines;
    for (SetListLine& line : written) {
        const fs::path file = PathFromText(line.file);
        if (!file.is_absolute())
            continue;
        const fs::path relative = file.lexically_normal().lexically_relative(folder);
        // From the folder "/sets", "/sets/b/c.vka" gives "b/c.vka" and is shortened;
        // "/other/c.vka" gives "../other/c.vka" and stays absolute. The result is empty when no
        // relative path exists, as between two drives.
        const bool inside = !relative.empty() && *relative.begin() != "..";
        if (inside)
            line.file = GenericUtf8(relative);
    }
    std::ostringstream out;
    WriteSetList(out, written);
    if (!WriteFileAtomically(path, out.view()))
        throw FileError(files::kCantSaveSetList);
}

SetListEntry LoadSetListEntry(const fs::path& setList, const SetListLine& line)
{
    SetListEntry entry;
    entry.file = line.file;
    entry.name = line.name;
    const fs::path path = PathFromText(line.file);
    std::error_code ec;
    // This test comes first because SameFile needs a file that exists. An error from exists also
    // ends here.
    if (line.file.empty() || !fs::exists(path, ec)) {
        entry.error = files::kCantOpenAllInOne;
    } else if (SameFile(path, setList)) {
        entry.error = files::kSetListNamesItself;
    } else if (!RegularFile(path)) {
        entry.error = files::kNotARegularFile;
    } else {
        try {
            LoadAllInOne(path, entry.state);
            entry.saved = entry.state;
        } catch (const FileError& e) {
            entry.error = e.what();
        }
    }
    // A load that threw may have left part of a file in state, so both copies go back to a default
    // keyboard.
    if (!entry.Loaded())
        entry.state = entry.saved = MasterKeyboard();
    return entry;
}

std::vector<SetListEntry> LoadSetListEntries(const fs::path& setList, const std::vector<SetListLine>& lines)
{
    std::vector<SetListEntry> entries;
    entries.reserve(lines.size());
    for (const SetListLine& line : lines)
        entries.push_back(LoadSetListEntry(setList, line));
    // Works on the list as a whole, so it runs once the last entry is in. Failed entries are in
    // the list too, which keeps entry i matched to line i.
    ShareStates(entries);
    return entries;
}

} // namespace velkor
