// Where a save writes: the file that was loaded or chosen, whatever the length of its path,
// and never over a file that the user may not write.
#include "AllInOneFile.h"
#include "ConfigFile.h"
#include "FileAccess.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "RecordPath.h"
#include "TestFiles.h"

#ifndef _WIN32
#include "OrdinaryUser.h"
#endif

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace velkor;
using velkor::test::ExpectThrows;
using velkor::test::OtherFiles;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace fs = std::filesystem;

namespace {

// The message of a refused save: what could not be saved, a line feed, then the reason.
std::string Joined(std::string_view cantSave, std::string_view reason)
{
    return std::string(cantSave) + "\n" + std::string(reason);
}

// A folder inside dir whose path is exactly length bytes long.
fs::path FolderOfLength(const TempFolder& dir, std::size_t length)
{
    // The slash is part of the count: with a base of 30 bytes, a length of 200 takes 170 letters.
    // The base has to be shorter than the wanted length, as the unsigned subtraction would wrap
    // around otherwise.
    const std::string base = dir.Path().string() + "/";
    fs::path folder = base + std::string(length - base.size(), 'f');
    fs::create_directories(folder);
    return folder;
}

// The three formats' Save As, Save and Load over a keyboard record, the instrument being
// the current section's.
struct Format {
    const char* name;
    std::string_view cantSave;
    std::function<void(const fs::path&, MasterKeyboard&)> saveAs;
    // Takes the record as const: a save without a path finds its target from the stored name and
    // leaves the record as it is.
    std::function<void(const MasterKeyboard&)> save;
    std::function<void(const fs::path&, MasterKeyboard&)> load;
    std::function<std::string_view(const MasterKeyboard&)> fileName;
};

// One table lets the long-path test run the same steps for all three formats, each through its own
// file name field.
const Format kFormats[] = {
    { "instrument", files::kCantSaveInstrument,
        [](const fs::path& p, MasterKeyboard& k) { SaveInstrument(p, k.sections[0].instrument); },
        [](const MasterKeyboard& k) { SaveInstrument(k.sections[0].instrument); },
        [](const fs::path& p, MasterKeyboard& k) { LoadInstrument(p, k.sections[0].instrument); },
        [](const MasterKeyboard& k) { return GetText(k.sections[0].instrument.fileName); } },
    { "keyboard", files::kCantSaveKeyboard, [](const fs::path& p, MasterKeyboard& k) { SaveKeyboard(p, k); },
        [](const MasterKeyboard& k) { SaveKeyboard(k); },
        [](const fs::path& p, MasterKeyboard& k) { LoadKeyboard(p, k); },
        [](const MasterKeyboard& k) { return GetText(k.keyboardFileName); } },
    { "all in one", files::kCantSaveAllInOne,
        [](const fs::path& p, MasterKeyboard& k) { SaveAllInOne(p, k); },
        [](const MasterKeyboard& k) { SaveAllInOne(k); },
        [](const fs::path& p, MasterKeyboard& k) { LoadAllInOne(p, k); },
        [](const MasterKeyboard& k) { return GetText(k.allInOneFileName); } },
};

// Gives the text of the FileError thrown, or an empty string when the action succeeds, so a save
// that should have been refused fails the comparison. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

TEST(LongPaths, SaveWritesTheWholePathNeverTheCutName)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const TempFolder dir;
        const fs::path folder = FolderOfLength(dir, 200);
        // 200 bytes of folder, a slash, 90 letters and the extension make 295 bytes, 40 more than
        // the record keeps.
        const fs::path whole = folder / (std::string(90, 'n') + ".vkx");
        const std::string cut = whole.string().substr(0, 255);
        // The first 255 bytes of the path are themselves a valid name in the same folder, with 54
        // letters. A save that trusted the record's text would overwrite this file.
        WriteBytes(cut, "somebody else's file");

