#include "ProgramOptions.h"

#include "DialogLayout.h"
#include "HelpText.h"

#include <ConfigFile.h>
#include <Utf8Path.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velkor {

namespace {

// Qt's own options, as QGuiApplication, QApplication and the platform plugins take them out
// of argv: with a value in the next argument (or after '='), or alone.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue{ "style", "stylesheet", "platform",
    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session", "display", "geometry", "name", "title", "visual", "qmljsdebugger" };
constexpr std::array<std::string_view, 6> kQtFlags{ "reverse", "widgetcount", "nograb", "dograb", "sync",
    "testability" };

bool Contains(const auto& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// How many arguments Qt's option at arguments[i] takes (1 or 2), or 0 when it is none of Qt's.
std::size_t QtOptionLength(const std::vector<std::string>& arguments, std::size_t i, bool& platform)
{
    std::string_view name = arguments[i];
    if (!name.starts_with('-') || name.size() < 2)
        return 0;
    name.remove_prefix(name.starts_with("--") ? 2 : 1); // Qt takes "--style" as "-style"
    const std::size_t equals = name.find('=');
    const std::string_view key = name.substr(0, equals);
    if (Contains(kQtOptionsWithValue, key)) {
        platform = platform || key == "platform";
        return equals != std::string_view::npos || i + 1 >= arguments.size() ? 1 : 2;
    }
    return equals == std::string_view::npos && Contains(kQtFlags, key) ? 1 : 0;
}

} // namespace

ProgramOptions ReadProgramOptions(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return ReadProgramOptions(arguments);
}

ProgramOptions ReadProgramOptions(const std::vector<std::string>& arguments)
{
    ProgramOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty())
            continue; // names no file: an unset variable in a script
        if (onlyFiles || argument.size() < 2 || argument.front() != '-') {
            options.files.push_back(argument); // "-" alone is a file name too
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument == "--help" || argument == "-h") {
            options.action = StartAction::Help;
            return options;
        } else if (argument == "--version") {
            options.action = StartAction::Version;
            return options;
        } else if (argument == "--new-instance") {
            options.newInstance = true;
        } else if (const std::size_t length = QtOptionLength(arguments, i, options.platformGiven)) {
            i += length - 1;
        } else if (options.unknown.empty()) {
            options.action = StartAction::UnknownOption;
            options.unknown = argument;
        }
    }
    return options;
}

bool DisplayAvailable(const ProgramOptions& options)
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)options;
    return true;
#else
    return options.platformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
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
    const std::filesystem::path config = ConfigFilePath(program.parent_path());
    const std::string configFile
        = config.empty() ? std::string("(no user folder known)") : Utf8FromPath(config);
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
