/*
 * Keeps the absolute folder last used for each kind of file and mirrors it to one line of an ini
 * file. Remember updates the array before it calls Write, and Write does nothing until
 * UseSettingsFile has named a file. From then on each changed folder is saved at once.
 */
#include "FileFolders.h"

#include <FileAccess.h>
#include <IniText.h>

#include <QFileInfo>

#include <system_error>

namespace velkor {
namespace {

constexpr const char* kSection = "folders";

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

const char* FileFolders::Key(Kind kind) noexcept
{
    switch (kind) {
    case Kind::Instrument:
        return "instrument";
    case Kind::Keyboard:
        return "keyboard";
    case Kind::AllInOne:
        return "allInOne";
    }
    return "";
}

void FileFolders::Remember(Kind kind, const QString& path)
{
    // An empty path would otherwise resolve to some folder and overwrite the one remembered.
    if (path.isEmpty())
        return;
    // "/a/b/x.vki" gives "/a/b". A relative path is resolved against the working folder now, so
    // the result still holds if that changes later.
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == folders_[Index(kind)])
        return;
    folders_[Index(kind)] = folder;
    Write(kind);
}

void FileFolders::UseSettingsFile(const std::filesystem::path& settingsFile)
{
    settingsFile_ = settingsFile;
    if (settingsFile_.empty())
        return;
    const FileContents contents = ReadRegularFile(settingsFile_);
    for (const Kind kind : { Kind::Instrument, Kind::Keyboard, Kind::AllInOne }) {
        // A folder used before the settings file was named is newer than the one the file holds,
        // so it is written out and the stored one is not read.
        if (!folders_[Index(kind)].isEmpty()) {
            Write(kind);
            continue;
        }
        // No return here: a later kind may still have a folder that must be written.
        if (contents.result != FileRead::Read)
            continue;
        if (const auto folder = IniValue(contents.bytes, kSection, Key(kind)))
            folders_[Index(kind)] = FromUtf8(*folder);
    }
}

void FileFolders::Write(Kind kind) const
{
    if (settingsFile_.empty())
        return;
    // Read again before each write: the user may have edited the file meanwhile, and only
    // this one line is the program's to change.
    const FileContents contents = ReadRegularFile(settingsFile_);
    std::error_code ec;
    // Looks at a link itself, not its target, so a dangling link counts as present and is left
    // alone. A failed status query does not count as missing either.
    const bool missing
        = std::filesystem::symlink_status(settingsFile_, ec).type() == std::filesystem::file_type::not_found;
    if (contents.result != FileRead::Read && !missing)
        return; // something is there that is not ours to replace
    const QByteArray folder = folders_[Index(kind)].toUtf8();
    const std::optional<std::string> text
        = WithIniValue(missing ? std::string_view() : std::string_view(contents.bytes), kSection, Key(kind),
            std::string_view(folder.constData(), static_cast<std::size_t>(folder.size())));
    if (!text)
        return; // a folder name with a line end cannot be kept
    if (missing && settingsFile_.has_parent_path())
        std::filesystem::create_directories(settingsFile_.parent_path(), ec);
    WriteFileAtomically(settingsFile_, *text);
}

} // namespace velkor
