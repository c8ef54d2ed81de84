/*
 * Checks that saving a file either replaces it whole or leaves the old one as it was, and that
 * reading stops at a size bound. WriteFileAtomically is tested directly and through the save
 * functions of the four file formats, while the bounded reader is fed from made-up sources. Tests
 * put something in a TempFolder, act on it, then compare the bytes and look for stray files.
 * Formats() and kHostile are crossed in one test, where ErrorOf turns exceptions into texts and
 * Describe takes a picture of the path before and after. The tests that need links, signals,
 * limits or child processes are built only on systems other than Windows.
 */
#include "FileAccess.h"
#include "AllInOneFile.h"
#include "ConfigFile.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "RecordingMidiPort.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace velkor;
using velkor::test::OtherFiles;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace fs = std::filesystem;

namespace {

// Covers both starts: a.vki exists and is replaced, b.vki does not and is made.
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
    // A file cannot be renamed over a folder, and the file inside shows that the folder was not
    // emptied or removed to make room.
    fs::create_directory(dir / "taken.vki");
    WriteBytes(dir / "taken.vki" / "inside", "x");
    EXPECT_FALSE(WriteFileAtomically(dir / "taken.vki", "new"));
    EXPECT_EQ(ReadBytes(dir / "taken.vki" / "inside"), "x");
    EXPECT_EQ(OtherFiles(dir.Path(), { "taken.vki" }), 0);
    // An empty path has to be reported by the return value as well.
    EXPECT_FALSE(WriteFileAtomically("", "new"));
}

#ifndef _WIN32
TEST(WriteFileAtomically, KeepsPermissionsAndFollowsLinks)
{
    const TempFolder dir;
    WriteBytes(dir / "real.vkk", "old");
    // Mode 0640 differs from the 0644 a new file gets under the usual umask, so the check fails if
    // the mode is not carried over to the replacement.
    fs::permissions(dir / "real.vkk", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link is relative to its own folder, not to the working directory. A plain rename onto
    // link.vkk would turn the link into a regular file and leave real.vkk old.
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
    // Passing the limit raises SIGXFSZ, which ends the process by default. It is ignored before
    // the limit is lowered, so that a write past the limit fails with an error instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit changes. A process without privileges may raise it again up to the
        // hard limit, which the destructor relies on.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so the signal is still ignored for as long as the low limit
    // holds.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would put the old limit and handler back a second time, when it ends.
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

// Each format has its own text for a failed save, and the user's earlier file has to outlive the
// failure.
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
        // Written before the limit starts, as its 23 bytes would not fit into 8.
        WriteBytes(path, "the file that was there");
        std::string error;
        {
            // The limit holds for the whole process, so the block ends before the expectations,
            // whose output may itself go to a file.
            const FileSizeLimit limit(8);
            try {
                c.save(path);
            } catch (const FileError& e) {
                // If save does not throw, error stays empty and the comparison below fails.
                error = e.what();
            }
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadBytes(path), "the file that was there");
        // The folder is shared by the cases, so files from earlier rounds are expected too.
        EXPECT_EQ(OtherFiles(dir.Path(), { "piano.vki", "stage.vkk", "show.vka", "velkor.ini" }), 0);
    }
}

// What a hostile name is, and what loading and saving it must give.
enum class Load { Loads, CantOpen, NoHeader };
enum class Save { Saves, Refused };

struct Hostile {
    const char* name;
    Load load;
    Save save;
    // Puts the thing at path; valid is the bytes of a good file of the format.
    std::function<void(const fs::path& path, const std::string& valid)> make;
    // Set where the name is to be filled up to 255 bytes; the other rows leave it out.
    bool longName = false;
};

// A format: a good file, and its three texts.
struct Format {
    const char* extension;
    std::string valid;
    std::function<void(const fs::path&)> load;
    std::function<void(const fs::path&)> save;
    std::string_view cantOpen, noHeader, cantSave;
};

