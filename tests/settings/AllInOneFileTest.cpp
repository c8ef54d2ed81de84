/*
 * Checks how a whole MasterKeyboard is saved to and loaded from one file, which holds a header
 * line, a keyboard block and one instrument block per section. Show() gives the state that is
 * saved, Before() the state a load starts from and LoadedShow() the result expected of a good
 * load; the first two differ, so a value the load forgets is noticed. The block helpers use the
 * writers of the single files to build both good and damaged text. A load changes its target step
 * by step, so the failure table checks the state left behind as well as the error.
 */
#include "AllInOneFile.h"
#include "FileError.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace velkor;
using velkor::test::Crlf;
using velkor::test::ExpectThrows;
using velkor::test::Fixture;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

// Has to stay above kFailureCases, whose initializer uses it directly and through ShowFile:
// globals of one source file are initialized in the order of their definitions.
const std::string kHeader = "VELKOR ALLINONE V1.0\r\n";

// A state away from the defaults everywhere, with every file name set.
MasterKeyboard Show()
{
    MasterKeyboard kb;
    kb.touchResponse = 0;
    kb.velocityOffset = 77;
    for (int i = 0; i < kSectionCount; ++i) {
        Section& s = kb.sections[i];
        s.active = 1;
        // The sections get adjoining key ranges, 0 to 19, 20 to 39 and 40 to 59, so values that
        // land in the wrong section are noticed.
        s.lowKey = 20 * i;
        s.highKey = 20 * i + 19;
        s.channel = 3 * i + 1;
        s.controllersThrough = 1;
        s.volume = 90 + i;
        s.transpose = -24 + i;
        Instrument& inst = s.instrument;
        SetText(inst.name, "Show voice " + std::to_string(i + 1));
        SetText(inst.fileName, "voice.vki");
        // The values depend on the section and the layer, so swapped layers or columns break the
        // comparison. Layer 2 of section 1, for example, is { 1, 12, 82, -2, 2, 3, 200, 0x0204 }.
        for (int l = 0; l < kLayerCount; ++l)
            inst.layers[l] = { 1, 10 * i + l, 80 + l, -l, l, 5 - l, 100 * l, 0x0102 * (i + 1) };
    }
    // Differs from the 2 in Before(), which lets the load test show that the current section does
    // not come from the file.
    kb.currentSection = 1;
    SetText(kb.keyboardFileName, "show.vkk");
    SetText(kb.allInOneFileName, "show.vka");
    return kb;
}

// Another state, the one a load starts from.
MasterKeyboard Before()
{
    MasterKeyboard kb;
    for (int i = 0; i < kSectionCount; ++i) {
        SetText(kb.sections[i].instrument.name, "before " + std::to_string(i + 1));
        SetText(kb.sections[i].instrument.fileName, "before.vki");
        // A cleared instrument has this layer off, so a section that a failed load cleared can be
        // told from one it did not reach.
        kb.sections[i].instrument.layers[3].active = 1;
        kb.sections[i].volume = 1;
    }
    kb.currentSection = 2;
    SetText(kb.keyboardFileName, "before.vkk");
    SetText(kb.allInOneFileName, "before.vka");
    return kb;
}

std::string KeyboardBlock(const MasterKeyboard& kb)
{
    std::ostringstream out;
    WriteKeyboard(out, kb);
    return out.str();
}

std::string InstrumentBlock(const Instrument& inst)
{
    std::ostringstream out;
    WriteInstrument(out, inst);
    return out.str();
}

std::string Written(const MasterKeyboard& kb)
{
    std::ostringstream out;
    WriteAllInOne(out, kb);
    return out.str();
}

// What a successful load of Show()'s file into Before() gives.
MasterKeyboard LoadedShow()
{
    // The file carries neither the current section nor file names: the first stays as it was in
    // the target, the others end up empty. allInOneFileName is empty here because that is what
    // reading from a stream gives; after a load by path the test puts the path in.
    MasterKeyboard kb = Show();
    kb.currentSection = Before().currentSection;
    SetText(kb.keyboardFileName, "");
    SetText(kb.allInOneFileName, "");
    for (Section& s : kb.sections)
        SetText(s.instrument.fileName, "");
    return kb;
}

