/*
 * Tells what kind of file a path names, starting with the evidence that costs least. FileKindOf
 * returns on a known extension without touching the disk; otherwise it checks that something
 * exists, reads the first bytes and hands them to FileKindByFirstLine. Both lookups answer nothing
 * when no table entry matches, and only FileKindOf turns that into Missing, NotReadable or
 * Unknown.
 */
#include "FileKind.h"

#include "FileAccess.h"

#include <array>
#include <system_error>
#include <utility>

namespace velkor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Changes A to Z alone, whatever the locale, so the bytes of non-ASCII UTF-8 characters pass
// through as they are.
char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<FileKind> FileKindByExtension(const fs::path& path)
{
    static constexpr std::array<std::pair<std::string_view, FileKind>, 4> kExtensions{ {
        { ".vki", FileKind::Instrument },
        { ".vkk", FileKind::Keyboard },
        { ".vka", FileKind::AllInOne },
        { ".vks", FileKind::SetList },
    } };
    // Compared as the name's own bytes: the four extensions are ASCII.
    const std::u8string extension = path.extension().u8string();
    const std::string_view text(reinterpret_cast<const char*>(extension.data()), extension.size());
    for (const auto& [name, kind] : kExtensions)
        if (SameLetters(text, name))
            return kind;
    return std::nullopt;
}

std::optional<FileKind> FileKindByFirstLine(std::string_view start)
{
    static constexpr std::array<std::pair<std::string_view, FileKind>, 4> kHeaders{ {
        { kInstrumentHeaderStart, FileKind::Instrument },
        { kKeyboardHeaderStart, FileKind::Keyboard },
        { kAllInOneHeaderStart, FileKind::AllInOne },
        { kSetListHeaderStart, FileKind::SetList },
    } };
    if (start.starts_with(kByteOrderMark))
        start.remove_prefix(kByteOrderMark.size());
    // No header start is the beginning of another, so the order of the table does not matter.
    for (const auto& [header, kind] : kHeaders)
        if (start.starts_with(header))
            return kind;
    return std::nullopt;
}

FileKind FileKindOf(const fs::path& path)
{
    // A known extension wins even when nothing is at the path: a missing "lost.vki" gives
    // Instrument, not Missing.
    if (const std::optional<FileKind> kind = FileKindByExtension(path))
        return *kind;
    std::error_code ec;
    // With the error_code, status reports a failure instead of throwing. A failure other than "not
    // found" goes on to the read below, which then decides.
    if (path.empty() || fs::status(path, ec).type() == fs::file_type::not_found)
        return FileKind::Missing;
    const FileContents start = ReadFileStart(path, kFirstLineBytes);
    if (start.result != FileRead::Read)
        return FileKind::NotReadable;
    return FileKindByFirstLine(start.bytes).value_or(FileKind::Unknown);
}

std::string_view FileKindProblemText(FileKind kind) noexcept
{
    switch (kind) {
    case FileKind::Unknown:
        return "Not an instrument, keyboard, all in one state or set list file.";
    case FileKind::Missing:
        return "File not found.";
    case FileKind::NotReadable:
        return "Can't read the file.";
    case FileKind::Instrument:
    case FileKind::Keyboard:
    case FileKind::AllInOne:
    case FileKind::SetList:
        break;
    }
    return {};
}

} // namespace velkor
