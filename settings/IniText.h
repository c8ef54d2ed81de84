#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The value of key in [section] of a small hand-written INI text (the user's velkor.conf):
// "key=value" lines, blanks around the section name, key and value dropped, a value in
// double quotes taken without them ("\"" and "\\" inside stand for " and \), lines that
// start with ';' or '#' ignored, keys and section names compared case-sensitively. The
// last line for the key counts. Nothing when the key is not there.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

// text with key in [section] set to value, every other line kept byte for byte: the line
// IniValue would read is replaced, else the key is added after the last setting of the
// section's last block, else the section is added at the end. New lines end as the text's
// lines do (CR LF for a text without any). A value IniValue would read otherwise (blanks
// at its ends, quotes around it) is written quoted. Nothing when value holds a line end,
// which no INI line can carry.
std::optional<std::string> WithIniValue(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value);

} // namespace velkor
