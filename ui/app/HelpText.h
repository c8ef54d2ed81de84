#pragma once

#include <span>
#include <string>
#include <string_view>

// What the program tells about itself: the one text behind --help and the manual page
// velkor(1), so that the two never disagree. Standard library only: the manual page is
// written at build time by a small program that links nothing else.
namespace velkor::help {

// In --help an entry about one of the program's files ends in the line "Here: PATH" with
// this user's path; the manual page, written for every user, has no such line.
enum class Here { Nothing, ConfigFile, SettingsFile };

struct Entry {
    std::string_view term; // an option, a file, a variable or a command line
    std::string_view text; // one paragraph, wrapped where it is printed
    Here here = Here::Nothing;
};

struct Section {
    std::string_view usageTitle; // the heading in --help ("Options:")
    std::string_view manTitle; // the manual page's section ("OPTIONS")
    std::string_view before; // a paragraph before the entries, or nothing
    std::span<const Entry> entries;
    std::string_view after; // a paragraph after the entries, or nothing
};

// "Usage: velkor [OPTION] [FILE]...", the summary, then every section, lines of at most
// 79 characters (a path in a "Here:" line may make one longer).
std::string UsageText(std::string_view configFile, std::string_view settingsFile);

// The manual page velkor(1) in roff (the man macros) for this version of the given date
// (YYYY-MM-DD).
std::string ManPage(std::string_view version, std::string_view date);

// The sections, in the order both texts show them.
std::span<const Section> Sections();

} // namespace velkor::help