// The good bytes come from the writers themselves, given default objects. The save functions write
// equal objects, so after a successful save the file has to match valid byte for byte.
std::vector<Format> Formats()
{
    std::ostringstream instrument, keyboard, allInOne, config;
    WriteInstrument(instrument, Instrument{});
    WriteKeyboard(keyboard, MasterKeyboard{});
    WriteAllInOne(allInOne, MasterKeyboard{});
    // The same config is written to the stream and captured by copy in the save function, which
    // outlives this call.
    Config c;
    SetText(c.midiInName, "Test In");
    SetText(c.midiOutName, "Test Out");
    WriteConfig(config, c);
    return {
        { "vki", instrument.str(),
            [](const fs::path& p) {
                Instrument i;
                LoadInstrument(p, i);
            },
            [](const fs::path& p) {
                Instrument i;
                SaveInstrument(p, i);
            },
            files::kCantOpenInstrument, files::kBadInstrumentVersion, files::kCantSaveInstrument },
        { "vkk", keyboard.str(),
            [](const fs::path& p) {
                MasterKeyboard k;
                LoadKeyboard(p, k);
            },
            [](const fs::path& p) {
                MasterKeyboard k;
                SaveKeyboard(p, k);
            },
            files::kCantOpenKeyboard, files::kBadKeyboardVersion, files::kCantSaveKeyboard },
        { "vka", allInOne.str(),
            [](const fs::path& p) {
                MasterKeyboard k;
                LoadAllInOne(p, k);
            },
            [](const fs::path& p) {
                MasterKeyboard k;
                SaveAllInOne(p, k);
            },
            files::kCantOpenAllInOne, files::kBadAllInOneVersion, files::kCantSaveAllInOne },
        { "ini", config.str(),
            [](const fs::path& p) {
                const RecordingMidiService midi;
                Config read;
                LoadConfig(p, read, midi);
            },
            [c](const fs::path& p) { SaveConfig(p, c); }, files::kCantReadConfig, files::kIncompatibleConfig,
            files::kCantWriteConfig },
    };
}

// An empty result means that the action succeeded. Only FileError is caught: another exception
// type leaves this function and makes the test fail.
std::string ErrorOf(const std::function<void(const fs::path&)>& action, const fs::path& path)
{
    try {
        action(path);
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

// What is at path, told without reading anything but a small regular file.
std::string Describe(const fs::path& path)
{
    std::error_code ec;
    // This looks at the entry itself and does not follow a link. FIFOs, sockets and devices are
    // told by type alone, because opening a FIFO could block and /dev/zero never ends.
    const fs::file_status own = fs::symlink_status(path, ec);
    std::string text = std::to_string(static_cast<int>(own.type()));
    if (fs::is_symlink(own)) {
        text += " -> " + fs::read_symlink(path, ec).string();
        // Following a dangling link or a loop fails, but the error code overload gives a type
        // instead of throwing, and that type is the same before and after.
        text += " " + std::to_string(static_cast<int>(fs::status(path, ec).type()));
        const fs::path led = fs::read_symlink(path, ec);
        // A relative target would be looked up from the working directory, so only absolute ones
        // such as /dev/zero are checked here.
        if (led.is_absolute())
            text += " " + std::to_string(static_cast<int>(fs::symlink_status(led, ec).type()));
    } else if (fs::is_regular_file(own)) {
        const auto size = fs::file_size(path, ec);
        text += " " + std::to_string(size);
        // The 1 GB file is told by its size only; small files add their contents, so a changed
        // byte shows.
        if (size < 4096)
            text += " " + ReadBytes(path);
    } else if (fs::is_directory(own)) {
        // Reads the file that the folder row of kHostile puts there.
        text += " " + ReadBytes(path / "inside");
    }
    return text;
}

void MakeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the closing zero, which the zeroed address already holds.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    path.native().copy(address.sun_path, path.native().size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

// A refused save goes with a name that leads to no regular file, and a dangling link is not filled
// in by making its target. The big sparse file is a regular one, so it can be replaced although it
// cannot be loaded.
const Hostile kHostile[] = {
    { "FIFO", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); } },
    { "link to /dev/zero", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) { fs::create_symlink("/dev/zero", p); } },
    { "folder", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) {
            fs::create_directory(p);
            WriteBytes(p / "inside", "x");
        } },
    { "socket", Load::CantOpen, Save::Refused, [](const fs::path& p, auto&) { MakeSocket(p); } },
    { "dangling link", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) { fs::create_symlink("missing", p); } },
    { "link loop", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) {
            // Two links point at each other: x.vki to x.vki-2 and back.
            fs::create_symlink(p.filename().string() + "-2", p);
            fs::create_symlink(p.filename(), p.string() + "-2");
        } },
    { "1 GB sparse file with a good start", Load::NoHeader, Save::Saves,
        [](const fs::path& p, const std::string& valid) {
            WriteBytes(p, valid);
            // Growing the file adds zeros up to 1,073,741,824 bytes, which take no disk space
            // where the file system supports sparse files. The good start alone must not make it
            // load.
            fs::resize_file(p, std::uintmax_t{ 1 } << 30);
        } },
    { "255-byte name", Load::Loads, Save::Saves,
        [](const fs::path& p, const std::string& valid) { WriteBytes(p, valid); }, true },
    { "link to /dev/null", Load::CantOpen, Save::Refused,
        [](const fs::path& p, auto&) { fs::create_symlink("/dev/null", p); } },
};

