/*
 * Helpers for tests that work with real files: a temporary folder for each test, reading and
 * writing of exact bytes, and a check for the text of a FileError. A test creates a TempFolder
 * first and builds its paths from it, so everything it writes goes away when the object does.
 * Nothing here is shared between tests.
 */
#pragma once

#include "FileError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace velkor::test {

// The action fails with exactly this text.
inline void ExpectThrows(const std::function<void()>& action, std::string_view text)
{
    try {
        action();
        // Reached when the action did not throw. An exception of another type is not caught here
        // and goes on to the caller.
        ADD_FAILURE() << "expected \"" << text << "\"";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), text);
    }
}

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // Null when no test is running, hence the fallback name.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The random number keeps two runs of the same test at the same time out of each other's
        // folder.
        std::string name = std::string("velkor-") + (info ? info->name() : "test") + "-"
            + std::to_string(std::random_device{}());
        // Parameterized tests have '/' in their names, which would make nested folders, and the
        // destructor would remove just the innermost.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // would end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path)
{
    // Binary mode keeps CR LF as two characters on Windows. A file that can't be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path Fixture(std::string_view name)
{
    return std::filesystem::path(VELKOR_SETTINGS_FIXTURES) / name;
}

// Bare-LF text as it is on disk: every line end becomes CR LF.
inline std::string Crlf(std::string_view text)
{
    // "a\nb" becomes "a\r\nb". A CR already there is kept, so "\r\n" would turn into "\r\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Files other than the given names left in a folder (temporary files of a save).
inline int OtherFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> keep)
{
    // Subfolders count as well, but their contents do not. A name in keep that is not in the
    // folder goes unnoticed.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool kept = false;
        for (std::string_view k : keep)
            kept = kept || name == k;
        if (!kept)
            ++n;
    }
    return n;
}

} // namespace velkor::test