        MasterKeyboard keyboard;
        format.saveAs(whole, keyboard);
        EXPECT_EQ(format.fileName(keyboard), cut); // the record keeps the cut copy
        // Both fields are changed because the formats store different parts: an instrument file
        // holds the program, a keyboard file the velocity offset, an all-in-one file both. The
        // checks at the end follow that split.
        keyboard.sections[0].instrument.layers[0].program = 42;
        keyboard.velocityOffset = 42;
        format.save(keyboard);
        MasterKeyboard loaded;
        format.load(whole, loaded);
        EXPECT_EQ(format.fileName(loaded), cut);
        format.save(loaded); // a load remembers the whole path too
        EXPECT_EQ(ReadBytes(cut), "somebody else's file");
        // Apart from the saved file and the one at the cut name nothing may be left in the folder,
        // such as a file used on the way.
        EXPECT_EQ(OtherFiles(folder, { whole.filename().string(), fs::path(cut).filename().string() }), 0);
        // Compared as text through a string_view; comparing the char pointers would compare
        // addresses.
        const std::string_view name = format.name;
        if (name != "keyboard") {
            EXPECT_EQ(loaded.sections[0].instrument.layers[0].program, 42);
        }
        if (name != "instrument") {
            EXPECT_EQ(loaded.velocityOffset, 42);
        }
    }
}

TEST(LongPaths, ANameThatMayStandForAnotherFileIsRefused)
{
    const TempFolder dir;
    const fs::path folder = FolderOfLength(dir, 200);
    // Two files whose paths share their first 255 bytes.
    const fs::path first = folder / (std::string(80, 'n') + "1.vki");
    // The names differ at byte 282, well past the 255 that the record keeps, so both records end
    // up with the same text.
    const fs::path second = folder / (std::string(80, 'n') + "2.vki");
    Instrument a;
    Instrument b;
    SaveInstrument(first, a);
    SaveInstrument(second, b);
    ASSERT_EQ(GetText(a.fileName), GetText(b.fileName));
    const std::string before = ReadBytes(first);
    b.layers[0].program = 9;
    // The cut text now stands for two files, and the record cannot say which one it means. The
    // save is refused even though this instrument was the last one saved; picking a file could
    // overwrite the wrong one.
    ExpectThrows([&] { SaveInstrument(b); }, Joined(files::kCantSaveInstrument, files::kNameTooLong));
    EXPECT_EQ(ReadBytes(first), before);

    // A text at the cut length that no load or save gave: nothing is known to be its file.
    Instrument unknown;
    // 200 bytes, the slash and 54 letters are exactly 255. Such a text may be a whole path or the
    // start of a longer one, and with no load or save behind it that stays open.
    SetText(unknown.fileName, (folder / std::string(54, 'u')).string());
    ExpectThrows([&] { SaveInstrument(unknown); }, Joined(files::kCantSaveInstrument, files::kNameTooLong));
    EXPECT_FALSE(fs::exists(folder / std::string(54, 'u')));
}

TEST(LongPaths, AWholePathOfTheCutLengthIsItsOwnFile)
{
    const TempFolder dir;
    const fs::path folder = FolderOfLength(dir, 200);
    // Cutting at 255 without splitting a UTF-8 character of up to four bytes leaves 252 to 255
    // bytes. 251 is thus just too short to be a cut path, while 252 and 255 could be one.
    for (std::size_t length : { 251, 252, 255 }) {
        SCOPED_TRACE(length);
        const fs::path path = folder / std::string(length - 201, 'w');
        ASSERT_EQ(path.string().size(), length);
        EXPECT_EQ(RecordPathText(path), path.string());
        // The path went through RecordPathText on the line before, so a text that could have been
        // cut is known to be whole here. The short name below needs no such step.
        EXPECT_EQ(RecordPathOf(path.string()), path);
    }
    EXPECT_EQ(RecordPathOf("short.vki"), fs::path("short.vki"));
}

#ifndef _WIN32

// How each protected case is made, and what a save over it gives.
struct Protected {
    const char* name;
    FileWrite result;
    std::string_view reason;
    // Gets the folder and a writable file in it, and sets up the protection. The lambdas capture
    // nothing, so a plain function pointer holds them.
    void (*make)(const fs::path& folder, const fs::path& file);
};

const Protected kProtected[] = {
    { "write-protected file", FileWrite::WriteProtected, files::kFileWriteProtected,
        [](const fs::path&, const fs::path& file) { ::chmod(file.c_str(), 0444); } },
    { "link to a write-protected file", FileWrite::WriteProtected, files::kFileWriteProtected,
        [](const fs::path& folder, const fs::path& file) {
            const fs::path real = folder / "real";
            fs::rename(file, real);
            ::chmod(real.c_str(), 0444);
            // The link takes the old name of the file and points to "real" relative to its own
            // folder. The protection sits on the target, so a save must look through the link;
            // replacing the link itself would get past it.
            fs::create_symlink("real", file);
        } },
    { "writable file, read-only folder", FileWrite::FolderWriteProtected, files::kFolderWriteProtected,
        [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0555); } },
    { "new file, read-only folder", FileWrite::FolderWriteProtected, files::kFolderWriteProtected,
        [](const fs::path& folder, const fs::path& file) {
            // No file to protect is left, so the reason has to come from the folder alone.
            fs::remove(file);
            ::chmod(folder.c_str(), 0555);
        } },
};

