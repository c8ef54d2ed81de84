/*
 * Checks how the set list bindings are read from settings text and how they are saved into a
 * settings file shared with other sections. The first test works on text alone, the second on
 * files in a temporary folder. Reading falls back to defaults for what it can't use, while saving
 * returns false and leaves the target untouched if it could not read it first.
 */
#include "SetListSettings.h"
#include "FileAccess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace velkor;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

TEST(SetListSettings, ReadsTheBindingsAndTakesAnythingElseForOff)
{
    struct Case {
        const char* name;
        const char* text;
        SetListControls controls;
    };
    // The bad values sit just outside the ranges: 128 and -2 for controllers, 17 for the channel.
    // "8x" is refused whole and not taken as 8, while the blank in "= 2" is accepted. One bad
    // value does not spoil the others, so channel 2 survives two bad controllers.
    const Case cases[] = {
        { "absent", "[synth]\nnextController=80\n", {} },
        { "all set", "[setlist]\nnextController=0\npreviousController=127\nselectChannel=16\n",
            { 0, 127, 16 } },
        { "-1 and 0 are off", "[setlist]\nnextController=-1\nselectChannel=0\n", {} },
        { "out of range", "[setlist]\nnextController=128\npreviousController=-2\nselectChannel=17\n", {} },
        { "not numbers", "[setlist]\nnextController=8x\npreviousController=\nselectChannel= 2\n",
            { -1, -1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSetListSettings(c.text).controls, c.controls);
    }
}

TEST(SetListSettings, SaveKeepsTheUsersOtherSettingsAndNeverReplacesWhatItCouldNotRead)
{
    TempFolder folder;
    // The inner "velkor" folder does not exist yet, so the first save has to create it.
    const std::filesystem::path conf = folder / "velkor" / "velkor.conf";
    const SetListSettings settings{ "/show/\xC3\xA9t\xC3\xA9.vks", { 80, 81, 16 } };
    ASSERT_TRUE(SaveSetListSettings(conf, settings)); // the folder is made
    EXPECT_EQ(LoadSetListSettings(conf), settings);

    // Starts from a file with CR LF ends, a foreign section and an old file= line. The save must
    // replace that line in place, add the missing keys after it and keep the line ends.
    WriteBytes(conf, "[synth]\r\nsoundFont=/a.sf2\r\n[setlist]\r\nfile=/old.vks\r\n");
    ASSERT_TRUE(SaveSetListSettings(conf, settings));
    EXPECT_EQ(ReadBytes(conf),
        "[synth]\r\nsoundFont=/a.sf2\r\n[setlist]\r\nfile=/show/"
        "\xC3\xA9t\xC3\xA9.vks\r\nnextController=80\r\n"
        "previousController=81\r\nselectChannel=16\r\n");

    // A FIFO, a folder, a file above the bound: left as they are, and no wait.
    const std::filesystem::path fifo = folder / "fifo.conf";
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#else
    std::filesystem::create_directory(fifo); // no FIFOs there: one more folder
#endif
    EXPECT_FALSE(SaveSetListSettings(fifo, settings));
    EXPECT_EQ(LoadSetListSettings(fifo), SetListSettings());
    EXPECT_FALSE(SaveSetListSettings(folder.Path(), settings));
    // One byte above the bound is enough to be refused.
    const std::string huge(kMaxFileBytes + 1, ';');
    WriteBytes(folder / "huge.conf", huge);
    EXPECT_FALSE(SaveSetListSettings(folder / "huge.conf", settings));
    // Compares every byte, since a false result alone would not show that the file was left alone.
    EXPECT_EQ(ReadBytes(folder / "huge.conf"), huge);
}

} // namespace
