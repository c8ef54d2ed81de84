#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velkor {

// A file written from its end on, made durable on request. Write and Sync say false when
// the system refused (a full disk, a removed medium); Why then says why in words.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual bool Write(const void* data, std::size_t size) = 0;
    virtual bool Sync() = 0; // fsync (FlushFileBuffers on Windows)
    virtual std::string Why() const = 0;
};

// Creates the file at path (emptied when it was there) for appending; nullptr with the reason in why. The
// recorder opens every file it writes through one of these, so a test can put a disk that
// fills up in its place.
using AppendFileOpener
    = std::function<std::unique_ptr<AppendFile>(const std::filesystem::path&, std::string& why)>;
std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::string& why);

// Makes a rename or a new file in folder durable (POSIX: the folder's own fsync). Does
// nothing where folders cannot be synced.
void SyncFolder(const std::filesystem::path& folder) noexcept;

// Where takes are kept by default: $XDG_DATA_HOME/velkor/takes, else
// ~/.local/share/velkor/takes; %LOCALAPPDATA%\velkor\takes on Windows;
// ~/Library/Application Support/velkor/takes on macOS. Empty when none can be found.
std::filesystem::path DefaultTakesFolder();

} // namespace velkor
