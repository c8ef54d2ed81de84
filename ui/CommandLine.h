#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The command line as one text, program path first, read the way the program has always
// read it: only the first 256 characters count; a space outside double quotes ends an
// argument, a double quote switches quoting on or off and is dropped, a tab is an ordinary
// character, and empty arguments are skipped.
class CommandLine {
public:
    static constexpr std::size_t kMaxLength = 256;
    static constexpr std::string_view kConfigFileName = "velkor.ini";

    enum class FileKind { Instrument, Keyboard, AllInOne, SetList, Ignored };

    explicit CommandLine(std::string_view text);

    // The text of a process's arguments, each one quoted when it holds a space or is empty.
    static std::string Join(const std::vector<std::string>& arguments);

    const std::vector<std::string>& Arguments() const noexcept { return arguments_; }
    // The program's directory (cut after its last '/' or '\') followed by "velkor.ini";
    // just "velkor.ini" when the program path has no directory. The program's own
    // configuration file may be elsewhere (ConfigFilePath): this is only its portable place.
    std::string ConfigPathBesideProgram() const;
    // The part of the program path up to its last '/' or '\' included; empty without one.
    std::string ProgramDirectory() const;
    // The file arguments after the program path, in order.
    std::vector<std::string> Files() const;

    // What a file argument names, by its last character: 'i' instrument, 'k' keyboard,
    // 'a' all-in-one state, 's' set list (case-sensitive); anything else is ignored.
    static FileKind KindOf(std::string_view argument) noexcept;

private:
    std::vector<std::string> arguments_;
};

} // namespace velkor