TEST(AllInOneFile, WritesTheStartStateByteForByte)
{
    const std::string cleared = "VELKOR INSTRUMENT V1.1\r\n"
                                "Undefined\r\n"
                                "1 0 127 0 1 2 0 0\r\n"
                                "0 0 127 0 1 2 0 0\r\n"
                                "0 0 127 0 1 2 0 0\r\n"
                                "0 0 127 0 1 2 0 0\r\n";
    // In a section row the first three numbers are low key, high key and transpose, the fifth is
    // the channel and the sixth the volume, so the start state has channels 0, 5 and 10, each at
    // volume 64.
    const std::string expected = kHeader
        + "VELKOR KEYBOARD V1.1\r\n"
          "1 64\r\n"
          "0 127 0 1 0 64 0 0 1 1 1\r\n"
          "0 127 0 0 5 64 0 0 1 1 0\r\n"
          "0 127 0 0 10 64 0 0 1 1 0\r\n"
        + cleared + cleared + cleared;
    EXPECT_EQ(Written(MasterKeyboard{}), expected);
}

TEST(AllInOneFile, SaveThenLoadRestoresTheWholeState)
{
    const TempFolder dir;
    const auto path = dir / "show.vka";
    MasterKeyboard show = Show();
    // Saving also stores the path in the object it is given, which is why show is not const and
    // the expected state gets the same name.
    SaveAllInOne(path, show);
    MasterKeyboard expectedAfterSave = Show();
    SetText(expectedAfterSave.allInOneFileName, path.string());
    EXPECT_EQ(show, expectedAfterSave); // keyboard and instrument file names are left as they were
    EXPECT_EQ(ReadBytes(path), Written(show));

    MasterKeyboard kb = Before();
    LoadAllInOne(path, kb);
    MasterKeyboard expected = LoadedShow();
    SetText(expected.allInOneFileName, path.string());
    EXPECT_EQ(kb, expected);

    // Save without a path writes to allInOneFileName.
    kb.sections[2].instrument.layers[0].program = 99;
    // The program was changed to 99 just before, so the bytes match only if this call really
    // rewrote the file.
    SaveAllInOne(kb);
    EXPECT_EQ(ReadBytes(path), Written(kb));
}

TEST(AllInOneFile, ReadsOldBlocksAndSkipsTextAroundThem)
{
    // CR LF, text before the header and between the blocks, a version 1.0 keyboard block and
    // a version 1.0 instrument block between two of version 1.1.
    MasterKeyboard kb = Before();
    LoadAllInOne(Fixture("allinone-old-blocks.vka"), kb);
    EXPECT_EQ(kb.velocityOffset, 50);
    for (const Section& s : kb.sections)
        EXPECT_EQ(s.controllersThrough, 0);
    EXPECT_EQ(kb.sections[2].channel, 12);
    EXPECT_EQ(GetText(kb.sections[0].instrument.name), "Lead");
    EXPECT_EQ(kb.sections[0].instrument.layers[0], (Layer{ 1, 80, 127, 0, 1, 2, 25, 1 }));
    EXPECT_EQ(GetText(kb.sections[1].instrument.name), "Pad 1.0");
    // The version 1.0 block gives 0 for the last four values, not the 1 and 2 that a cleared layer
    // is written with.
    EXPECT_EQ(kb.sections[1].instrument.layers[1], (Layer{ 1, 89, 64, 7, 0, 0, 0, 0 }));
    EXPECT_EQ(GetText(kb.sections[2].instrument.name), "Bass");
    EXPECT_EQ(kb.sections[2].instrument.layers[0], (Layer{ 1, 33, 127, -24, 1, 2, 0, 0x0200 }));
    EXPECT_EQ(kb.currentSection, 2);
    EXPECT_EQ(GetText(kb.keyboardFileName), "");
    EXPECT_EQ(GetText(kb.allInOneFileName), Fixture("allinone-old-blocks.vka").string());
}

// One row of the failure table: a file's content, the text thrown and the state left
// when loaded over Before().
struct FailureCase {
    const char* what;
    std::string content;
    std::string_view error;
    // Called after the failed load to build the state expected for the row.
    std::function<MasterKeyboard()> state;
};

// For failures at the header, which is checked before the target is touched.
MasterKeyboard Unchanged() { return Before(); }

// For a header that was accepted and a keyboard block that was not: the defaults are already in
// place by then, so the former keyboard settings are lost although the load threw.
MasterKeyboard KeyboardDefaulted()
{
    MasterKeyboard kb = Before();
    kb.SetDefaults();
    return kb;
}

// Keyboard block and instruments before n loaded, n cleared, later ones as before.
MasterKeyboard StoppedAtInstrument(int n)
{
    // With n = 1, section 0 has the instrument from the file, section 1 a cleared one and section
    // 2 still that of Before(), its file name included. The keyboard block was read in full, so
    // its settings are the new ones in every section.
    MasterKeyboard kb = LoadedShow();
    ClearInstrument(kb.sections[n].instrument);
    for (int i = n + 1; i < kSectionCount; ++i)
        kb.sections[i].instrument = Before().sections[i].instrument;
    return kb;
}

