#pragma once

#include <SetListPlayer.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The set list's part of the user's velkor.conf:
//
//     [setlist]
//     file=/home/me/show.vks      the set list last used, opened again at the next start
//     nextController=80           0..127; absent or -1: off
//     previousController=81
//     selectChannel=16            1..16; absent or 0: off
//
// Values out of range or not numbers read as off.
struct SetListSettings {
    std::string file; // UTF-8; empty for none
    SetListControls controls;

    bool operator==(const SetListSettings&) const = default;
};

SetListSettings ReadSetListSettings(std::string_view text);
// text with these keys set and every other line kept; nothing when the set list's name
// cannot be written on one line.
std::optional<std::string> WithSetListSettings(std::string_view text, const SetListSettings& settings);

// Reads the file as every other one is read: only a regular file, only up to the bound.
// Anything unreadable reads as the defaults.
SetListSettings LoadSetListSettings(const std::filesystem::path& path);
// Rewrites the file with these keys, keeping the rest of it, and creates its folder when
// it is missing. False, with the file untouched, when it is there but could not be read
// whole (too large, a FIFO, a folder) or could not be written.
bool SaveSetListSettings(const std::filesystem::path& path, const SetListSettings& settings);

} // namespace velkor
