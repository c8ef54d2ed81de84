/*
 * Looks up or changes one setting in INI text held in memory, without building a table of its
 * lines. IniValue and WithIniValue each walk the text by the same rules for headers, comments and
 * keys, so a change to those rules must be made in both, or the line replaced is no longer the
 * line read. Quoted and Unquoted are a pair in the same way: Quoted writes a value so that
 * trimming and Unquoted give it back unchanged.
 */
#include "IniText.h"

#include "TextInput.h"

namespace velkor {

namespace {

// The line feed is left out because lines are cut at it before trimming. The CR is in, so that CR
// LF and LF texts give the same trimmed lines.
constexpr std::string_view kBlanksAtEnds = " \t\r\f\v";

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanksAtEnds);
    if (first == std::string_view::npos)
        return {};
    // A last non-blank character exists here, since a first one was found. For "  a b " the first
    // is at 2 and the last at 4, so 3 characters are taken.
    return text.substr(first, text.find_last_not_of(kBlanksAtEnds) - first + 1);
}

std::string Unquoted(std::string_view value)
{
    // A single quote character is both front and back of its text; the size test keeps it from
    // passing as a pair.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash before another character, or at the end, stands for itself: "C:\songs" in
        // quotes keeps its backslash.
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\'))
            ++i;
        text += value[i];
    }
    return text;
}

std::string Quoted(std::string_view value)
{
    // Quotes are added only where reading would trim or unquote the value. Quotes and backslashes
    // in the middle need none, as Unquoted leaves a value without outer quotes alone. The empty
    // test comes first because front() and back() need a character.
    const bool plain = value.empty()
        || (kBlanksAtEnds.find(value.front()) == std::string_view::npos
            && kBlanksAtEnds.find(value.back()) == std::string_view::npos
            && !(value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    if (plain)
        return std::string(value);
    std::string text = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + '"';
}

} // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key)
{
    std::optional<std::string> found;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // On a last line without a feed, end is npos, so the whole rest must be removed for the
        // loop to finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Each header line decides anew, so a section may come in several blocks, and a header
            // without its ']' ends the one before. A lone "[" fails the first test, which keeps
            // size() - 2 from wrapping around.
            inSection = line.back() == ']' && Trimmed(line.substr(1, line.size() - 2)) == section;
            continue;
        }
        const std::size_t equals = line.find('=');
        // The search goes on after a match, so a later line replaces the value found. Only the
        // first '=' splits the line; others belong to the value.
        if (inSection && equals != std::string_view::npos && Trimmed(line.substr(0, equals)) == key)
            found = Unquoted(Trimmed(line.substr(equals + 1)));
    }
    return found;
}

std::optional<std::string> WithIniValue(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    // One CR LF anywhere makes the added lines end in CR LF, even if other lines end in LF alone.
    const std::string_view lineEnd = text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n")
        : text.find('\n') != std::string_view::npos                              ? std::string_view("\n")
                                                                                 : text::kLineEnd;
    const std::string setting = std::string(key) + '=' + Quoted(value);

    // Byte ranges of the line IniValue reads (the last one for the key) and of the last
    // setting or header of the section's last block.
    std::size_t keyStart = std::string_view::npos;
    std::size_t keyEnd = 0;
    std::size_t blockEnd = std::string_view::npos; // just after that line's line feed
    bool inSection = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::string_view raw
            = text.substr(at, (feed == std::string_view::npos ? text.size() : feed) - at);
        const std::string_view line = Trimmed(raw);
        if (!line.empty() && line.front() == '[') {
            inSection = line.back() == ']' && Trimmed(line.substr(1, line.size() - 2)) == section;
            if (inSection)
                blockEnd = next;
        } else if (inSection && !line.empty() && line.front() != ';' && line.front() != '#') {
            // Blank lines and comments do not move this mark, so a new key goes above the comments
            // that trail the block.
            blockEnd = next;
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && Trimmed(line.substr(0, equals)) == key) {
                keyStart = at;
                // The line's own end stays: a CR before the feed is kept too.
                keyEnd = at + raw.size() - (raw.ends_with('\r') ? 1 : 0);
            }
        }
        at = next;
    }

    std::string result;
    if (keyStart != std::string_view::npos) {
        // The whole old line goes, with its indentation, but not its line end. In "[a]\nk=1\n" the
        // range is 4 to 7, and the feed at 7 follows the new setting.
        result.append(text.substr(0, keyStart)).append(setting).append(text.substr(keyEnd));
        return result;
    }
    if (blockEnd != std::string_view::npos) {
        result.append(text.substr(0, blockEnd));
        if (!result.ends_with('\n'))
            result.append(lineEnd); // the section's line was the last, without a line end
        result.append(setting).append(lineEnd).append(text.substr(blockEnd));
        return result;
    }
    result.append(text);
    if (!result.empty() && !result.ends_with('\n'))
        result.append(lineEnd);
    result.append("[").append(section).append("]").append(lineEnd).append(setting).append(lineEnd);
    return result;
}

} // namespace velkor
