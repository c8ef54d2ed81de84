#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace velkor {

// Replaces the file at path with bytes so that a failed save never destroys the file that
// was there: the bytes go to a new temporary file in the same folder, which is flushed to
// the disk and then renamed over the old one. A symbolic link is followed, so the file it
// points to is replaced, and an existing file's permissions are kept. Returns false, with
// the temporary file removed and the old file untouched, when any step fails.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The text of a path as kept in the records' file-name fields: UTF-8, cut to at most
// 255 bytes without splitting a character.
std::string PathText(const std::filesystem::path& path);

// The path named by a record's file-name text (UTF-8).
std::filesystem::path PathFromText(std::string_view text);

// Opens an existing file for reading in binary mode (the readers handle CR LF themselves).
// False when it does not exist, is a folder or cannot be opened.
bool OpenForReading(std::ifstream& file, const std::filesystem::path& path);

} // namespace velkor
