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

} // namespace velkor
