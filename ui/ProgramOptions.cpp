#include "ProgramOptions.h"

#include "DialogLayout.h"
#include "HelpText.h"

#include <ConfigFile.h>
#include <Utf8Path.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velkor {

ProgramOptions ReadProgramOptions(int argc, const char* const* argv)
{
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
            return { StartAction::Help, {} };
        if (argument == "--version")
            return { StartAction::Version, {} };
        // "-" alone is left to the file rules (it names no file kind and is ignored).
        if (argument.size() > 1 && argument.front() == '-' && options.unknown.empty())
            options = { StartAction::UnknownOption, std::string(argument) };
    }
    return options;
}

// The version has one form wherever it is shown: the window's title and About box, --version,
// the manual page and the package.
static_assert(std::string_view(VELKOR_VERSION) == kProgramVersion);
static_assert(std::string_view(kMainCaption).ends_with(kProgramVersion));

std::string VersionText() { return std::string("velkor ") + VELKOR_VERSION + "\n"; }

// The text is kept with the manual page's, which is written from it at build time.
std::string UsageText(std::string_view configFile, std::string_view settingsFile)
{
    return help::UsageText(configFile, settingsFile);
}

int AnswerOption(const ProgramOptions& options, const char* argv0)
{
    if (options.action == StartAction::Run)
        return 0;
    if (options.action == StartAction::Version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    // The program's own folder decides where velkor.ini is; argv[0] is the fallback where
    // the system cannot name the running program.
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty())
        program = std::filesystem::absolute(std::filesystem::path(argv0 != nullptr ? argv0 : ""), ec);
    const std::string configFile = Utf8FromPath(ConfigFilePath(program.parent_path()));
    const std::filesystem::path folder = UserSettingsFolder();
    const std::string settingsFile
        = folder.empty() ? std::string("(no user folder known)") : Utf8FromPath(folder / kSettingsFileName);
    const std::string usage = UsageText(configFile, settingsFile);
    if (options.action == StartAction::Help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "velkor: unknown option '%s'\n", options.unknown.c_str());
    std::fputs(usage.c_str(), stderr);
    return 2;
}

} // namespace velkor
