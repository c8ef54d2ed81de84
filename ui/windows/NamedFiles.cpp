/*
 * Sorts a list of file names by the kind found for each and passes them one at a time to the file
 * commands, the set list panel or the caller's error callback. The only state carried from one
 * name to the next is the section for the next instrument.
 */
#include "NamedFiles.h"

#include "FileCommands.h"
#include "SetListPanel.h"

#include <FileKind.h>
#include <Records.h>
#include <Utf8Path.h>

#include <algorithm>

namespace velkor {

void OpenNamedFiles(FileCommands& files, SetListPanel& setList, const std::vector<std::string>& names,
    const std::function<void(std::string_view text, const std::string& file)>& showError)
{
    int nextSection = 0;
    for (const std::string& name : names) {
        const FileKind kind = FileKindOf(PathFromUtf8(name));
        switch (kind) {
        case FileKind::Instrument:
            // Zero-based: three successful loads go to 0, 1 and 2, and min keeps a fourth at 2,
            // where it loads over the third.
            if (files.LoadStartFile(FileFolders::Kind::Instrument, name, nextSection))
                nextSection = std::min(nextSection + 1, kSectionCount - 1);
            break;
        case FileKind::Keyboard:
            files.LoadStartFile(FileFolders::Kind::Keyboard, name);
            break;
        case FileKind::AllInOne:
            files.LoadStartFile(FileFolders::Kind::AllInOne, name);
            break;
        case FileKind::SetList:
            setList.Open(PathFromUtf8(name));
            break;
        case FileKind::Unknown:
        case FileKind::Missing:
        case FileKind::NotReadable:
            showError(FileKindProblemText(kind), name);
            break;
        }
    }
}

} // namespace velkor
