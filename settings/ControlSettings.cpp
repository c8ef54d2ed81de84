/*
 * Turns the bindings of the user's controls into text and back, leaving the rest of the file in
 * place. Reading and rewriting both walk the text through ForEachLine, which tracks the section,
 * and share ParseLine, so they agree on what a binding line is. Reading then passes each parsed
 * binding through Clash against those already accepted, and collects a message for each refusal.
 * Saving reads the current file first, rewrites its text in memory and hands the result to
 * WriteFileAtomically, so edits made to other sections since the last load survive.
 */
#include "ControlSettings.h"

#include "FileAccess.h"
#include "TextInput.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace velkor {
namespace {

constexpr std::string_view kSection = "controls";
// The carriage return belongs here because ForEachLine cuts only at the line feed: a line ending
// in CRLF still carries it.
constexpr std::string_view kBlanksAtEnds = " \t\r\f\v";

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanksAtEnds);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanksAtEnds) - first + 1);
}

// One line of the text: its bytes without the line feed, and where the next one starts.
struct Line {
    std::string_view raw;
    std::size_t start = 0;
    // One past the line feed, or the text's size when the last line has none; comparing it with
    // start + raw.size() tells the two apart.
    std::size_t next = 0;
    int number = 0; // 1-based
};

// Calls visit(line, inSection) for every line of text.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit)
{
    bool inSection = false;
    int number = 0;
    // A text ending in a line feed gives no extra empty line, and an empty text gives no visit.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        const Line line{ text.substr(at, end - at), at,
            feed == std::string_view::npos ? text.size() : feed + 1, ++number };
        const std::string_view trimmed = Trimmed(line.raw);
        // Any line starting with '[' opens or ends the section, and the [controls] header is
        // itself visited with inSection true. A lone "[" fails the ']' test first, so size() - 2
        // cannot wrap.
        if (!trimmed.empty() && trimmed.front() == '[')
            inSection = trimmed.back() == ']' && Trimmed(trimmed.substr(1, trimmed.size() - 2)) == kSection;
        visit(line, inSection);
        at = line.next;
    }
}

bool IsSetting(std::string_view trimmed)
{
    return !trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#' && trimmed.front() != '[';
}

struct Parsed {
    std::optional<ControlLine> binding;
    std::string why; // when there is none
};

Parsed ParseLine(std::string_view trimmed)
{
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return { std::nullopt, "it is no CONTROL=BINDING line" };
    const std::string_view name = Trimmed(trimmed.substr(0, equals));
    const std::optional<int> control = ControlFromName(name);
    if (!control)
        return { std::nullopt, "there is no control named \"" + std::string(name) + "\"" };
    const std::optional<ControlSource> source = ParseControlSource(Trimmed(trimmed.substr(equals + 1)));
    if (!source)
        return { std::nullopt,
            "the binding is not \"cc CHANNEL NUMBER\" or \"note CHANNEL NUMBER\" "
            "(channel 1..16, number 0..127)" };
    return { ControlLine{ *control, *source }, {} };
}

// Why a parsed binding cannot be taken beside those already read; empty when it can.
std::string Clash(const ControlLine& line, const std::vector<ControlLine>& taken, int next, int previous)
{
    // A negative next or previous matches nothing, as a parsed number is 0..127.
    if (line.source.type == ControlSource::Type::Controller) {
        if (line.source.number == next)
            return "controller " + std::to_string(next) + " is the set list's next controller";
        if (line.source.number == previous)
            return "controller " + std::to_string(previous) + " is the set list's previous controller";
    }
    for (const ControlLine& other : taken) {
        if (other.control == line.control)
            return ControlName(line.control) + " is bound already";
        if (other.source == line.source)
            return DescribeControlSource(line.source) + " is bound to " + ControlName(other.control)
                + " already";
    }
    return {};
}

} // namespace

