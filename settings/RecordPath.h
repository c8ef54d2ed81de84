#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The file-name fields of the records hold at most 255 bytes of a path's UTF-8 text, cut
// there for the window and the files' state. A path that is longer is kept whole here,
// beside the records, so that a Save writes the file that was loaded or chosen and never
// the one that the cut text happens to name. The records themselves stay fixed-size values
// that are copied without allocating (a set-list switch copies them on the MIDI thread).
//
// Every path that reaches a record goes through RecordPathText; RecordPathOf turns a
// record's text back into its file. Paths are remembered for the whole run: a user chooses
// a few hundred files in a long evening, not millions. Safe from any thread.

// The text that a record's file-name field keeps for path, cut to 255 bytes without
// splitting a character. A path whose text is or may look like a cut one (252 bytes or
// more) is remembered under that text.
std::string RecordPathText(const std::filesystem::path& path);

// The file that a record's file-name text stands for: the text itself when it cannot have
// been cut, otherwise the one path remembered under it. Nothing when the text may have been
// cut and no path, or more than one, was remembered under it: writing to the cut name
// could replace another file.
std::optional<std::filesystem::path> RecordPathOf(std::string_view text);

} // namespace velkor
