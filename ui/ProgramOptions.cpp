#include "ProgramOptions.h"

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

std::string VersionText() { return std::string("velkor ") + VELKOR_VERSION + "\n"; }

std::string UsageText(std::string_view configFile, std::string_view settingsFile)
{
    std::string text = "Usage: velkor [OPTION] [FILE]...\n"
                       "A live-performance MIDI keyboard splitter: three key ranges, each playing an\n"
                       "instrument of up to four layers.\n"
                       "\n"
                       "Files are told apart by the last letter of their names:\n"
                       "  NAME.vki   an instrument; each one goes to the next section\n"
                       "  NAME.vkk   a master keyboard set-up\n"
                       "  NAME.vka   an 'all in one' state: the keyboard and its three instruments\n"
                       "  NAME.vks   a set list\n"
                       "Other arguments are ignored.\n"
                       "\n"
                       "Options:\n"
                       "  -h, --help     print this text and exit\n"
                       "      --version  print the version and exit\n"
                       "  --             the arguments after it are files\n"
                       "\n"
                       "Files the program keeps:\n"
                       "  velkor.ini   the MIDI devices and options; beside the program when its folder\n"
                       "               is writable, otherwise in $XDG_CONFIG_HOME/velkor/\n"
                       "               (~/.config/velkor/). Here: ";
    text += configFile;
    text += "\n"
            "  velkor.conf  optional settings: [synth] soundFont=, audioDriver= and the folders\n"
            "               last used by the file dialogs. Here: ";
    text += settingsFile;
    text += "\n"
            "\n"
            "Environment:\n"
            "  XDG_CONFIG_HOME  the user's configuration folder (default ~/.config)\n"
            "  HOME             the user's home folder\n"
            "  XDG_DATA_DIRS    where the dialog font (fonts-wine) and SoundFonts are looked for\n"
            "  QT_SCALE_FACTOR  the window's scale, as on a HiDPI desktop\n"
            "  QT_QPA_PLATFORM  the display system (xcb, wayland)\n"
            "  JACK_DEFAULT_SERVER  the JACK server to join; the program never starts one\n"
            "\n"
            "On a PipeWire desktop the JACK ports appear through pipewire-jack: pw-jack velkor\n";
    return text;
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
