#pragma once

#include <ControlBindings.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The controls bound to the keyboard, in the user's velkor.conf, one line each:
//
//     [controls]
//     section2.volume=cc 1 7          controller 7 on input channel 1
//     section1.on=note 10 36          note 36 on input channel 10
//     reset=cc 16 64
//
// Channels 1..16, numbers 0..127. A line that names no control, holds no such binding,
// repeats a control or a source already read, or takes one of the set list's controllers
// is skipped and reported; the file keeps it.
struct ControlLine {
    int control = 0;
    ControlSource source;

    bool operator==(const ControlLine&) const = default;
};

struct ControlSettings {
    std::vector<ControlLine> bindings;
    std::vector<std::string> problems; // one per skipped line, naming it
};

// nextController and previousController: the set list's (negative for none).
ControlSettings ReadControlSettings(std::string_view text, int nextController, int previousController);
// text with the good binding lines of every [controls] block replaced by these, in
// control order, and every other line (comments, skipped lines, other sections) kept
// byte for byte. New lines end as the text's lines do.
std::string WithControlSettings(std::string_view text, const std::vector<ControlLine>& bindings);

// Read as every other file is read; an unreadable file has no bindings.
ControlSettings LoadControlSettings(
    const std::filesystem::path& path, int nextController, int previousController);
// False, with the file untouched, when it is there but could not be read whole or could
// not be written.
bool SaveControlSettings(const std::filesystem::path& path, const std::vector<ControlLine>& bindings);

} // namespace velkor
