// What a named file is: its extension in any letter case, else the header its kind's writer
// puts on its first line, else why nothing can be told.
#include "FileKind.h"

#include "AllInOneFile.h"
#include "InstrumentFile.h"
#include "KeyboardFile.h"
#include "SetListFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace velkor;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

TEST(FileKind, ByExtensionInAnyLetterCase)
{
    struct Case {
        const char* name;
        std::optional<FileKind> kind;
    };
    const Case cases[] = {
        { "piano.vki", FileKind::Instrument }, { "PIANO.VKI", FileKind::Instrument },
        { "live.VkK", FileKind::Keyboard }, { "song 2.vka", FileKind::AllInOne },
        { "/shows/Tour.VKS", FileKind::SetList },
        { "song.midi", std::nullopt }, // the last letter tells nothing
        { "data", std::nullopt }, { "notes.vki.txt", std::nullopt },
        { ".vki", std::nullopt }, // a hidden file without extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileKindByExtension(c.name), c.kind) << c.name;
}

// Each kind as its own writer writes it, under a name that tells nothing.
TEST(FileKind, ByTheHeaderItsWriterWrites)
{
    const TempFolder dir;
    Instrument instrument;
    MasterKeyboard keyboard;
    struct Case {
        const char* name;
        std::function<void(std::ostream&)> write;
        FileKind kind;
    };
    const Case cases[] = {
        { "instrument.dat", [&](std::ostream& out) { WriteInstrument(out, instrument); },
            FileKind::Instrument },
        { "keyboard", [&](std::ostream& out) { WriteKeyboard(out, keyboard); }, FileKind::Keyboard },
        { "state.txt", [&](std::ostream& out) { WriteAllInOne(out, keyboard); }, FileKind::AllInOne },
        { "show.list", [](std::ostream& out) { WriteSetList(out, {}); }, FileKind::SetList },
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.write(out);
        WriteBytes(dir / c.name, out.str());
        EXPECT_EQ(FileKindOf(dir / c.name), c.kind) << c.name;
    }
}

TEST(FileKind, FirstLineOnly)
{
    struct Case {
        const char* start;
        std::optional<FileKind> kind;
    };
    const Case cases[] = {
        { "VELKOR INSTRUMENT V1.0\r\n", FileKind::Instrument }, // the older version
        { "VELKOR KEYBOARD V1.0\n", FileKind::Keyboard },
        { "\xEF\xBB\xBFVELKOR SETLIST V1.0\r\n", FileKind::SetList }, // byte-order mark
        { "VELKOR ALLINONE V1.0", FileKind::AllInOne }, // no line end at all
        // A newer version is still its kind: its reader names the version it cannot read.
        { "VELKOR INSTRUMENT V2.0\r\n", FileKind::Instrument },
        { "velkor instrument v1.1\r\n", std::nullopt }, { " VELKOR INSTRUMENT V1.1\r\n", std::nullopt },
        { "MThd\0\0\0\6", std::nullopt }, // a MIDI file
        { "", std::nullopt }, { "VELKOR V1.23\r\n", std::nullopt }, // the configuration file
        { "# notes\r\nVELKOR INSTRUMENT V1.1\r\n", std::nullopt }, // not on the first line
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileKindByFirstLine(c.start), c.kind) << c.start;
}

TEST(FileKind, WhatStandsInTheWay)
{
    const TempFolder dir;
    WriteBytes(dir / "song.midi", "MThd");
    EXPECT_EQ(FileKindOf(dir / "song.midi"), FileKind::Unknown);
    EXPECT_EQ(FileKindOf(dir / "empty"), FileKind::Missing);
    EXPECT_EQ(FileKindOf(dir / "gone.midi"), FileKind::Missing);
    EXPECT_EQ(FileKindOf(""), FileKind::Missing);
    // A missing file whose extension tells its kind is left to that kind's reader.
    EXPECT_EQ(FileKindOf(dir / "gone.vki"), FileKind::Instrument);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(FileKindOf(dir / "folder"), FileKind::NotReadable);
    // Every problem has a text of its own, the kinds none.
    EXPECT_NE(FileKindProblemText(FileKind::Unknown), FileKindProblemText(FileKind::Missing));
    EXPECT_NE(FileKindProblemText(FileKind::Missing), FileKindProblemText(FileKind::NotReadable));
    EXPECT_TRUE(FileKindProblemText(FileKind::Instrument).empty());
#ifndef _WIN32
    // Never waited on: a FIFO with no writer and a device are no regular files.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(FileKindOf(dir / "pipe"), FileKind::NotReadable);
    EXPECT_EQ(FileKindOf("/dev/zero"), FileKind::NotReadable);
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_EQ(FileKindOf(dir / "link"), FileKind::Missing);
    // A link to a regular file is that file.
    std::filesystem::create_symlink(dir / "song.midi", dir / "tune");
    EXPECT_EQ(FileKindOf(dir / "tune"), FileKind::Unknown);
#endif
}

} // namespace