// Nine kinds times four formats give 36 rounds, each in a folder of its own.
TEST(HostileFiles, NeverHangNeverReplaceAndGiveTheUsualTexts)
{
    for (const Format& format : Formats()) {
        for (const Hostile& kind : kHostile) {
            SCOPED_TRACE(std::string(kind.name) + " as ." + format.extension);
            const TempFolder dir;
            std::string name = std::string("x.") + format.extension;
            // "x.vki" has 5 characters, so 250 are put in front. At 255 bytes, the usual limit for
            // a name, a temporary name made by adding to the target's would be too long.
            if (kind.longName)
                name.insert(0, 255 - name.size(), 'n');
            const fs::path path = dir / name;
            kind.make(path, format.valid);
            const std::string before = Describe(path);
            // Listed after make, because a kind may put more than one entry there, as the link
            // loop does.
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.Path()))
                names.push_back(entry.path().filename().string());
            // Counts new entries only. A change to the path itself is caught by Describe or
            // ReadBytes.
            const auto othersThanBefore = [&] {
                int n = 0;
                for (const auto& entry : fs::directory_iterator(dir.Path()))
                    n += std::find(names.begin(), names.end(), entry.path().filename().string())
                        == names.end();
                return n;
            };

            // Loading comes first, since a successful save replaces the thing under test.
            const std::string loadError = ErrorOf(format.load, path);
            switch (kind.load) {
            case Load::Loads:
                EXPECT_EQ(loadError, "");
                break;
            case Load::CantOpen:
                EXPECT_EQ(loadError, format.cantOpen);
                break;
            case Load::NoHeader:
                EXPECT_EQ(loadError, format.noHeader);
                break;
            }
            EXPECT_EQ(Describe(path), before);

            const std::string saveError = ErrorOf(format.save, path);
            if (kind.save == Save::Refused) {
                EXPECT_EQ(saveError, format.cantSave);
                EXPECT_EQ(Describe(path), before);
            } else {
                EXPECT_EQ(saveError, "");
                // For the sparse file this also shows that the size has shrunk from 1 GB to that
                // of a good file.
                EXPECT_EQ(ReadBytes(path), format.valid);
            }
            EXPECT_EQ(othersThanBefore(), 0);
            // Run as root, a save that renamed over the target of the link would replace the
            // device for the whole system.
            EXPECT_TRUE(fs::is_character_file("/dev/null"));
        }
    }
}