TEST(ProtectedFiles, ASaveIsRefusedWithTheReasonAndChangesNothing)
{
    for (const Protected& c : kProtected) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        const fs::path folder = dir / "mine";
        fs::create_directory(folder);
        const fs::path file = folder / "piano.vki";
        WriteBytes(file, "the user's file");
        ::chmod(dir.Path().c_str(), 0755);
        // Folder and file are handed over before the protection is made, so that a refusal comes
        // from the permission bits and not from a foreign owner.
        test::OrdinaryUser::Own(folder);
        test::OrdinaryUser::Own(file);
        c.make(folder, file);
        // Asked after make, because the new-file case has removed the file by then.
        const bool existed = fs::exists(file);
        {
            // Permission bits do not hold root back, so the saves run as an ordinary user. The
            // block ends that before the results are checked.
            const test::OrdinaryUser user;
            // GTEST_SKIP leaves the whole test, not just this row.
            if (!user.Bound())
                GTEST_SKIP() << test::OrdinaryUser::WhyNot();
            EXPECT_EQ(ReplaceFileContents(file, "new"), c.result);
            Instrument inst;
            EXPECT_EQ(
                ErrorOf([&] { SaveInstrument(file, inst); }), Joined(files::kCantSaveInstrument, c.reason));
            // The refused save above has already put the path into the record, so this one aims at
            // the same protected file.
            EXPECT_EQ(ErrorOf([&] { SaveInstrument(inst); }), Joined(files::kCantSaveInstrument, c.reason));
            EXPECT_EQ(
                ErrorOf([&] { SaveConfig(file, Config{}); }), Joined(files::kCantWriteConfig, c.reason));
        }
        EXPECT_EQ(fs::exists(file), existed);
        if (existed) {
            EXPECT_EQ(ReadBytes(file), "the user's file");
        }
        // "real" is the target in the link case; the other cases do not have it, which does no
        // harm to the count.
        EXPECT_EQ(OtherFiles(folder, { "piano.vki", "real" }), 0);
        ::chmod(folder.c_str(), 0755);
    }
}

TEST(ProtectedFiles, TheFilesOwnerMayStillSaveAWritableFile)
{
    const TempFolder dir;
    const fs::path file = dir / "piano.vki";
    WriteBytes(file, "old");
    ::chmod(dir.Path().c_str(), 0755);
    // The folder is handed over as well: as the read-only folder case shows, a writable file alone
    // is not enough for a save.
    test::OrdinaryUser::Own(dir.Path());
    test::OrdinaryUser::Own(file);
    ::chmod(file.c_str(), 0640);
    const test::OrdinaryUser user;
    if (!user.Bound())
        GTEST_SKIP() << test::OrdinaryUser::WhyNot();
    EXPECT_EQ(ReplaceFileContents(file, "new"), FileWrite::Written);
    EXPECT_EQ(ReadBytes(file), "new");
    // The old permissions must survive the save. 0640 differs from the 0644 that a newly made file
    // commonly gets, so a replacement that did not carry them over would show.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
}

#else

TEST(ProtectedFiles, AReadOnlyFileIsRefusedWithTheReasonAndChangesNothing)
{
    const TempFolder dir;
    const fs::path file = dir / "piano.vki";
    WriteBytes(file, "the user's file");
    // On Windows the write bits stand for the read-only attribute, which is set once all of them
    // are removed.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
        fs::perm_options::remove);
    EXPECT_EQ(ReplaceFileContents(file, "new"), FileWrite::WriteProtected);
    Instrument inst;
    EXPECT_EQ(ErrorOf([&] { SaveInstrument(file, inst); }),
        Joined(files::kCantSaveInstrument, files::kFileWriteProtected));
    EXPECT_EQ(ReadBytes(file), "the user's file");
    EXPECT_EQ(OtherFiles(dir.Path(), { "piano.vki" }), 0);
    // The attribute is taken off again because Windows refuses to delete a read-only file.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#endif

} // namespace
