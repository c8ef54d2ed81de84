/*
 * Checks set lists from text up to opened songs. The first tests parse and write on string
 * streams, the later ones go through real files with SaveSetList and LoadSetList, and the last
 * hands the loaded lines to LoadSetListEntries, which opens what they name. A bad list fails as a
 * whole with an exception, while a bad entry keeps its error text and leaves its neighbours
 * usable. Each test builds its own input, so the tests can run in any order.
 */
#include "SetListFile.h"
#include "AllInOneFile.h"
#include "FileAccess.h"
#include "FileError.h"
#include "TestFiles.h"
#include "Utf8Path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace velkor;
using velkor::test::Crlf;
using velkor::test::ExpectThrows;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

// Parses from memory, so the bytes reach ReadSetList exactly as written, with no file layer or
// line end translation between.
std::vector<SetListLine> Read(const std::string& bytes)
{
    std::istringstream in(bytes);
    return ReadSetList(in);
}

// The line must bring its own line end, since the copies are joined with nothing between them.
std::string Repeated(std::string_view line, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += line;
    return s;
}

// The CR LF is what WriteSetList puts out, so this also serves as the start of expected output.
const std::string kHeader = "VELKOR SETLIST V1.0\r\n";

} // namespace

TEST(SetListFile, ReadsEntriesNamesCommentsAndBothLineEnds)
{
    // Only the first tab splits a line: "/abs/ballad.vka\tBallad\tslow" gives the name
    // "Ballad\tslow". The blank line and the comment leave no entry, so seven lines of text give
    // four entries including the header's none.
    const std::vector<SetListLine> want = { { "intro.vka", "" }, { "/abs/ballad.vka", "Ballad\tslow" },
        { "sub dir/rock.vka", "Rock & Roll" }, { "utf8 \xC3\xA9.vka", "" } };
    // The last line has no line end on purpose: it must still count as an entry.
    const std::string text = "VELKOR SETLIST V1.0\n"
                             "intro.vka\n"
                             "\n"
                             "# a comment\n"
                             "/abs/ballad.vka\tBallad\tslow\n"
                             "sub dir/rock.vka\tRock & Roll\n"
                             "utf8 \xC3\xA9.vka";
    EXPECT_EQ(Read(text), want);
    EXPECT_EQ(Read(Crlf(text)), want);
    EXPECT_EQ(Read("\xEF\xBB\xBF" + text), want); // an editor's byte order mark
}

TEST(SetListFile, WritesCrLfAndReadsBackTheSame)
{
    // The last three entries are the awkward ones: a file name that looks like a comment, a name
    // without a file, and an entry with neither.
    const std::vector<SetListLine> lines = { { "a.vka", "" }, { "b.vka", "Name\twith tab" },
        { "#hash.vka", "" }, { "", "empty file" }, { "", "" } };
    std::ostringstream out;
    WriteSetList(out, lines);
    // "#hash.vka" gets "./" in front, or it would be read back as a comment. The empty entry
    // becomes a lone tab, because a blank line would be skipped and the later entries would move
    // up.
    EXPECT_EQ(out.str(), kHeader + "a.vka\r\nb.vka\tName\twith tab\r\n./#hash.vka\r\n\tempty file\r\n\t\r\n");
    std::vector<SetListLine> back = Read(out.str());
    EXPECT_EQ(back[2].file, "./#hash.vka");
    // Reading does not strip the "./", so it is undone here before the whole lists are compared.
    back[2].file = "#hash.vka";
    EXPECT_EQ(back, lines);
}

TEST(SetListFile, BadFilesGiveClearErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string_view error;
    };
    // Each row breaks one rule, and the text tells which limit was hit. Entry lines run into the
    // entry limit, while comments make no entries and are stopped by the line limit instead.
    const Case cases[] = {
        { "empty", "", files::kBadSetListVersion },
        { "wrong header", "VELKOR ALLINONE V1.0\r\nx.vka\r\n", files::kBadSetListVersion },
        { "newer version", "VELKOR SETLIST V2.0\r\n", files::kBadSetListVersion },
        { "header not first", "\r\n" + kHeader, files::kBadSetListVersion },
        { "too many entries", kHeader + Repeated("song.vka\r\n", kMaxSetListEntries + 1),
            files::kSetListTooManyEntries },
        { "10,000 entry lines", kHeader + Repeated("song.vka\n", 10000), files::kSetListTooManyEntries },
        { "endless comments", kHeader + Repeated("#\n", kMaxSetListLines), files::kSetListTooLong },
        { "10,000 comment lines", kHeader + Repeated("# song\r\n", 10000), files::kSetListTooLong },
        { "a line too long", kHeader + std::string(kMaxSetListLine + 1, 'x') + "\r\n",
            files::kSetListLineTooLong },
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share the same check below.
        SCOPED_TRACE(c.what);
        ExpectThrows([&] { Read(c.bytes); }, c.error);
    }
    // At the limits still fine.
    EXPECT_EQ(Read(kHeader + Repeated("s.vka\n", kMaxSetListEntries)).size(), kMaxSetListEntries);
    // This line ends at the end of input, so the limit counts the text alone.
    EXPECT_EQ(Read(kHeader + std::string(kMaxSetListLine, 'x')).front().file.size(), kMaxSetListLine);
}

