#include "FileAccess.h"

#include "FileError.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTempRandomChars = 6;
constexpr int kTempNameAttempts = 16;

bool IsTempName(std::string_view name)
{
    if (!name.starts_with(kTempFilePrefix) || name.size() != kTempFilePrefix.size() + kTempRandomChars)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempFilePrefix.size()), name.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string TempName(std::random_device& random)
{
    constexpr std::string_view kChars = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string name(kTempFilePrefix);
    for (std::size_t i = 0; i < kTempRandomChars; ++i)
        name += kChars[pick(random)];
    return name;
}

// The file a save to path replaces: path itself (existing or not), or for a symbolic link
// the regular file it leads to, so that the link stays. Nothing when the save must be
// refused: no regular file there, or a link that leads nowhere, in a loop, or to
// something else than a regular file.
std::optional<fs::path> SaveTarget(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (own.type() == fs::file_type::not_found)
        return path;
    if (ec)
        return std::nullopt;
    if (fs::is_regular_file(own))
        return path;
    if (!fs::is_symlink(own))
        return std::nullopt;
    const fs::file_status led = fs::status(path, ec);
    if (ec || !fs::is_regular_file(led))
        return std::nullopt;
    fs::path resolved = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return resolved;
}

#ifndef _WIN32

class Fd {
public:
    explicit Fd(int fd) noexcept
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const noexcept { return fd_; }
    bool Close() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A leftover of a killed save is unlocked; a save that is still under way (in this or
// another process) holds the lock on its temporary file until it has been renamed.
void RemoveLeftovers(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        if (!IsTempName(entry.filename().native()))
            continue;
        const Fd fd(::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        struct stat info = {};
        if (fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)
            && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.c_str());
    }
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates and locks a new temporary file in folder. -1 when that is not possible, with
// errno telling why.
int CreateTemp(const fs::path& folder, fs::path& temp)
{
    std::random_device random;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        temp = folder / TempName(random);
        // O_EXCL: never an existing file, nor a link planted under the name.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Between creating and locking, another save's clean-up may have taken the file
        // for a leftover: then it is no longer under its name, and another name is tried.
        struct stat opened = {};
        struct stat named = {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

void SyncFolder(const fs::path& folder)
{
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

#endif

} // namespace

FileContents ReadBounded(const ReadSome& readSome, std::size_t bound, std::size_t sizeHint)
{
    constexpr std::size_t kFirstChunk = 4096;
    // One byte more than the bound tells a file of exactly the bound from a longer one.
    const std::size_t limit = bound < SIZE_MAX ? bound + 1 : bound;
    std::string bytes(std::max(std::min(sizeHint, limit - 1) + 1, std::min(limit, kFirstChunk)), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used == limit)
                break;
            bytes.resize(std::min(limit, used * 2));
        }
        const std::ptrdiff_t n = readSome(bytes.data() + used, bytes.size() - used);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        used += std::min(static_cast<std::size_t>(n), bytes.size() - used);
    }
    if (used > bound)
        return { FileRead::TooLarge, {} };
    bytes.resize(used);
    return { FileRead::Read, std::move(bytes) };
}

#ifndef _WIN32

FileContents ReadRegularFile(const fs::path& path, std::size_t bound)
{
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info = {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > bound)
        return { FileRead::TooLarge, {} };
    return ReadBounded(
        [&fd](char* buffer, std::size_t n) -> std::ptrdiff_t {
            ssize_t got = 0;
            do
                got = ::read(fd.Get(), buffer, n);
            while (got < 0 && errno == EINTR);
            return got;
        },
        bound, size);
}

FileContents ReadFileStart(const fs::path& path, std::size_t count)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info = {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string bytes(count, '\0');
    std::size_t used = 0;
    while (used < count) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + used, count - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return { FileRead::Read, std::move(bytes) };
}

FileWrite ReplaceFileContents(const fs::path& path, std::string_view bytes)
{
    if (path.empty() || !path.has_filename())
        return FileWrite::Failed;
    const std::optional<fs::path> target = SaveTarget(path);
    if (!target)
        return FileWrite::NotRegularFile;
    struct stat old = {};
    const bool exists = ::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // The rename needs only the folder's permission: the file's own is asked here, with the
    // effective user's rights, as an open for writing would ask them.
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return FileWrite::WriteProtected;
    const fs::path folder = target->parent_path().empty() ? fs::path(".") : target->parent_path();
    RemoveLeftovers(folder);

    fs::path temp;
    Fd fd(CreateTemp(folder, temp));
    if (fd.Get() < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? FileWrite::FolderWriteProtected
                                                                   : FileWrite::Failed;
    // An existing file keeps its owner and group where the system lets us (always as root)
    // and its permissions; the owner first, as a change of owner clears set-ID bits.
    if (exists) {
        if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0
            && ::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither owner nor group could be kept: the file becomes ours, as any new file.
        }
        ::fchmod(fd.Get(), old.st_mode & 07777);
    }
    // The file stays locked until it has its final name (see RemoveLeftovers).
    bool ok = WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = ok && ::rename(temp.c_str(), target->c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    ok = fd.Close() && ok;
    if (!ok)
        return FileWrite::Failed;
    SyncFolder(folder);
    return FileWrite::Written;
}

#else

FileContents ReadRegularFile(const fs::path& path, std::size_t bound)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return {};
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > bound)
        return { FileRead::TooLarge, {} };
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return {};
    return ReadBounded(
        [&in](char* buffer, std::size_t n) -> std::ptrdiff_t {
            in.read(buffer, static_cast<std::streamsize>(n));
            return in.bad() ? -1 : static_cast<std::ptrdiff_t>(in.gcount());
        },
        bound, ec ? 0 : static_cast<std::size_t>(size));
}

FileContents ReadFileStart(const fs::path& path, std::size_t count)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return {};
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (in.bad())
        return {};
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return { FileRead::Read, std::move(bytes) };
}

