/*
 * Puts files on disk through system file descriptors, because a standard stream has no call that
 * forces data to the medium. OpenAppendFile wraps a new descriptor in an object that owns it and
 * keeps the text of its last error for Why. SyncFolder does the same forcing for a folder's
 * entries, and DefaultTakesFolder only works out a path from the environment, creating nothing.
 */
#include "TakeFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace velkor {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

class SystemAppendFile final : public AppendFile {
public:
    explicit SystemAppendFile(int fd) noexcept
        : fd_(fd)
    {
    }
    // Closing does not sync: what was written since the last Sync can still be lost in a power
    // cut.
    ~SystemAppendFile() override
    {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
    }
    // A copy would close the same descriptor a second time.
    SystemAppendFile(const SystemAppendFile&) = delete;
    SystemAppendFile& operator=(const SystemAppendFile&) = delete;

    // The system may take only part of the data, so this loops until all of it is gone. After a
    // failure, the part already taken stays in the file.
    bool Write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
#ifdef _WIN32
            // _write returns its count as an int, so a call is held to 1 GiB, which an int can
            // represent.
            const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
            const int n = _write(fd_, bytes, static_cast<unsigned>(chunk));
#else
            const ssize_t n = ::write(fd_, bytes, size);
#endif
            // A signal came before anything was written: the same bytes are tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A result of 0 sets no errno, so it is reported as a full disk; retrying it could
                // loop forever.
                why_ = ErrnoText(n < 0 ? errno : ENOSPC);
                return false;
            }
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Sync() override
    {
#ifdef _WIN32
        const int result = _commit(fd_);
#else
        const int result = ::fsync(fd_);
#endif
        if (result != 0)
            why_ = ErrnoText(errno);
        return result == 0;
    }
    std::string Why() const override { return why_; }

private:
    int fd_;
    std::string why_;
};

std::filesystem::path FromEnvironment(const char* name)
{
    // An unset variable and an empty one both give an empty path.
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, std::string& why)
{
#ifdef _WIN32
    const int fd
        = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
#endif
    if (fd < 0) {
        why = ErrnoText(errno);
        return nullptr;
    }
    return std::make_unique<SystemAppendFile>(fd);
}

void SyncFolder(const std::filesystem::path& folder) noexcept
{
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

std::filesystem::path DefaultTakesFolder()
{
    const std::filesystem::path tail = std::filesystem::path("velkor") / "takes";
#if defined(_WIN32)
    const std::filesystem::path base = FromEnvironment("LOCALAPPDATA");
    // An empty base is returned as it is: joined with the tail it would become a path relative to
    // the working directory.
    return base.empty() ? base : base / tail;
#else
    if (const std::filesystem::path data = FromEnvironment("XDG_DATA_HOME"); !data.empty())
        return data / tail;
    const std::filesystem::path home = FromEnvironment("HOME");
    if (home.empty())
        return {};
#if defined(__APPLE__)
    return home / "Library" / "Application Support" / tail;
#else
    return home / ".local" / "share" / tail;
#endif
#endif
}

} // namespace velkor
