#pragma once

#include <string>
#include <vector>

namespace velkor {

// What the window starts with: where velkor.ini is, and the files named on the command line,
// each argument one file name as given (UTF-8; a relative name is the working folder's).
struct CommandLine {
    std::string configPath; // UTF-8; empty: there is no place for it
    std::vector<std::string> files;
};

// The process's arguments after the program path, once the QApplication has taken its own
// out of argv: the bytes as given on Unix; on Windows, where argv is in the ANSI code page,
// the command line as the system gave it, in UTF-8.
std::vector<std::string> ArgumentsAfterQt(int argc, const char* const* argv);

// A file name made absolute in the working folder (UTF-8), as it is handed to a copy of the
// program that runs elsewhere.
std::string AbsoluteFileName(const std::string& file);

} // namespace velkor
