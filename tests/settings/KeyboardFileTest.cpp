/*
 * Checks the keyboard block over string streams, then saving and loading it as a file. The block
 * holds the two velocity settings and a row for each section, but neither the instruments nor the
 * current section, so a load has to leave those alone. ReadKeyboard changes just the fields its
 * input reaches, while LoadKeyboard sets the defaults first once the file is open. Expected
 * records are therefore built from Stage() or Defaulted() and then changed field by field.
 */
#include "KeyboardFile.h"
#include "FileError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace velkor;
using velkor::test::ExpectThrows;
using velkor::test::Fixture;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;

namespace {

// The second line is touchResponse and velocityOffset. Each section row runs lowKey, highKey,
// transpose, active, channel, volume, chorus, reverb, pitchBendEnabled, sustainEnabled,
// controllersThrough.
const std::string kDefaultFile = "VELKOR KEYBOARD V1.1\r\n"
                                 "1 64\r\n"
                                 "0 127 0 1 0 64 0 0 1 1 1\r\n"
                                 "0 127 0 0 5 64 0 0 1 1 0\r\n"
                                 "0 127 0 0 10 64 0 0 1 1 0\r\n";

// Every keyboard setting away from its default, instruments and file names set too.
MasterKeyboard Stage()
{
    MasterKeyboard kb;
    kb.touchResponse = 0;
    kb.velocityOffset = 100;
    for (int i = 0; i < kSectionCount; ++i) {
        Section& s = kb.sections[i];
        s.active = i == 0 ? 0 : 1;
        s.lowKey = 10 * i;
        s.highKey = 120 - i;
        s.channel = 15 - i;
        s.pitchBendEnabled = 0;
        s.sustainEnabled = 0;
        s.controllersThrough = i == 0 ? 0 : 1;
        // Volume, reverb and chorus are kept in ranges of their own, so two swapped columns cannot
        // pass unnoticed.
        s.volume = 100 + i;
        s.reverb = 40 + i;
        s.chorus = 20 + i;
        s.transpose = -12 + 12 * i;
        SetText(s.instrument.name, "Piano " + std::to_string(i));
        SetText(s.instrument.fileName, "piano.vki");
        s.instrument.layers[2].active = 1;
    }
    // The current section, the instruments and the all-in-one name are not in a keyboard file.
    // They are set here so the tests can see whether a load or a failure touches them.
    kb.currentSection = 2;
    SetText(kb.keyboardFileName, "stage.vkk");
    SetText(kb.allInOneFileName, "stage.vka");
    return kb;
}

// The keyboard settings at their defaults, instruments and currentSection as before.
MasterKeyboard Defaulted(MasterKeyboard kb)
{
    // Works on a copy, so the caller's record stays as it was. SetDefaults also empties both file
    // names.
    kb.SetDefaults();
    return kb;
}

std::string Written(const MasterKeyboard& kb)
{
    std::ostringstream out;
    WriteKeyboard(out, kb);
    return out.str();
}

TEST(KeyboardFile, WritesTheDefaultsByteForByte) { EXPECT_EQ(Written(MasterKeyboard{}), kDefaultFile); }

TEST(KeyboardFile, WritesSectionsInTheFileOrder)
{
    const std::string written = Written(Stage());
    // Skips the header line. In the first row 100 20 40 is volume, chorus, reverb: chorus comes
    // before reverb in the file.
    EXPECT_EQ(written.substr(written.find("\r\n") + 2),
        "0 100\r\n"
        "0 120 -12 0 15 100 20 40 0 0 0\r\n"
        "10 119 0 1 14 101 21 41 0 0 1\r\n"
        "20 118 12 1 13 102 22 42 0 0 1\r\n");
}

TEST(KeyboardFile, SaveThenLoadRestoresEveryStoredField)
{
    const TempFolder dir;
    MasterKeyboard stage = Stage();
    const auto path = dir / "stage.vkk";
    SaveKeyboard(path, stage);
    EXPECT_EQ(GetText(stage.keyboardFileName), path.string());
    EXPECT_EQ(GetText(stage.allInOneFileName), "stage.vka"); // a keyboard save leaves it

    // Loading into another state changes only the keyboard settings and the file names.
    MasterKeyboard other;
    for (int i = 0; i < kSectionCount; ++i)
        SetText(other.sections[i].instrument.name, "kept " + std::to_string(i));
    other.currentSection = 1;
    SetText(other.allInOneFileName, "other.vka");
    LoadKeyboard(path, other);

    // What a load should give: the settings and keyboard file name from the saved record, the
    // instruments and current section from the record loaded into.
    MasterKeyboard expected = stage;
    for (int i = 0; i < kSectionCount; ++i)
        expected.sections[i].instrument = other.sections[i].instrument;
    expected.currentSection = 1;
    // Unlike a save, a load empties the all-in-one name.
    SetText(expected.allInOneFileName, "");
    EXPECT_EQ(other, expected);

    // Save without a path writes to keyboardFileName.
    other.velocityOffset = 3;
    SaveKeyboard(other);
    // The load set keyboardFileName to this path, so the save without a path overwrites the first
    // file.
    EXPECT_EQ(ReadBytes(path), Written(other));
}

TEST(KeyboardFile, Version10HasNoControllersThrough)
{
    // Even section 1, whose default is on, ends with it off.
    MasterKeyboard kb;
    LoadKeyboard(Fixture("keyboard-v1.0.vkk"), kb);
    // A version 1.0 row ends after sustainEnabled. The missing setting becomes 0 rather than
    // keeping the default that LoadKeyboard has just put in.
    for (const Section& s : kb.sections)
        EXPECT_EQ(s.controllersThrough, 0);
    EXPECT_EQ(kb.touchResponse, 0);
    EXPECT_EQ(kb.velocityOffset, 20);
    EXPECT_EQ(kb.sections[0].transpose, -12);
    EXPECT_EQ(kb.sections[2].sustainEnabled, 0);
    EXPECT_EQ(kb.sections[2].lowKey, 60);
    EXPECT_EQ(GetText(kb.keyboardFileName), Fixture("keyboard-v1.0.vkk").string());
}

TEST(KeyboardFile, ReadKeepsWhatTheInputLacks)
{
    // The block reader clears nothing: a short block changes only the fields it holds.
    std::istringstream in("intro\r\nVELKOR KEYBOARD V1.1 \r\n0 90\r\n1 2 3 4 5 6 7 8 9 10 11\r\n12 13 x");
    MasterKeyboard kb = Stage();
    ReadKeyboard(in, kb);
    MasterKeyboard expected = Stage();
    expected.touchResponse = 0;
    expected.velocityOffset = 90;
    Section& s1 = expected.sections[0];
    // Counting from 1 to 11 gives away the order of the columns. Values such as 4 for active are
    // stored as they come, without being brought into range.
    s1.lowKey = 1;
    s1.highKey = 2;
    s1.transpose = 3;
    s1.active = 4;
    s1.channel = 5;
    s1.volume = 6;
    s1.chorus = 7;
    s1.reverb = 8;
    s1.pitchBendEnabled = 9;
    s1.sustainEnabled = 10;
    s1.controllersThrough = 11;
    expected.sections[1].lowKey = 12;
    expected.sections[1].highKey = 13;
    expected.sections[1].transpose = 0; // "x" is no number; the rest keep theirs
    EXPECT_EQ(kb, expected);
}

TEST(KeyboardFile, RejectsMissingAndNewerHeaders)
{
    const char* const inputs[] = {
        "",
        "1 64\n0 127 0 1 0 64 0 0 1 1 1\n",
        "VELKOR keyboard V1.1\n1 64\n",
        "VELKOR INSTRUMENT V1.1\n1 64\n",
        "VELKOR KEYBOARD V1.2\n1 64\n",
        "VELKOR KEYBOARD V2.0\n1 64\n",
        // Short header lines have no readable version: rejected, not guessed.
        "VELKOR KEYBOARD V\n1 64\n",
        "VELKOR KEYBOARD V1\n1 64\n",
        "VELKOR KEYBOARD V1.\r\n1 64\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        std::istringstream in(input);
        MasterKeyboard kb = Stage();
        // The header is checked before any field is stored, so a refused block leaves the record
        // exactly as it was.
        ExpectThrows([&] { ReadKeyboard(in, kb); }, files::kBadKeyboardVersion);
        EXPECT_EQ(kb, Stage());
    }
}

TEST(KeyboardFile, LoadLeavesTheStateOfItsFailureTable)
{
    const TempFolder dir;
    MasterKeyboard kb = Stage();
    ExpectThrows([&] { LoadKeyboard(dir / "missing.vkk", kb); }, files::kCantOpenKeyboard);
    // A file that cannot be opened changes nothing, both file names included; the defaults are set
    // only after opening succeeds.
    EXPECT_EQ(kb, Stage());

    for (const char* fixture : { "keyboard-no-header.vkk", "keyboard-v1.2.vkk" }) {
        SCOPED_TRACE(fixture);
        // Each round needs a full record again, since the failed load before it has left the
        // defaults.
        kb = Stage();
        ExpectThrows([&] { LoadKeyboard(Fixture(fixture), kb); }, files::kBadKeyboardVersion);
        EXPECT_EQ(kb, Defaulted(Stage())); // both file names empty, instruments kept
    }
}

TEST(KeyboardFile, FailedSaveKeepsTheNewNameAndWritesNothing)
{
    const TempFolder dir;
    MasterKeyboard kb = Stage();
    const auto path = dir / "gone" / "stage.vkk";
    ExpectThrows([&] { SaveKeyboard(path, kb); }, files::kCantSaveKeyboard);
    // The path is recorded before the write is tried and is not taken back when that fails.
    EXPECT_EQ(GetText(kb.keyboardFileName), path.string());
    EXPECT_FALSE(std::filesystem::exists(path));

    // The failed save left its path here. Emptying the name tests a save that has no target at
    // all.
    SetText(kb.keyboardFileName, "");
    ExpectThrows([&] { SaveKeyboard(kb); }, files::kCantSaveKeyboard);
}

} // namespace
