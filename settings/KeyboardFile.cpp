/*
 * Turns the keyboard settings into lines of numbers and back, on a stream or as a whole file.
 * ReadKeyboard reads over what the record holds, so LoadKeyboard resets the settings first to keep
 * old ones from showing through. The file work is left to the templates of RecordFile.h.
 */
#include "KeyboardFile.h"

#include "FileAccess.h"
#include "FileError.h"
#include "RecordFile.h"
#include "RecordPath.h"
#include "TextInput.h"

#include <sstream>
#include <utility>

namespace velkor {

namespace {

constexpr std::string_view kHeader = "VELKOR KEYBOARD V1.1";
constexpr std::string_view kMarker = "VELKOR KEYBOARD V";
// As whole numbers, 11 is version 1.1 and 10 is 1.0.
constexpr int kNewestVersion = 11;
constexpr int kWithoutControllersVersion = 10;

void WriteTo(const std::filesystem::path& path, const MasterKeyboard& keyboard)
{
    SaveRecordFile(path, keyboard, files::kCantSaveKeyboard, WriteKeyboard);
}

} // namespace

void ReadKeyboard(std::istream& in, MasterKeyboard& keyboard)
{
    const std::optional<int> version = text::FindBlockHeader(in, kMarker);
    if (!version || *version > kNewestVersion)
        throw FileError(files::kBadKeyboardVersion);

    text::ReadNumber(in, keyboard.touchResponse);
    text::ReadNumber(in, keyboard.velocityOffset);
    // Values are told apart by position alone: this order must match the one in WriteKeyboard, or
    // a volume would land in another field.
    for (Section& s : keyboard.sections) {
        text::ReadNumber(in, s.lowKey);
        text::ReadNumber(in, s.highKey);
        text::ReadNumber(in, s.transpose);
        text::ReadNumber(in, s.active);
        text::ReadNumber(in, s.channel);
        text::ReadNumber(in, s.volume);
        text::ReadNumber(in, s.chorus);
        text::ReadNumber(in, s.reverb);
        text::ReadNumber(in, s.pitchBendEnabled);
        text::ReadNumber(in, s.sustainEnabled);
        // Nothing has been cleared here, so without the 0 a 1.0 block would leave the record's
        // earlier value in place.
        if (*version > kWithoutControllersVersion)
            text::ReadNumber(in, s.controllersThrough);
        else
            s.controllersThrough = 0;
    }
}

void WriteKeyboard(std::ostream& out, const MasterKeyboard& keyboard)
{
    out << kHeader << text::kLineEnd << keyboard.touchResponse << ' ' << keyboard.velocityOffset
        << text::kLineEnd;
    for (const Section& s : keyboard.sections) {
        out << s.lowKey << ' ' << s.highKey << ' ' << s.transpose << ' ' << s.active << ' ' << s.channel
            << ' ' << s.volume << ' ' << s.chorus << ' ' << s.reverb << ' ' << s.pitchBendEnabled << ' '
            << s.sustainEnabled << ' ' << s.controllersThrough << text::kLineEnd;
    }
}

void LoadKeyboard(const std::filesystem::path& path, MasterKeyboard& keyboard)
{
    LoadRecordFile(path, keyboard, files::kCantOpenKeyboard, &MasterKeyboard::keyboardFileName,
        [](std::istream& in, MasterKeyboard& read) {
            // The defaults must come before the read: when ReadKeyboard refuses the version,
            // LoadRecordFile still copies this record back, now with its settings reset.
            read.SetDefaults();
            ReadKeyboard(in, read);
        });
}

void SaveKeyboard(const std::filesystem::path& path, MasterKeyboard& keyboard)
{
    // The name changes first and is not put back if the write throws.
    SetText(keyboard.keyboardFileName, RecordPathText(path));
    WriteTo(path, keyboard);
}

void SaveKeyboard(const MasterKeyboard& keyboard)
{
    SaveNamedRecordFile(keyboard, keyboard.keyboardFileName, files::kCantSaveKeyboard, WriteKeyboard);
}

} // namespace velkor
