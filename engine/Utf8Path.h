#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkor {

// Every path the program makes from text (records, the command line, settings, Qt's UTF-8)
// and every path it keeps or hands on as text goes through these two, so that a name means
// the same file on every system. A narrow std::string given to std::filesystem::path is read
// in the ANSI code page on Windows ("C:\Jürgen" would become "C:\JÃ¼rgen"), and
// path::string() throws there for characters outside that code page.

// The path named by UTF-8 text. On Windows, text that is not valid UTF-8 (a name written by
// an older program in a Western code page) is read byte for byte as Latin-1 instead of
// failing; elsewhere the bytes are the name as they are.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path's name as UTF-8 text.
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace velkor
