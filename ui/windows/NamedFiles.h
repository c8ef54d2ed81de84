#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class FileCommands;
class SetListPanel;

// Opens the files named on the command line, or handed over by a second start, from left to
// right, each by its kind (FileKindOf): an instrument into the next section (the first into
// section 1, the third and every later one into section 3; one that fails does not use up
// its section), a keyboard or all-in-one state into the master keyboard, a set list into
// the set list beside the window. A file of no kind, or one that is missing or cannot be
// read, is named in an error box (showError: the text, then the file) and the next one
// follows. Nothing is refreshed or sent here.
void OpenNamedFiles(FileCommands& files, SetListPanel& setList, const std::vector<std::string>& names,
    const std::function<void(std::string_view text, const std::string& file)>& showError);

} // namespace velkor
