#pragma once

#include <string>
#include <string_view>

namespace velkor {

// The options the program answers before it opens a window (and so without a display):
// --help or -h, --version. Any other argument that starts with '-' is an unknown option;
// after "--" every argument is a file. Files are left to the command line.
enum class StartAction { Run, Help, Version, UnknownOption };

struct ProgramOptions {
    StartAction action = StartAction::Run;
    std::string unknown; // the first unknown option
};

ProgramOptions ReadProgramOptions(int argc, const char* const* argv);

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
