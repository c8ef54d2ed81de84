#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velkor {

// Every file the program reads is far smaller than this (an all-in-one file is under 2 KB);
// a file above it is read as having no header, so a huge or endless file never holds up
// the start.
inline constexpr std::size_t kMaxFileBytes = std::size_t{ 1 } << 20;

// What reading a whole file gave.
enum class FileRead {
    Read, // bytes holds the whole file
    NotReadable, // no regular file there (missing, folder, FIFO, device, socket, bad link) or a read error
    TooLarge, // more than the bound; bytes is empty, so the readers find no header
};

struct FileContents {
    FileRead result = FileRead::NotReadable;
    std::string bytes;
};

// Reads a regular file whole, at most bound bytes of it. The file is opened without
// blocking (a FIFO is never waited on) and is checked to be a regular file after it is
// open, so nothing else can take its place in between. Symbolic links are followed.
FileContents ReadRegularFile(const std::filesystem::path& path, std::size_t bound = kMaxFileBytes);

// The first count bytes of a regular file (fewer when it is shorter), opened as
// ReadRegularFile opens it: never waiting on a FIFO, nothing else than a regular file read.
FileContents ReadFileStart(const std::filesystem::path& path, std::size_t count);

// The bounded read behind ReadRegularFile, from any source: readSome(buffer, size) fills
// up to size bytes and returns how many, 0 at the end, or a negative number on an error.
// Stops after bound + 1 bytes at most, so an endless source ends as TooLarge.
using ReadSome = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
FileContents ReadBounded(
    const ReadSome& readSome, std::size_t bound = kMaxFileBytes, std::size_t sizeHint = 0);

// What replacing a file gave.
enum class FileWrite {
    Written,
    NotRegularFile, // a folder, FIFO, device or socket there, directly or through a link, or a bad link
    WriteProtected, // the file is there and this user may not write it (mode, ACL, read-only attribute)
    FolderWriteProtected, // no new file can be made in its folder, which a safe save needs
    Failed, // any other step (a missing folder, a full disk, a failed rename)
};

// Replaces the file at path with bytes so that a failed save never destroys the file that
// was there: the bytes go to a new temporary file ".velkor-XXXXXX" in the same folder (a
// name short enough for any target name), which is flushed to the disk and then renamed
// over the old one. A symbolic link is followed and kept, so the file it points to is
// replaced. An existing file is replaced only when this user (the effective one) may write
// it, as an ordinary open for writing would require; its permissions (and, where the
// system allows, its owner and group) are kept. Temporary files of that pattern left in
// the folder by a save that was killed are removed. Anything but Written means that
// nothing was replaced and no temporary file is left.
FileWrite ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// The second line of a save's error for what ReplaceFileContents gave: why the file was not
// written, or nothing where the first line says it all.
std::string_view WhyNotWritten(FileWrite result) noexcept;

// ReplaceFileContents, when only success matters.
inline bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    return ReplaceFileContents(path, bytes) == FileWrite::Written;
}

// The prefix of the temporary files of a save; six letters or digits follow it.
inline constexpr std::string_view kTempFilePrefix = ".velkor-";

// The text of a path as kept in the records' file-name fields: UTF-8, cut to at most
// 255 bytes without splitting a character.
std::string PathText(const std::filesystem::path& path);

// The path named by a record's file-name text (UTF-8).
std::filesystem::path PathFromText(std::string_view text);

} // namespace velkor
