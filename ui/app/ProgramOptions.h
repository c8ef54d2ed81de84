#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The program's arguments. --help or -h and --version are answered before a window is
// opened (and so without a display); --new-instance starts another copy beside one that
// runs. Qt's own options (-style NAME, -platform NAME, -reverse, ...) are Qt's: skipped here
// with their values, and taken out of argv by the QApplication. Any other argument that
// starts with '-' is an unknown option; after "--" every argument is a file. Every other
// argument is one file name, as given; an empty one names none.
enum class StartAction { Run, Help, Version, UnknownOption };

struct ProgramOptions {
    StartAction action = StartAction::Run;
    std::string unknown; // the first unknown option
    bool newInstance = false;
    bool platformGiven = false; // Qt's -platform NAME
    std::vector<std::string> files; // in order, each as given
};

// argv as main has it, the program path first.
ProgramOptions ReadProgramOptions(int argc, const char* const* argv);
// The arguments after the program path.
ProgramOptions ReadProgramOptions(const std::vector<std::string>& arguments);

// Whether Qt can find a display to open the window on: always on Windows and macOS;
// elsewhere when QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set or -platform is given.
// Without one Qt would abort the program.
bool DisplayAvailable(const ProgramOptions& options);
// What the program says on standard error before it ends with status 1 then.
inline constexpr const char* kNoDisplayText
    = "velkor: no display to open the window on: set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM "
      "(QT_QPA_PLATFORM=offscreen runs without one)\n";

// What --version prints: "velkor 1.23.02" and a line end.
std::string VersionText();

// What --help prints: the files the program opens, where its two settings files are, and
// the environment it reads. configFile and settingsFile are this user's paths.
std::string UsageText(std::string_view configFile, std::string_view settingsFile);

// Answers the options that need no window: the usage or the version on standard output
// (0), an unknown option with the usage on standard error (2). Nothing for Run.
// Uses Qt's path functions only, never a QGuiApplication.
int AnswerOption(const ProgramOptions& options, const char* argv0);

} // namespace velkor
