#include "FileAccess.h"

#include "Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velkor {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Creates a file that did not exist before (never opens or truncates an existing one,
// nor follows a link planted under the temporary name).
std::FILE* CreateNew(const fs::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

bool SyncToDisk(std::FILE* f)
{
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fsync(fileno(f)) == 0;
#endif
}

} // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes)
{
    if (path.empty() || !path.has_filename())
        return false;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    const fs::path folder = target.parent_path();

    std::random_device random;
    fs::path temp;
    std::FILE* raw = nullptr;
    for (int attempt = 0; attempt < 16 && raw == nullptr; ++attempt) {
        const std::string suffix = std::to_string(random() & 0xFFFFFFu);
        fs::path name = ".";
        name += target.filename().native();
        name += "." + suffix + ".tmp";
        temp = folder / name;
        errno = 0;
        raw = CreateNew(temp);
        if (raw == nullptr && errno != EEXIST)
            return false;
    }
    if (raw == nullptr)
        return false;

    bool ok = true;
    {
        std::unique_ptr<std::FILE, FileCloser> file(raw);
        ok = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
        ok = ok && std::fflush(raw) == 0;
        ok = ok && SyncToDisk(raw);
        ok = std::fclose(file.release()) == 0 && ok;
    }
    if (ok) {
        const fs::file_status old = fs::status(target, ec);
        if (!ec && fs::is_regular_file(old))
            fs::permissions(temp, old.permissions(), fs::perm_options::replace, ec);
        ec.clear();
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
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

bool OpenForReading(std::ifstream& file, const fs::path& path)
{
    std::error_code ec;
    if (path.empty() || fs::is_directory(path, ec))
        return false;
    file.open(path, std::ios::binary);
    return file.is_open();
}

} // namespace velkor
