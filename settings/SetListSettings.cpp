/*
 * Turns the [setlist] section of the settings text into a SetListSettings and back.
 * ReadSetListSettings and WithSetListSettings work on text alone; the load and save functions wrap
 * them with file access. Saving reads the file first and sets its keys in that text, so the user's
 * other lines survive. Both directions pass the controls through Checked().
 */
#include "SetListSettings.h"

#include "FileAccess.h"
#include "IniText.h"

#include <charconv>
#include <system_error>

namespace velkor {
namespace {

// The reader and the writer share these names, so renaming one leaves the value in an existing
// file unread.
constexpr std::string_view kSection = "setlist";
constexpr std::string_view kFile = "file";
constexpr std::string_view kNext = "nextController";
constexpr std::string_view kPrevious = "previousController";
constexpr std::string_view kSelect = "selectChannel";

// Gives absent for a missing key and for a value that is not wholly a decimal int: "80" gives 80,
// while "80x", an empty value and an overflowing number give absent.
int Number(std::string_view text, std::string_view key, int absent)
{
    const std::optional<std::string> value = IniValue(text, kSection, key);
    if (!value)
        return absent;
    int number = absent;
    const char* end = value->data() + value->size();
    const auto [ptr, ec] = std::from_chars(value->data(), end, number);
    return ec == std::errc() && ptr == end ? number : absent;
}

} // namespace

SetListSettings ReadSetListSettings(std::string_view text)
{
    SetListSettings settings;
    settings.file = IniValue(text, kSection, kFile).value_or(std::string());
    settings.controls.nextController = Number(text, kNext, SetListControls::kOff);
    settings.controls.previousController = Number(text, kPrevious, SetListControls::kOff);
    settings.controls.selectChannel = Number(text, kSelect, 0);
    settings.controls = settings.controls.Checked();
    return settings;
}

std::optional<std::string> WithSetListSettings(std::string_view text, const SetListSettings& settings)
{
    const SetListControls c = settings.controls.Checked();
    std::optional<std::string> result = WithIniValue(text, kSection, kFile, settings.file);
    const std::pair<std::string_view, int> numbers[]
        = { { kNext, c.nextController }, { kPrevious, c.previousController }, { kSelect, c.selectChannel } };
    for (const auto& [key, number] : numbers) {
        // Each round edits the previous round's text; once a round yields nothing, the rest are
        // skipped.
        if (result)
            result = WithIniValue(*result, kSection, key, std::to_string(number));
    }
    return result;
}

SetListSettings LoadSetListSettings(const std::filesystem::path& path)
{
    const FileContents contents = ReadRegularFile(path);
    return contents.result == FileRead::Read ? ReadSetListSettings(contents.bytes) : SetListSettings();
}

bool SaveSetListSettings(const std::filesystem::path& path, const SetListSettings& settings)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing counts as there and
    // the save is refused.
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    const FileContents contents = ReadRegularFile(path);
    if (there && contents.result != FileRead::Read)
        return false; // never replace what could not be read whole: the user's other settings
    const std::optional<std::string> text = WithSetListSettings(contents.bytes, settings);
    if (!text)
        return false;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    return WriteFileAtomically(path, *text);
}

} // namespace velkor
