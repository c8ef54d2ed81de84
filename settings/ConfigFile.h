#pragma once

#include "FileError.h"
#include "MidiPort.h"
#include "Records.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The configuration file "velkor.ini": the header "VELKOR V1.23", the MIDI IN and MIDI OUT
// device names, then bankSelect, lastDigitOnly, programFromOne, localControl and
// allControllersThrough, one a line. Devices are stored by name and looked up again on every
// load, so a device is found even when the system numbers it differently; the indices are
// never stored.
//
// Why a configuration load did not go through. Each problem has one text, shown unchanged
// (ConfigError::what()); a first start is information, the others are errors. Each leaves
// the record as it says, so a caller that works on a copy can copy it back under the
// engine lock whether the call returned or threw:
enum class ConfigProblem {
    CantRead, // "Can't read config file.": the file was not opened, nothing changed
    Incompatible, // "Incompatible config file.": nothing changed
    // "Select MIDI IN and MIDI OUT device, please.": midiInName is "*FIRST_START*",
    // nothing else read, the selections unchanged
    FirstStart,
    // "MIDI IN device is undefined.", "MIDI OUT device is undefined.", "MIDI IN and OUT
    // device is undefined.": everything read, the unmatched side has index -1 and the name
    // "*UNDEFINED*", the matched side its index
    InputUndefined,
    OutputUndefined,
    InputAndOutputUndefined,
};

// The text shown for problem.
std::string_view ConfigProblemText(ConfigProblem problem) noexcept;

// A configuration load's failure: the problem, with its text as what().
class ConfigError final : public FileError {
public:
    explicit ConfigError(ConfigProblem problem);
    // The problem of the devices the file names: the sides (one at least) that no device
    // matched.
    static ConfigError DevicesUndefined(bool input, bool output);

    ConfigProblem Problem() const noexcept { return problem_; }
    // Information for the user rather than an error: nothing is set up yet.
    bool IsInformation() const noexcept { return problem_ == ConfigProblem::FirstStart; }
    // The file was opened, so the record holds what it says and the caller clears its
    // "configuration changed" flag: anything but CantRead.
    bool FileOpened() const noexcept { return problem_ != ConfigProblem::CantRead; }
    bool InputUndefined() const noexcept;
    bool OutputUndefined() const noexcept;
    // The names the file gives the sides that no device matched ("" for a side that
    // matched or names no device), so that they can be waited for.
    const std::string& MissingInput() const noexcept { return missing_[0]; }
    const std::string& MissingOutput() const noexcept { return missing_[1]; }

private:
    friend void ReadConfig(std::istream& in, Config& config, const MidiService& midi);
    ConfigProblem problem_;
    std::string missing_[2];
};

// Reads the configuration and looks the two names up in midi: "Only PC keyboard" is always
// input selection 0; otherwise the first device, from index 0 up, whose name is exactly the
// stored one. "*UNDEFINED*" and an empty name match no device. Throws ConfigError.
void ReadConfig(std::istream& in, Config& config, const MidiService& midi);

// Writes the eight lines with CR LF line ends.
void WriteConfig(std::ostream& out, const Config& config);

// Throws ConfigError: CantRead (nothing changed) when the file cannot be opened or is no
// regular file, otherwise as ReadConfig.
void LoadConfig(const std::filesystem::path& path, Config& config, const MidiService& midi);

// Nothing at all at path, not even a link that leads nowhere: the program has never been set
// up for this user, and its start is a first start. A file that is there but cannot be read
// (or a folder that cannot be searched) is not.
bool ConfigFileMissing(const std::filesystem::path& path);

// Creates the file's folder when it is missing. Throws "Can't write config file." when the
// file cannot be written; the old file is then left as it was.
void SaveConfig(const std::filesystem::path& path, const Config& config);

// Where "velkor.ini" lives: beside the program when a velkor.ini is already there and the
// user can write the program's folder (a portable copy), otherwise in the user's
// configuration folder ($XDG_CONFIG_HOME or ~/.config on Linux, %APPDATA% on Windows,
// ~/Library/Preferences on macOS) under "velkor"; never made beside the program. Empty when
// there is no portable copy and no user folder is known: nothing is read or written then.
std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir);

// The same with the environment given, for tests: env(name) is the variable's value.
using EnvLookup = std::function<std::optional<std::filesystem::path>(const char* name)>;
std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir, const EnvLookup& env);

// The program's folder in the user's configuration folder ("velkor" in $XDG_CONFIG_HOME or
// ~/.config, %APPDATA%, ~/Library/Preferences), one per platform for both of the program's
// files: velkor.conf always, velkor.ini when it is not beside the program. Empty when no
// user folder is known.
std::filesystem::path UserSettingsFolder();
std::filesystem::path UserSettingsFolder(const EnvLookup& env);

inline constexpr std::string_view kConfigFileName = "velkor.ini";
inline constexpr std::string_view kSettingsFileName = "velkor.conf";
inline constexpr std::string_view kFirstStartMarker = "*FIRST_START*";

} // namespace velkor
