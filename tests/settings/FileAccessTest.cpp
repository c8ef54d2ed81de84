#include "FileAccess.h"
#include "AllInOneFile.h"
#include "ConfigFile.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace velkor;
using velkor::test::OtherFiles;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace fs = std::filesystem;

namespace {

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile)
{
    const TempFolder dir;
    WriteBytes(dir / "a.vki", "old contents");
    ASSERT_TRUE(WriteFileAtomically(dir / "a.vki", "new"));
    EXPECT_EQ(ReadBytes(dir / "a.vki"), "new");
    ASSERT_TRUE(WriteFileAtomically(dir / "b.vki", "made"));
    EXPECT_EQ(ReadBytes(dir / "b.vki"), "made");
    EXPECT_EQ(OtherFiles(dir.Path(), { "a.vki", "b.vki" }), 0);
}

TEST(WriteFileAtomically, AFailedRenameLeavesNoTemporaryFile)
{
    const TempFolder dir;
    fs::create_directory(dir / "taken.vki");
    WriteBytes(dir / "taken.vki" / "inside", "x");
    EXPECT_FALSE(WriteFileAtomically(dir / "taken.vki", "new"));
    EXPECT_EQ(ReadBytes(dir / "taken.vki" / "inside"), "x");
    EXPECT_EQ(OtherFiles(dir.Path(), { "taken.vki" }), 0);
    EXPECT_FALSE(WriteFileAtomically("", "new"));
}

#ifndef _WIN32
TEST(WriteFileAtomically, KeepsPermissionsAndFollowsLinks)
{
    const TempFolder dir;
    WriteBytes(dir / "real.vkk", "old");
    fs::permissions(dir / "real.vkk", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.vkk", dir / "link.vkk");
    ASSERT_TRUE(WriteFileAtomically(dir / "link.vkk", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.vkk"));
    EXPECT_EQ(ReadBytes(dir / "real.vkk"), "new");
    EXPECT_EQ(fs::status(dir / "real.vkk").permissions(),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(OtherFiles(dir.Path(), { "real.vkk", "link.vkk" }), 0);
}

// Files may grow to a few bytes only while this lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

struct SaveCase {
    const char* file;
    std::string_view error;
    std::function<void(const fs::path&)> save;
};

TEST(Save, AFailedWriteReportsTheTextAndKeepsTheOldFile)
{
    const SaveCase cases[] = {
        { "piano.vki", files::kCantSaveInstrument,
            [](const fs::path& p) {
                Instrument inst;
                SaveInstrument(p, inst);
            } },
        { "stage.vkk", files::kCantSaveKeyboard,
            [](const fs::path& p) {
                MasterKeyboard kb;
                SaveKeyboard(p, kb);
            } },
        { "show.vka", files::kCantSaveAllInOne,
            [](const fs::path& p) {
                MasterKeyboard kb;
                SaveAllInOne(p, kb);
            } },
        { "velkor.ini", files::kCantWriteConfig, [](const fs::path& p) { SaveConfig(p, Config{}); } },
    };
    const TempFolder dir;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir / c.file;
        WriteBytes(path, "the file that was there");
        std::string error;
        {
            const FileSizeLimit limit(8);
            try {
                c.save(path);
            } catch (const FileError& e) {
                error = e.what();
            }
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadBytes(path), "the file that was there");
        EXPECT_EQ(OtherFiles(dir.Path(), { "piano.vki", "stage.vkk", "show.vka", "velkor.ini" }), 0);
    }
}
#endif

} // namespace
