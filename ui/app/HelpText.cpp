/*
 * Holds the program's help as constant tables and renders them in two forms: UsageText as plain
 * text in aligned columns, ManPage as roff. Both walk kSections, so an entry added to a table
 * appears in both. Wrap and AppendSection lay out the plain form; Roff escapes text for the manual
 * page, whose line breaks are left to the formatter. The user's own paths reach only the plain
 * form, and nothing is kept between calls.
 */
#include "HelpText.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velkor::help {
namespace {

constexpr std::string_view kName = "velkor";
constexpr std::string_view kSynopsis = "[OPTION] [FILE]...";
// Used for the NAME line of the manual page; --help opens with the first paragraph of kDescription
// instead.
constexpr std::string_view kSummary = "live-performance MIDI keyboard splitter";
// The first paragraph is the summary of --help too; the others are the manual page's.
constexpr std::array<std::string_view, 3> kDescription = {
    "A live-performance MIDI keyboard splitter: three key ranges, each playing an instrument of up "
    "to four layers.",
    "The program sits between a master keyboard on its MIDI IN device and a sound module on its MIDI OUT "
    "device. Every message played becomes the messages of three keyboard sections, each with its own "
    "key range, transposition, output channels and mix, and each playing an instrument of up to four "
    "layers with their own program, bank, velocity scale, transposition, delay and pitch-wheel role. "
    "The PC keyboard can stand in for the master keyboard, and a built-in General MIDI synthesizer "
    "plays when no sound module is attached.",
    "The MIDI devices are the ports of the ALSA sequencer and of a running JACK server; the program's "
    "own clients are named velkor. It never starts a JACK server of its own.",
};

constexpr Entry kArguments[] = {
    { "NAME.vki", "an instrument; each one goes to the next section" },
    { "NAME.vkk", "a master keyboard set-up" },
    { "NAME.vka", "an 'all in one' state: the keyboard and its three instruments" },
    { "NAME.vks", "a set list" },
};

constexpr Entry kOptions[] = {
    { "-h, --help", "print the usage and exit" },
    { "--version", "print the version and exit" },
    { "--new-instance", "start another copy beside the one that runs" },
    { "--", "the arguments after it are files" },
    { "-style NAME, -platform NAME, -reverse", "Qt's own options, passed to Qt" },
};

constexpr Entry kFiles[] = {
    { "velkor.ini",
        "the MIDI devices and options, in $XDG_CONFIG_HOME/velkor/ (~/.config/velkor/); beside the "
        "program instead when a velkor.ini stands there already (a portable copy).",
        Here::ConfigFile },
    { "velkor.conf",
        "optional settings, in $XDG_CONFIG_HOME/velkor/: the built-in synthesizer's [synth] soundFont= "
        "and audioDriver=, the set list's [setlist] nextController=, previousController= and "
        "selectChannel=, the keyboard controls bound to the window's [controls], the set list and the "
        "folders last used.",
        Here::SettingsFile },
};

constexpr Entry kEnvironment[] = {
    { "XDG_CONFIG_HOME", "the user's configuration folder (default ~/.config)" },
    { "HOME", "the user's home folder" },
    { "XDG_DATA_DIRS", "where the dialog font (fonts-wine) and SoundFonts are looked for" },
    { "XDG_RUNTIME_DIR", "where the copy that runs is found by the next start" },
    { "DISPLAY, WAYLAND_DISPLAY", "the display to open the window on" },
    { "QT_QPA_PLATFORM", "the display system (xcb, wayland, offscreen: none)" },
    { "QT_SCALE_FACTOR", "the window's scale, as on a HiDPI desktop" },
    { "JACK_DEFAULT_SERVER",
        "the JACK server to join; the program never starts one. One copy runs per user and JACK "
        "server." },
};

constexpr Entry kExamples[] = {
    { "velkor song.vka", "start with the keyboard and the three instruments of one song" },
    { "velkor piano.vki strings.vki", "piano in section 1, strings in section 2" },
    { "velkor show.vks", "play a show from its set list, one song after the other" },
    { "pw-jack velkor", "on a PipeWire desktop: the JACK ports through pipewire-jack" },
};

constexpr Entry kExitStatus[] = {
    { "0",
        "the window was closed, the usage or the version was printed, or the files went to the copy "
        "that runs" },
    { "1", "no display to open the window on, or the copy that runs did not take the files" },
    { "2", "an unknown option" },
};

// Each section holds a span over one of the arrays above, so those must keep static storage. The
// count is part of the type: when a section is removed, lower it too, or an empty section would be
// printed at the end. ARGUMENTS has no usage title, so in --help its lead-in paragraph stands in
// place of a heading.
constexpr std::array<Section, 6> kSections = { {
    { "", "ARGUMENTS",
        "Each argument is one file, told by its extension in any letter case or, under another name, "
        "by its first line:",
        kArguments,
        "A file of none of these kinds, or one that is missing, is named in an error box. With no file "
        "named, the set list last used is opened again. While a copy runs, starting the program again "
        "brings its window to the front and opens the files there." },
    { "Options:", "OPTIONS", "", kOptions, "" },
    { "Files the program keeps:", "FILES", "", kFiles, "" },
    { "Environment:", "ENVIRONMENT", "", kEnvironment, "" },
    { "Examples:", "EXAMPLES", "", kExamples, "" },
    { "Exit status:", "EXIT STATUS", "", kExitStatus, "" },
} };

constexpr std::size_t kWidth = 79; // of a --help line
constexpr std::size_t kIndent = 2; // before a term
// Without this limit one long term would push the text of every entry in its section to the right.
constexpr std::size_t kWidestTerm = 20; // a wider term stands on a line of its own

// Appends text, wrapped at spaces into lines of at most kWidth characters; the first line
// continues what is already on the current line (column), the others start at indent.
void Wrap(std::string& out, std::string_view text, std::size_t column, std::size_t indent)
{
    // An empty text writes nothing, not even a line end, so an entry needs some text or its term
    // would run into what follows.
    while (!text.empty()) {
        std::size_t cut = text.size();
        if (column + text.size() > kWidth) {
            // The search may start on the space just past the last column. With column 18 it
            // starts at index 61, so at most 61 characters go out and the line ends at 79. The
            // subtraction is unsigned, so column must not exceed kWidth.
            const std::size_t space = text.rfind(' ', kWidth - column);
            // A word too long for the rest of the line is not split: it goes out whole, past the
            // limit, up to the next space. If no space follows, find returns npos and the min
            // below cuts that down to the end of the text.
            cut = space == std::string_view::npos || space == 0 ? text.find(' ') : space;
            cut = std::min(cut, text.size());
        }
        out.append(text.substr(0, cut));
        out += '\n';
        // The extra one drops the space at the break. On the last piece there is no such space,
        // and min keeps the removal within the text.
        text.remove_prefix(std::min(text.size(), cut + 1));
        if (!text.empty())
            out.append(indent, ' ');
        column = indent;
    }
}

void AppendSection(
    std::string& out, const Section& section, std::string_view configFile, std::string_view settingsFile)
{
    if (!section.usageTitle.empty())
        out.append(section.usageTitle).append("\n");
    if (!section.before.empty())
        Wrap(out, section.before, 0, 0);
    // Only terms within the limit set the column. In OPTIONS the longest of these is
    // "--new-instance" with 14 characters, so the texts start at column 2 + 14 + 2 = 18, and "--"
    // is followed by 18 - 2 - 2 = 14 spaces.
    std::size_t widest = 0;
    for (const Entry& entry : section.entries)
        if (entry.term.size() <= kWidestTerm)
            widest = std::max(widest, entry.term.size());
    const std::size_t textColumn = kIndent + widest + 2;
    for (const Entry& entry : section.entries) {
        out.append(kIndent, ' ').append(entry.term);
        // As widest is the longest term within the limit, a term longer than it is one beyond
        // kWidestTerm. Its text starts on the next line, in the same column as the others; this
        // test also keeps the unsigned subtraction below from wrapping around.
        if (entry.term.size() > widest)
            out.append("\n").append(textColumn, ' ');
        else
            out.append(textColumn - kIndent - entry.term.size(), ' ');
        Wrap(out, entry.text, textColumn, textColumn);
        // The path is appended without Wrap, so it stays in one piece however long it is.
        if (entry.here != Here::Nothing)
            out.append(textColumn, ' ')
                .append("Here: ")
                .append(entry.here == Here::ConfigFile ? configFile : settingsFile)
                .append("\n");
    }
    if (!section.after.empty())
        Wrap(out, section.after, 0, 0);
}

// Text for a roff line: backslashes and hyphens escaped, a line that would start with a
// control character made safe.
std::string Roff(std::string_view text)
{
    std::string out;
    // The \& prints nothing but keeps roff from reading the first character as a request. It is
    // added before the loop, which would otherwise escape its backslash. Only the start of the
    // text is looked at, so the text must be a single line.
    if (!text.empty() && (text.front() == '.' || text.front() == '\''))
        out = "\\&";
    // "-h, --help" becomes "\-h, \-\-help", which prints as plain minus signs that can be copied
    // into a shell.
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

} // namespace

std::span<const Section> Sections() { return kSections; }

std::string UsageText(std::string_view configFile, std::string_view settingsFile)
{
    std::string out = "Usage: ";
    out.append(kName).append(" ").append(kSynopsis).append("\n");
    Wrap(out, kDescription.front(), 0, 0);
    for (const Section& section : kSections) {
        // A blank line sets each section off from what stands before it.
        out += '\n';
        AppendSection(out, section, configFile, settingsFile);
    }
    return out;
}

std::string ManPage(std::string_view version, std::string_view date)
{
    std::string out = ".TH VELKOR 1 \"";
    // The date and version stand inside quoted arguments and are not escaped, so neither may
    // contain a double quote.
    out.append(date).append("\" \"velkor ").append(version).append("\" \"User Commands\"\n");
    out.append(".nh\n"); // paths and setting names are not hyphenated
    // The form "name \- summary" is what whatis and apropos index.
    out.append(".SH NAME\n").append(kName).append(" \\- ").append(Roff(kSummary)).append("\n");
    out.append(".SH SYNOPSIS\n.B ").append(kName).append("\n").append(Roff(kSynopsis)).append("\n");
    out.append(".SH DESCRIPTION\n");
    // .SH already begins a paragraph, so .PP comes only before the second and later ones.
    for (std::size_t i = 0; i < kDescription.size(); ++i)
        out.append(i == 0 ? "" : ".PP\n").append(Roff(kDescription[i])).append("\n");
    for (const Section& section : kSections) {
        out.append(".SH ").append(section.manTitle).append("\n");
        if (!section.before.empty())
            out.append(Roff(section.before)).append("\n");
        // .TP takes the next line as the tag and sets the text after it indented, so term and text
        // must each stay on one line in this order.
        for (const Entry& entry : section.entries)
            out.append(".TP\n.B ")
                .append(Roff(entry.term))
                .append("\n")
                .append(Roff(entry.text))
                .append("\n");
        if (!section.after.empty())
            out.append(".PP\n").append(Roff(section.after)).append("\n");
    }
    out.append(".SH SEE ALSO\n.BR pw\\-jack (1),\n.BR jackd (1),\n.BR fluidsynth (1)\n");
    return out;
}

} // namespace velkor::help