namespace {

// The read-only attribute stands for the file's write protection on Windows.
bool ReadOnlyAttribute(const fs::path& target)
{
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

} // namespace

FileWrite ReplaceFileContents(const fs::path& path, std::string_view bytes)
{
    if (path.empty() || !path.has_filename())
        return FileWrite::Failed;
    const std::optional<fs::path> target = SaveTarget(path);
    if (!target)
        return FileWrite::NotRegularFile;
    if (ReadOnlyAttribute(*target))
        return FileWrite::WriteProtected;
    const fs::path folder = target->parent_path();
    std::error_code ec;
    // A temporary file that another save still has open cannot be removed here.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (IsTempName(it->path().filename().string()))
            fs::remove(it->path(), ignored);
    }

    std::random_device random;
    fs::path temp;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < kTempNameAttempts && file == nullptr; ++attempt) {
        temp = folder / TempName(random);
        errno = 0;
        file = _wfopen(temp.c_str(), L"wbx"); // never an existing file
        if (file == nullptr && errno != EEXIST)
            return errno == EACCES || errno == EPERM || errno == EROFS ? FileWrite::FolderWriteProtected
                                                                       : FileWrite::Failed;
    }
    if (file == nullptr)
        return FileWrite::Failed;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (ok) {
        const fs::file_status old = fs::status(*target, ec);
        if (!ec && fs::is_regular_file(old))
            fs::permissions(temp, old.permissions(), fs::perm_options::replace, ec);
        ec.clear();
        fs::rename(temp, *target, ec);
        ok = !ec;
    }
    if (!ok)
        fs::remove(temp, ec);
    return ok ? FileWrite::Written : FileWrite::Failed;
}

#endif

std::string_view WhyNotWritten(FileWrite result) noexcept
{
    switch (result) {
    case FileWrite::WriteProtected:
        return files::kFileWriteProtected;
    case FileWrite::FolderWriteProtected:
        return files::kFolderWriteProtected;
    case FileWrite::Written:
    case FileWrite::NotRegularFile:
    case FileWrite::Failed:
        break;
    }
    return {};
}

std::string PathText(const fs::path& path)
{
    constexpr std::size_t kMaxPathText = 255;
    std::string text = Utf8FromPath(path);
    if (text.size() > kMaxPathText) {
        std::size_t cut = kMaxPathText;
        // Back off over UTF-8 continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::filesystem::path PathFromText(std::string_view text) { return PathFromUtf8(text); }

} // namespace velkor
