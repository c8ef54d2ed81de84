/*
 * Splits one text into arguments and answers questions about them. The constructor does all the
 * parsing; the first argument then serves as the program path, from which the configuration path
 * is built, and the rest are the files. Join and KindOf are static and work only on what they are
 * given.
 */
#include "CommandLine.h"

namespace velkor {

CommandLine::CommandLine(std::string_view text)
{
    text = text.substr(0, kMaxLength);
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!current.empty())
                arguments_.push_back(std::move(current));
            // A moved-from string has no specified value, so it must be cleared before the next
            // argument is collected.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        arguments_.push_back(std::move(current));
}

std::string CommandLine::Join(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text.push_back(' ');
        const bool quote = argument.empty() || argument.find(' ') != std::string::npos;
        if (quote)
            text.push_back('"');
        text += argument;
        if (quote)
            text.push_back('"');
    }
    return text;
}

std::string CommandLine::ProgramDirectory() const
{
    std::string path = arguments_.empty() ? std::string() : arguments_.front();
    const std::size_t slash = path.find_last_of("/\\");
    // With "/opt/app" the last slash is at 4, so erasing from 5 leaves "/opt/"; without a slash
    // everything goes.
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path;
}

std::string CommandLine::ConfigPathBesideProgram() const
{
    return ProgramDirectory() + std::string(kConfigFileName);
}

std::vector<std::string> CommandLine::Files() const
{
    // An empty list has no begin() + 1, so it must return here.
    if (arguments_.size() <= 1)
        return {};
    return { arguments_.begin() + 1, arguments_.end() };
}

CommandLine::FileKind CommandLine::KindOf(std::string_view argument) noexcept
{
    if (argument.empty())
        return FileKind::Ignored;
    switch (argument.back()) {
    case 'i':
        return FileKind::Instrument;
    case 'k':
        return FileKind::Keyboard;
    case 'a':
        return FileKind::AllInOne;
    case 's':
        return FileKind::SetList;
    default:
        return FileKind::Ignored;
    }
}

} // namespace velkor
