#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor {

// A file or configuration operation failed; what() is the text shown to the user,
// unchanged. What the failure means is the type's (ConfigError for the configuration
// start), never the text's.
class FileError : public std::runtime_error {
public:
    explicit FileError(std::string_view text)
        : std::runtime_error(std::string(text))
    {
    }
};

// A save's failure: its text (cantSave), and where known a second line that says why.
inline FileError SaveError(std::string_view cantSave, std::string_view reason = {})
{
    std::string text(cantSave);
    if (!reason.empty())
        text.append("\n").append(reason);
    return FileError(text);
}

namespace files {

inline constexpr std::string_view kCantReadConfig = "Can't read config file.";
inline constexpr std::string_view kIncompatibleConfig = "Incompatible config file.";
inline constexpr std::string_view kFirstStart = "Select MIDI IN and MIDI OUT device, please.";
inline constexpr std::string_view kInputUndefined = "MIDI IN device is undefined.";
inline constexpr std::string_view kOutputUndefined = "MIDI OUT device is undefined.";
inline constexpr std::string_view kInputAndOutputUndefined = "MIDI IN and OUT device is undefined.";
inline constexpr std::string_view kCantWriteConfig = "Can't write config file.";

inline constexpr std::string_view kCantOpenInstrument = "Can't open instrument file.";
inline constexpr std::string_view kBadInstrumentVersion = "Bad version of instrument file.";
inline constexpr std::string_view kCantSaveInstrument = "Can't save instrument file.";

inline constexpr std::string_view kCantOpenKeyboard = "Can't open keyboard file.";
inline constexpr std::string_view kBadKeyboardVersion = "Bad version of keyboard file.";
inline constexpr std::string_view kCantSaveKeyboard = "Can't save keyboard file.";

inline constexpr std::string_view kCantOpenAllInOne = "Can't open all in one state file.";
inline constexpr std::string_view kBadAllInOneVersion = "Bad version of 'all in one' file.";
inline constexpr std::string_view kCantSaveAllInOne = "Can't save all in one state file.";

inline constexpr std::string_view kCantOpenSetList = "Can't open set list file.";
inline constexpr std::string_view kBadSetListVersion = "Bad version of set list file.";
inline constexpr std::string_view kSetListTooManyEntries
    = "Set list file has too many entries (at most 1000).";
inline constexpr std::string_view kSetListTooLong = "Set list file is too long.";
inline constexpr std::string_view kSetListLineTooLong
    = "Set list file has a line longer than 4096 characters.";
inline constexpr std::string_view kCantSaveSetList = "Can't save set list file.";
inline constexpr std::string_view kSetListNamesItself = "The set list names itself as an entry.";

// Second lines of a save's error, where the program can tell why the file was not written.
inline constexpr std::string_view kFileWriteProtected = "The file is write-protected.";
inline constexpr std::string_view kFolderWriteProtected
    = "Its folder is write-protected: a save writes the new contents to a new file in that folder first.";
inline constexpr std::string_view kNameTooLong
    = "Its name is too long to be kept (more than 255 bytes) and could name another file: choose it again "
      "with SaveAs.";

inline constexpr std::string_view kNotARegularFile = "Can't open all in one state file (not a regular file).";

} // namespace files

} // namespace velkor
