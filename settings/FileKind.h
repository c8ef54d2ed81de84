#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velkor {

// What a file named on the command line (or handed over by a second start) is. Its
// extension tells first, in any letter case: ".vki" an instrument, ".vkk" a keyboard, ".vka"
// an all-in-one state, ".vks" a set list; a file with another name is told by the start of
// its first line, the header each kind's writer puts there.
enum class FileKind {
    Instrument,
    Keyboard,
    AllInOne,
    SetList,
    Unknown, // a regular file whose name and first line tell no kind
    Missing, // nothing at the path (or a link that leads nowhere)
    NotReadable, // something there that is no regular file, or cannot be opened
};

// The start of each kind's header line: the kind is told by it, the version is left to the
// kind's reader, which names a version it cannot read.
inline constexpr std::string_view kInstrumentHeaderStart = "VELKOR INSTRUMENT V";
inline constexpr std::string_view kKeyboardHeaderStart = "VELKOR KEYBOARD V";
inline constexpr std::string_view kAllInOneHeaderStart = "VELKOR ALLINONE V";
inline constexpr std::string_view kSetListHeaderStart = "VELKOR SETLIST V";

// How much of a file is read to find its first line: more than any header start with a
// UTF-8 byte-order mark before it.
inline constexpr std::size_t kFirstLineBytes = 64;

std::optional<FileKind> FileKindByExtension(const std::filesystem::path& path);
// The kind whose header start the text begins with (a UTF-8 byte-order mark skipped).
std::optional<FileKind> FileKindByFirstLine(std::string_view start);

// The whole rule: by extension, else by the first kFirstLineBytes bytes of a regular file
// (never waiting on a FIFO or a device), else what stands in the way.
FileKind FileKindOf(const std::filesystem::path& path);

// The text shown for Unknown, Missing and NotReadable; empty for the four kinds, whose
// readers have their own texts.
std::string_view FileKindProblemText(FileKind kind) noexcept;

} // namespace velkor