TEST(WriteFileAtomically, KeepsOwnerAndGroupOfTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const TempFolder dir;
    WriteBytes(dir / "theirs.vkk", "old");
    // The numbers need no matching accounts. Root makes the new file, so without a step that hands
    // it over it would belong to root after the rename.
    ASSERT_EQ(::chown((dir / "theirs.vkk").c_str(), 4321, 4322), 0);
    ASSERT_TRUE(WriteFileAtomically(dir / "theirs.vkk", "new"));
    struct stat info = {};
    ASSERT_EQ(::stat((dir / "theirs.vkk").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

// Counts by prefix, so that leftovers can be told from the target while a child is saving.
int TempFiles(const fs::path& folder)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().filename().string().starts_with(kTempFilePrefix);
    return n;
}

TEST(WriteFileAtomically, AKilledSaveLeavesNothingAfterTheNextSave)
{
    const TempFolder dir;
    const fs::path target = dir / "show.vka";
    // Two MiB keep each write going long enough for the kill to land in it.
    const std::string first(std::size_t{ 2 } << 20, 'a');
    const std::string second(std::size_t{ 2 } << 20, 'b');
    ASSERT_TRUE(WriteFileAtomically(target, first));
    int leftovers = 0;
    // Even rounds write second and odd rounds first, so the new contents usually differ from those
    // already there.
    for (int round = 0; round < 10; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves until it is killed and so never returns into the test framework.
        if (child == 0) {
            for (;;)
                WriteFileAtomically(target, round % 2 == 0 ? second : first);
        }
        // Killed while one of its temporary files is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline keeps the test from waiting forever if no temporary file ever shows up.
        while (TempFiles(dir.Path()) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Counted after waitpid, when the child can no longer add or rename files.
        leftovers += TempFiles(dir.Path());
        const std::string now = ReadBytes(target);
        // Either text is right, as the child may have finished saves before it was killed. A mixed
        // or short file is not.
        EXPECT_TRUE(now == first || now == second) << "torn file of " << now.size() << " bytes";
    }
    // Without a single leftover the cleaning below would have nothing to prove.
    EXPECT_GT(leftovers, 0) << "no save was killed while writing";

    // The system drops a process's file locks when it dies, so this save can tell the leftovers
    // from files still being written.
    ASSERT_TRUE(WriteFileAtomically(target, "after"));
    EXPECT_EQ(OtherFiles(dir.Path(), { "show.vka" }), 0);
    EXPECT_EQ(ReadBytes(target), "after");
}

TEST(WriteFileAtomically, AFileThatAnotherSaveIsWritingIsNoLeftover)
{
    // A save under way holds the lock on its temporary file: a save of another file in the
    // same folder (another instance of the program) must not take it away.
    const TempFolder dir;
    // Twenty saves of 8 MiB write 160 MiB, which gives the small saves time to overlap with them.
    const std::string big(std::size_t{ 8 } << 20, 'a');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors, exit handlers and the output
    // buffers it copied from the parent.
    if (child == 0) {
        bool ok = true;
        // The call stands before "&& ok", so an earlier failure does not stop the later saves.
        for (int i = 0; i < 20; ++i)
            ok = WriteFileAtomically(dir / "big.vka", big) && ok;
        ::_exit(ok ? 0 : 1);
    }
    bool ok = true;
    int status = 0;
    // With WNOHANG the result is 0 while the child runs, so small saves go on for its whole life.
    // If one of them removed the big temporary file, the child's rename would fail and its exit
    // status would be 1.
    while (::waitpid(child, &status, WNOHANG) == 0)
        ok = WriteFileAtomically(dir / "small.vki", "x") && ok;
    EXPECT_TRUE(ok);
    // The exit status has a meaning only if the child ended normally, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a save of the other process failed";
    EXPECT_EQ(ReadBytes(dir / "big.vka"), big);
}
#endif

struct BoundedCase {
    const char* name;
    // If set, the source never ends and sourceBytes is not used.
    bool endless;
    std::size_t sourceBytes;
    std::size_t chunk; // bytes a read gives at most
    std::size_t bound;
    FileRead result;
};

TEST(ReadBounded, StopsAtTheBoundWhateverTheSource)
{
    // A source of exactly 10 bytes in chunks of 3 gives 3, 3, 3 and 1, then 0 for the end, and is
    // accepted. With 11 bytes it is too large, so the reader has to ask beyond the bound to tell
    // the two apart.
    const BoundedCase cases[] = {
        { "empty", false, 0, 1, 10, FileRead::Read },
        { "under the bound in short reads", false, 9, 2, 10, FileRead::Read },
        { "exactly the bound", false, 10, 3, 10, FileRead::Read },
        { "one byte above", false, 11, 100, 10, FileRead::TooLarge },
        { "endless", true, 0, 7, 10, FileRead::TooLarge },
        { "endless in big reads", true, 0, 1 << 16, kMaxFileBytes, FileRead::TooLarge },
        { "exactly the real bound", false, kMaxFileBytes, 1 << 16, kMaxFileBytes, FileRead::Read },
    };
    for (const BoundedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = c.sourceBytes;
        std::size_t given = 0;
        // The source returns how many bytes it put into the buffer, 0 at the end and a negative
        // number on failure.
        const FileContents contents = ReadBounded(
            [&](char* buffer, std::size_t n) -> std::ptrdiff_t {
                // Never more than the n asked for, so the buffer cannot overrun.
                std::size_t take = std::min(n, c.chunk);
                if (!c.endless)
                    take = std::min(take, size - given);
                // The letter depends on the position in the whole source, not in the chunk: byte 0
                // is 'a', byte 27 is 'b'. A lost, doubled or swapped chunk therefore shows in the
                // comparison below, unless it shifts by a multiple of 26.
                for (std::size_t i = 0; i < take; ++i)
                    buffer[i] = static_cast<char>('a' + (given + i) % 26);
                given += take;
                return static_cast<std::ptrdiff_t>(take);
            },
            c.bound);
        EXPECT_EQ(contents.result, c.result);
        // One byte beyond the bound is enough to know that the source is too large, so at most 11
        // are taken for a bound of 10.
        EXPECT_LE(given, c.bound + 1);
        if (c.result == FileRead::Read) {
            // Asserted before the loop, which indexes up to size.
            ASSERT_EQ(contents.bytes.size(), size);
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(contents.bytes[i], static_cast<char>('a' + i % 26));
        } else {
            // A source that is too large gives no partial contents.
            EXPECT_TRUE(contents.bytes.empty());
        }
    }
    // A failing read has a result of its own, distinct from an empty source, which counts as read.
    EXPECT_EQ(
        ReadBounded([](char*, std::size_t) -> std::ptrdiff_t { return -1; }).result, FileRead::NotReadable);
}

} // namespace