ControlSettings ReadControlSettings(std::string_view text, int nextController, int previousController)
{
    ControlSettings settings;
    ForEachLine(text, [&](const Line& line, bool inSection) {
        const std::string_view trimmed = Trimmed(line.raw);
        if (!inSection || !IsSetting(trimmed))
            return;
        const Parsed parsed = ParseLine(trimmed);
        std::string why = parsed.binding
            ? Clash(*parsed.binding, settings.bindings, nextController, previousController)
            : parsed.why;
        if (why.empty()) {
            // Only accepted lines are compared with later ones: the first of two rivals wins, and
            // a skipped line reserves neither its control nor its source.
            settings.bindings.push_back(*parsed.binding);
            return;
        }
        settings.problems.push_back("velkor.conf line " + std::to_string(line.number) + " \""
            + std::string(trimmed) + "\" is skipped: " + why + ".");
    });
    return settings;
}

std::string WithControlSettings(std::string_view text, const std::vector<ControlLine>& bindings)
{
    // One CRLF anywhere makes the new lines end in CRLF, even in a mixed text.
    const std::string_view lineEnd = text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n")
        : text.find('\n') != std::string_view::npos                              ? std::string_view("\n")
                                                                                 : text::kLineEnd;
    std::vector<ControlLine> sorted = bindings;
    std::sort(sorted.begin(), sorted.end(),
        [](const ControlLine& a, const ControlLine& b) { return a.control < b.control; });
    std::string lines;
    for (const ControlLine& b : sorted)
        lines.append(ControlName(b.control)).append("=").append(ControlSourceText(b.source)).append(lineEnd);

    // The new lines go where the first [controls] block's last line is (comments and
    // skipped lines stay where they were); the good binding lines of every block go.
    std::string result;
    std::size_t insertAt = std::string::npos;
    bool firstBlock = true;
    bool wasInSection = false;
    ForEachLine(text, [&](const Line& line, bool inSection) {
        const std::string_view trimmed = Trimmed(line.raw);
        // Only a different section ends the first block; a second [controls] header directly after
        // it continues it.
        if (wasInSection && !inSection)
            firstBlock = false;
        wasInSection = inSection;
        const bool drop = inSection && IsSetting(trimmed) && ParseLine(trimmed).binding.has_value();
        // raw keeps its carriage return, so adding the line feed restores the line exactly. For
        // "a\r\n" at 0, raw has 2 bytes and next is 3, so a feed is added; a last line without one
        // gets none.
        if (!drop)
            result.append(line.raw).append(line.next > line.start + line.raw.size() ? "\n" : "");
        // Blank lines don't move the insertion point, so they stay between the block and the next
        // section. With "[controls]", "reset=cc 16 64", "; x" and an empty line, it goes to 11
        // after the header, stays there for the dropped binding, moves to 15 after the comment and
        // stays.
        if (inSection && firstBlock && !drop && !trimmed.empty()) {
            if (!result.ends_with('\n'))
                result.append(lineEnd); // the block's line was the last, without a line end
            insertAt = result.size();
        }
    });
    // The offset is still good here because the walk only ever appends to result.
    if (insertAt != std::string::npos) {
        result.insert(insertAt, lines);
        return result;
    }
    if (bindings.empty())
        return result;
    if (!result.empty() && !result.ends_with('\n'))
        result.append(lineEnd);
    result.append("[").append(kSection).append("]").append(lineEnd).append(lines);
    return result;
}

ControlSettings LoadControlSettings(
    const std::filesystem::path& path, int nextController, int previousController)
{
    const FileContents contents = ReadRegularFile(path);
    return contents.result == FileRead::Read
        ? ReadControlSettings(contents.bytes, nextController, previousController)
        : ControlSettings();
}

bool SaveControlSettings(const std::filesystem::path& path, const std::vector<ControlLine>& bindings)
{
    std::error_code ec;
    // The link itself is asked about, not its target, so a dangling link counts as there and the
    // save is refused. A missing file leaves contents.bytes empty, and a new one is made.
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    const FileContents contents = ReadRegularFile(path);
    if (there && contents.result != FileRead::Read)
        return false; // never replace what could not be read whole: the user's other settings
    const std::string text = WithControlSettings(contents.bytes, bindings);
    // An error here is not checked: without the folder no temporary file can be made, so the write
    // below returns false.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    return WriteFileAtomically(path, text);
}

} // namespace velkor