TEST(SetListFile, SaveWritesFilesInsideItsFolderRelativeAndLoadResolvesThem)
{
    TempFolder folder;
    TempFolder elsewhere;
    // LoadSetList gives absolute paths without "." or "..", and they are compared as text, so the
    // expected side must have the same form.
    const std::filesystem::path base = std::filesystem::absolute(folder.Path()).lexically_normal();
    const auto text = [](const std::filesystem::path& p) { return Utf8FromPath(p.lexically_normal()); };
    const std::filesystem::path list = folder / "show.vks";
    const std::string inside = text(base / "songs" / "one.vka");
    const std::string outside = text(std::filesystem::absolute(elsewhere / "two.vka"));
    // Neither song file exists: saving and loading a list works on the names alone and opens no
    // song.
    SaveSetList(list, { { inside, "One" }, { outside, "" } });
    // Inside its folder with '/' on every system, so the folder can move, and to another one.
    EXPECT_EQ(ReadBytes(list), kHeader + "songs/one.vka\tOne\r\n" + outside + "\r\n");
    EXPECT_EQ(LoadSetList(list), (std::vector<SetListLine>{ { inside, "One" }, { outside, "" } }));
    // A save must leave nothing but the list itself behind, such as a temporary file.
    EXPECT_EQ(test::OtherFiles(folder.Path(), { "show.vks" }), 0);

    // Relative names as a user writes them: "..", "." and a part that goes back.
    WriteBytes(list, "VELKOR SETLIST V1.0\n../up.vka\n./here.vka\tHere\nsub/../flat.vka\n");
    // "sub" does not exist either, so "sub/../flat.vka" has to be shortened by its text, giving
    // flat.vka beside the list.
    EXPECT_EQ(LoadSetList(list),
        (std::vector<SetListLine>{ { text(base.parent_path() / "up.vka"), "" },
            { text(base / "here.vka"), "Here" }, { text(base / "flat.vka"), "" } }));
}

TEST(SetListFile, EntriesAreParsedAtOpenAndBadOnesKeepTheirError)
{
    TempFolder folder;
    MasterKeyboard song;
    song.sections[1].volume = 101;
    SaveAllInOne(folder / "good.vka", song);
    WriteBytes(folder / "bad.vka", "not a state\r\n");
    std::filesystem::create_directory(folder / "dir.vka");
#ifndef _WIN32
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that does not
    // look at the file type first would hang the test here.
    ASSERT_EQ(::mkfifo((folder / "fifo.vka").c_str(), 0600), 0);
#else
    std::filesystem::create_directory(folder / "fifo.vka"); // no FIFOs there: one more folder
#endif
    const std::filesystem::path list = folder / "show.vks";
    // One line for each outcome, in the order of the checks below. The last line names the list
    // itself.
    WriteBytes(
        list, kHeader + "good.vka\r\nbad.vka\r\nmissing.vka\r\ndir.vka\r\nfifo.vka\r\nshow.vks\tme\r\n");

    const std::vector<SetListEntry> entries = LoadSetListEntries(list, LoadSetList(list));
    // Stops the test on a wrong count, because the checks below index up to entries[5].
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[0].Loaded());
    EXPECT_EQ(entries[0].state.sections[1].volume, 101);
    EXPECT_EQ(entries[0].state, entries[0].saved);
    // With no name in the line, the file name without its extension is shown. The last entry has
    // the name "me" and shows that, even though it failed to load.
    EXPECT_EQ(entries[0].ShownName(), "good");
    EXPECT_EQ(GetText(entries[0].state.allInOneFileName), (folder / "good.vka").string());
    EXPECT_EQ(entries[1].error, files::kBadAllInOneVersion);
    EXPECT_EQ(entries[2].error, files::kCantOpenAllInOne);
    EXPECT_EQ(entries[3].error, files::kNotARegularFile);
    EXPECT_EQ(entries[4].error, files::kNotARegularFile); // and no wait for a writer
    EXPECT_EQ(entries[5].error, files::kSetListNamesItself);
    EXPECT_EQ(entries[5].ShownName(), "me");

    // The set list itself as a FIFO or a folder is refused, not waited for.
    ExpectThrows([&] { LoadSetList(folder / "fifo.vka"); }, files::kCantOpenSetList);
    ExpectThrows([&] { LoadSetList(folder.Path()); }, files::kCantOpenSetList);
    ExpectThrows([&] { LoadSetList(folder / "none.vks"); }, files::kCantOpenSetList);
    // Above the bound of every reader: refused without reading on.
    WriteBytes(folder / "huge.vks", kHeader + std::string(kMaxFileBytes, '#'));
    // The file is the header plus kMaxFileBytes, so it is over the bound by the header's length.
    // Its size is reported, not the one endless line in it.
    ExpectThrows([&] { LoadSetList(folder / "huge.vks"); }, files::kSetListTooLong);
}