// Passing 3 gives a complete file and a smaller count one that breaks off after that many
// instruments, with tail in place of the rest. Rows that need another header cut the good one off
// with substr(kHeader.size()).
std::string ShowFile(int instruments, std::string_view tail = "")
{
    std::string text = kHeader + KeyboardBlock(Show());
    for (int i = 0; i < instruments; ++i)
        text += InstrumentBlock(Show().sections[i].instrument);
    return text + std::string(tail);
}

const FailureCase kFailureCases[] = {
    { "empty file", "", files::kBadAllInOneVersion, Unchanged },
    { "a header with a trailing blank", "VELKOR ALLINONE V1.0 \r\n" + ShowFile(3).substr(kHeader.size()),
        files::kBadAllInOneVersion, Unchanged },
    { "a header in another case", "velkor allinone v1.0\r\n" + ShowFile(3).substr(kHeader.size()),
        files::kBadAllInOneVersion, Unchanged },
    { "a keyboard file", KeyboardBlock(Show()), files::kBadAllInOneVersion, Unchanged },
    { "no keyboard block", kHeader + InstrumentBlock(Show().sections[0].instrument),
        files::kBadKeyboardVersion, KeyboardDefaulted },
    { "a newer keyboard block", kHeader + "VELKOR KEYBOARD V1.2\r\n1 64\r\n", files::kBadKeyboardVersion,
        KeyboardDefaulted },
    { "no instrument block", ShowFile(0), files::kBadInstrumentVersion,
        [] { return StoppedAtInstrument(0); } },
    { "the second instrument missing", ShowFile(1), files::kBadInstrumentVersion,
        [] { return StoppedAtInstrument(1); } },
    { "the third instrument newer", ShowFile(2, "VELKOR INSTRUMENT V2.0\r\nx\r\n"),
        files::kBadInstrumentVersion, [] { return StoppedAtInstrument(2); } },
    // A number that is no number ends the input: the instrument blocks are not found.
    { "a bad number in the keyboard block",
        kHeader + "VELKOR KEYBOARD V1.1\r\n0 77\r\n0 19 -24 1 1 90 0 0 1 1 ?\r\n"
            + ShowFile(3).substr(kHeader.size()),
        files::kBadInstrumentVersion,
        [] {
            // The values before the question mark have been taken over: 0 and 77 from the first
            // row, then 19, -24, 1 and 90 for section 0. Its low key and active flag are not set
            // here because the file gives the same values as the defaults.
            MasterKeyboard kb = KeyboardDefaulted();
            kb.touchResponse = 0;
            kb.velocityOffset = 77;
            Section& s = kb.sections[0];
            s.highKey = 19;
            s.transpose = -24;
            s.channel = 1;
            s.volume = 90;
            // The question mark stands where this number belongs, and the failed read leaves 0.
            s.controllersThrough = 0;
            // The instrument is cleared before its block is looked for, so the first one is lost
            // and the two later ones stay as they were.
            ClearInstrument(s.instrument);
            return kb;
        } },
};

TEST(AllInOneFile, LoadLeavesTheStateOfItsFailureTable)
{
    const TempFolder dir;
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "state.vka";
        WriteBytes(path, c.content);
        // Each row needs a fresh target, because the failed load of the row before may have
        // changed it.
        MasterKeyboard kb = Before();
        ExpectThrows([&] { LoadAllInOne(path, kb); }, c.error);
        EXPECT_EQ(kb, c.state());
    }

    MasterKeyboard kb = Before();
    ExpectThrows([&] { LoadAllInOne(dir / "missing.vka", kb); }, files::kCantOpenAllInOne);
    EXPECT_EQ(kb, Before());
}

TEST(AllInOneFile, AcceptsBareLineFeeds)
{
    std::string lf = ShowFile(3);
    std::erase(lf, '\r');
    std::istringstream in(lf);
    MasterKeyboard kb = Before();
    // Reading from a stream involves no path, so the result equals LoadedShow() with its empty
    // allInOneFileName.
    ReadAllInOne(in, kb);
    EXPECT_EQ(kb, LoadedShow());
}

TEST(AllInOneFile, FailedSaveWritesNothing)
{
    const TempFolder dir;
    MasterKeyboard kb = Show();
    // The parent folder does not exist and the save must not create it, unlike SaveConfig, which
    // makes the folders it needs.
    ExpectThrows([&] { SaveAllInOne(dir / "gone" / "show.vka", kb); }, files::kCantSaveAllInOne);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    SetText(kb.allInOneFileName, "");
    ExpectThrows([&] { SaveAllInOne(kb); }, files::kCantSaveAllInOne);
}

} // namespace
