/*
 * Loads and saves the program's settings as a text file and decides in which folder that file
 * lives. Reading goes line by line in the order WriteConfig writes, turning device names into the
 * indices the system gives them now. A device that is not found does not stop the reading: the
 * rest is taken over first and the problem is thrown at the end. LoadConfig therefore copies the
 * record back on failure too, and callers must treat it as changed unless the problem says
 * otherwise.
 */
#include "ConfigFile.h"

#include "FileAccess.h"
#include "FileError.h"
#include "TextInput.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velkor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "VELKOR V1.23";
constexpr std::size_t kHeaderChars = 511;
constexpr std::size_t kDeviceNameChars = 127;

bool Matches(std::string_view stored, const std::string& device)
{
    // An empty or undefined name is refused before the comparison, so it matches nothing even if a
    // device reports that very name.
    return !stored.empty() && stored != kUndefinedDevice && stored == device;
}

// Index of the first input (or output) whose name is name, or -1.
int FindDevice(std::string_view name, int count, const std::function<std::string(int)>& nameOf)
{
    // Names are asked for one at a time up to the first match, so of two devices with the same
    // name the lower index wins.
    for (int i = 0; i < count; ++i)
        if (Matches(name, nameOf(i)))
            return i;
    return -1;
}

// A name as the reader gets it back: one line, with no line feed in it.
std::string StoredName(std::string_view name)
{
    std::string text(name);
    // The file is read by line position: a line feed inside a name would push every later setting
    // down a line.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// A variable that is set but empty counts as not set, so no folder is built from an empty path.
std::optional<fs::path> SystemEnv(const char* name)
{
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    if (const wchar_t* value = _wgetenv(wide.c_str()); value != nullptr && *value != L'\0')
        return fs::path(value);
#else
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
        return fs::path(value);
#endif
    return std::nullopt;
}

bool IsWritableFolder(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
#ifdef _WIN32
    // Access rights on Windows are not told by the attributes: try to create a file.
    std::random_device random;
    const fs::path probe = folder / (".velkor-probe-" + std::to_string(random()));
    // The "x" mode makes the open fail when the name already exists, so the removal below can only
    // hit the file made here.
    std::FILE* f = _wfopen(probe.c_str(), L"wbx");
    if (f == nullptr)
        return false;
    std::fclose(f);
    fs::remove(probe, ec);
    return true;
#else
    // The effective user's rights, which are the ones a save has.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

fs::path UserConfigFolder(const EnvLookup& env)
{
#if defined(_WIN32)
    return env("APPDATA").value_or(fs::path());
#elif defined(__APPLE__)
    const std::optional<fs::path> home = env("HOME");
    return home ? *home / "Library" / "Preferences" : fs::path();
#else
    // A relative XDG_CONFIG_HOME is passed over, as it would depend on the working directory. With
    // "conf" there and HOME at /home/u the result is /home/u/.config.
    if (const std::optional<fs::path> xdg = env("XDG_CONFIG_HOME"); xdg && xdg->is_absolute())
        return *xdg;
    const std::optional<fs::path> home = env("HOME");
    return home ? *home / ".config" : fs::path();
#endif
}

} // namespace

std::string_view ConfigProblemText(ConfigProblem problem) noexcept
{
    switch (problem) {
    case ConfigProblem::CantRead:
        return files::kCantReadConfig;
    case ConfigProblem::Incompatible:
        return files::kIncompatibleConfig;
    case ConfigProblem::FirstStart:
        return files::kFirstStart;
    case ConfigProblem::InputUndefined:
        return files::kInputUndefined;
    case ConfigProblem::OutputUndefined:
        return files::kOutputUndefined;
    case ConfigProblem::InputAndOutputUndefined:
        return files::kInputAndOutputUndefined;
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new problem lacks its text.
    return files::kCantReadConfig;
}

ConfigError::ConfigError(ConfigProblem problem)
    : FileError(ConfigProblemText(problem))
    , problem_(problem)
{
}

ConfigError ConfigError::DevicesUndefined(bool input, bool output)
{
    if (input && output)
        return ConfigError(ConfigProblem::InputAndOutputUndefined);
    // Needs at least one side to be true: with both false it would name the output.
    return ConfigError(input ? ConfigProblem::InputUndefined : ConfigProblem::OutputUndefined);
}

bool ConfigError::InputUndefined() const noexcept
{
    return problem_ == ConfigProblem::InputUndefined || problem_ == ConfigProblem::InputAndOutputUndefined;
}

bool ConfigError::OutputUndefined() const noexcept
{
    return problem_ == ConfigProblem::OutputUndefined || problem_ == ConfigProblem::InputAndOutputUndefined;
}

void ReadConfig(std::istream& in, Config& config, const MidiService& midi)
{
    std::string line;
    text::ReadLine(in, line, kHeaderChars);
    // Thrown before config is touched, which is what lets Incompatible promise an unchanged
    // record.
    if (line != kHeader)
        throw ConfigError(ConfigProblem::Incompatible);

    std::string missingIn;
    std::string missingOut;
    text::ReadLine(in, line, kDeviceNameChars);
    // Stored ahead of the marker test, so that after a first start the record's name is the marker
    // itself.
    SetText(config.midiInName, line);
    if (line == kFirstStartMarker)
        throw ConfigError(ConfigProblem::FirstStart);
    if (line == kOnlyPcKeyboard) {
        config.midiInSelection = 0;
    } else {
        // InputCount runs as an argument, before FindDevice asks for a name, so the names belong
        // to a fresh listing.
        const int index = FindDevice(line, midi.InputCount(), [&](int i) { return midi.InputName(i); });
        // Selection 0 is the PC keyboard, so devices are shifted up by one: the device at index 2
        // becomes selection 3. The output below has no such entry and keeps the plain index.
        config.midiInSelection = index < 0 ? -1 : index + 1;
        if (index < 0) {
            SetText(config.midiInName, kUndefinedDevice);
            if (line != kUndefinedDevice)
                missingIn = line; // a device that is not there now
        }
    }

    text::ReadLine(in, line, kDeviceNameChars);
    SetText(config.midiOutName, line);
    config.midiOutDevice = FindDevice(line, midi.OutputCount(), [&](int i) { return midi.OutputName(i); });
    if (config.midiOutDevice < 0) {
        SetText(config.midiOutName, kUndefinedDevice);
        if (line != kUndefinedDevice)
            missingOut = line;
    }

    // Read before a missing device is reported, so an unplugged device does not cost the user the
    // other settings.
    text::ReadNumber(in, config.bankSelect);
    text::ReadNumber(in, config.lastDigitOnly);
    text::ReadNumber(in, config.programFromOne);
    text::ReadNumber(in, config.localControl);
    text::ReadNumber(in, config.allControllersThrough);

    const bool inUndefined = config.midiInSelection < 0;
    const bool outUndefined = config.midiOutDevice < 0;
    if (inUndefined || outUndefined) {
        // The names are added after construction, through ReadConfig's friendship; a side that was
        // found keeps an empty one.
        ConfigError error = ConfigError::DevicesUndefined(inUndefined, outUndefined);
        error.missing_[0] = std::move(missingIn);
        error.missing_[1] = std::move(missingOut);
        throw error;
    }
}

void WriteConfig(std::ostream& out, const Config& config)
{
    out << kHeader << text::kLineEnd << StoredName(GetText(config.midiInName)) << text::kLineEnd
        << StoredName(GetText(config.midiOutName)) << text::kLineEnd << config.bankSelect << text::kLineEnd
        << config.lastDigitOnly << text::kLineEnd << config.programFromOne << text::kLineEnd
        << config.localControl << text::kLineEnd << config.allControllersThrough << text::kLineEnd;
}

void LoadConfig(const fs::path& path, Config& config, const MidiService& midi)
{
    // A file above the bound reads as empty: it has no header.
    FileContents contents = ReadRegularFile(path);
    if (contents.result == FileRead::NotReadable)
        throw ConfigError(ConfigProblem::CantRead);
    std::istringstream file(std::move(contents.bytes));
    // Reading works on a copy that is handed back on success and on a FileError alike; any other
    // exception leaves config as it was. The bare throw passes on the same ConfigError with its
    // missing names.
    Config result = config;
    try {
        ReadConfig(file, result, midi);
    } catch (const FileError&) {
        config = result;
        throw;
    }
    config = result;
}

bool ConfigFileMissing(const fs::path& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present. A folder that
    // may not be searched gives the type none, not not_found.
    const fs::file_status status = fs::symlink_status(path, ec);
    return status.type() == fs::file_type::not_found;
}

void SaveConfig(const fs::path& path, const Config& config)
{
    std::ostringstream out;
    WriteConfig(out, config);
    std::error_code ec;
    // A failure to make the folder is not reported here: the write below then fails and gives the
    // reason.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    const FileWrite written = ReplaceFileContents(path, out.view());
    if (written != FileWrite::Written)
        throw SaveError(files::kCantWriteConfig, WhyNotWritten(written));
}

fs::path ConfigFilePath(const fs::path& programDir) { return ConfigFilePath(programDir, SystemEnv); }

fs::path ConfigFilePath(const fs::path& programDir, const EnvLookup& env)
{
    // Beside the program only as a portable copy: one the user put there, in a folder the
    // user may write. A velkor.ini left beside an installed program (by a run as root, say)
    // does not stand in for every user's own file, and none is ever made there: the
    // program's folder may be the system's, writable for root.
    std::error_code ec;
    fs::path beside = programDir / kConfigFileName;
    // An empty programDir is ruled out because beside would then be a bare file name, looked up in
    // the working directory.
    if (!programDir.empty() && fs::symlink_status(beside, ec).type() != fs::file_type::not_found
        && IsWritableFolder(programDir))
        return beside;
    const fs::path user = UserSettingsFolder(env);
    return user.empty() ? user : user / kConfigFileName;
}

fs::path UserSettingsFolder() { return UserSettingsFolder(SystemEnv); }

fs::path UserSettingsFolder(const EnvLookup& env)
{
    const fs::path user = UserConfigFolder(env);
    // Empty stays empty; appending to it would give a relative "velkor" folder wherever the
    // program was started.
    return user.empty() ? user : user / "velkor";
}

} // namespace velkor
