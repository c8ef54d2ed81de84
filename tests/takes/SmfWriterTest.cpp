// The MIDI file writer against an independent reader: every kind of short message at times
// that need one to four bytes of delta, read back with mido.
#include "SmfWriter.h"

#include "TakeReader.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace velkor;
using velkor::test::ReadWithMido;

namespace {

// The stream is closed when it goes out of scope, so the whole file is on disk before a reader
// opens it. Binary mode keeps a data byte of 0x0A from being turned into a line ending on
// platforms that translate text.
void Save(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(SmfWriter, TicksAreNineteenTwentyASecondRounded)
{
    // Zero and negative times both give tick 0, so a message stamped before the start lands on it.
    EXPECT_EQ(SmfWriter::Ticks(0), 0);
    EXPECT_EQ(SmfWriter::Ticks(-5), 0);
    EXPECT_EQ(SmfWriter::Ticks(1'000'000'000), 1920);
    // A tick lasts 1,000,000,000 / 1920 = 520,833 ns, so rounding turns up at about 260,417 ns:
    // 260,000 is 0.499 of a tick, 261,000 is 0.501.
    EXPECT_EQ(SmfWriter::Ticks(260'000), 0); // just under half a tick
    EXPECT_EQ(SmfWriter::Ticks(261'000), 1);
    // The LL makes the product 64-bit; an hour in nanoseconds, 3.6e12, would overflow an int.
    EXPECT_EQ(SmfWriter::Ticks(3600LL * 1'000'000'000), 3600LL * 1920);
}

TEST(SmfWriter, EveryMessageKindReadsBackAtItsTick)
{
    VELKOR_NEED_MIDO();
    struct Case {
        const char* what;
        // Absolute tick, while the file stores the gap to the event before. The gaps here are 127
        // (one byte), 16383 - 128 = 16255 (two), 2097151 - 16384 = 2080767 (three) and 268435455 -
        // 2097152 = 266338303 (four).
        long long tick;
        ShortMsg msg;
        const char* kind;
        const char* bytes;
    };
    // Ticks climb through the one- to four-byte quantities' edges.
    const Case cases[] = {
        { "note on at 0", 0, MakeMsg(0x90, 60, 100), "msg", "90 3c 64" },
        { "note off, same tick", 0, MakeMsg(0x80, 60, 64), "msg", "80 3c 40" },
        { "controller at 127", 127, MakeMsg(0xB3, 64, 127), "msg", "b3 40 7f" },
        { "program at 128", 128, MakeMsg(0xC9, 5), "msg", "c9 05" },
        { "pressure at 16383", 16383, MakeMsg(0xD0, 99), "msg", "d0 63" },
        { "bend at 16384", 16384, MakeMsg(0xEF, 0, 127), "msg", "ef 00 7f" },
        { "poly pressure at 2097151", 2097151, MakeMsg(0xA1, 10, 20), "msg", "a1 0a 14" },
        { "note on, velocity 0, at 2097152", 2097152, MakeMsg(0x95, 127, 0), "msg", "95 7f 00" },
        { "the largest quantity", 268435455, MakeMsg(0x85, 1, 0), "msg", "85 01 00" },
    };
    SmfWriter smf;
    const int in = smf.AddTrack("MIDI IN");
    const int out = smf.AddTrack("MIDI OUT");
    for (const Case& c : cases)
        smf.AddMessage(in, c.tick, c.msg);
    // The one valid message on this track. The three after it share its tick, so one that slipped
    // through would show in the count of track 2.
    smf.AddMessage(out, 1920, MakeMsg(0x90, 1, 2));
    smf.AddMessage(out, 1920, 0x00); // no message: skipped
    smf.AddMessage(out, 1920, 0xF8); // no event in a file for a clock
    smf.AddMessage(out, 1920, MakeMsg(0xF2, 1, 2)); // nor for a song position
    smf.AddText(0, "Song: Intro");
    smf.AddMarker(1920, "Ballad");

    velkor::test::TempFolder folder;
    const auto file = folder.Path() / "all.mid";
    Save(file, smf.Bytes());
    const velkor::test::ReadTake take = ReadWithMido(file);
    ASSERT_TRUE(take.ok) << take.header;
    // Format 1, 960 ticks a quarter note, three tracks. With the tempo of 500000 microseconds a
    // quarter, checked below, 960 / 0.5 s gives the 1920 ticks a second that Ticks counts in.
    EXPECT_EQ(take.header, "header 1 960 3");
    EXPECT_EQ(take.trackNames, (std::vector<std::string>{ "", "MIDI IN", "MIDI OUT" }));

    // Events of track 1 are taken whatever their kind, so a surplus one fails the count and a
    // wrong kind fails at its own case.
    std::vector<velkor::test::ReadEvent> read;
    for (const auto& e : take.events)
        if (e.track == 1)
            read.push_back(e);
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(read[i].tick, cases[i].tick);
        EXPECT_EQ(read[i].kind, cases[i].kind);
        EXPECT_EQ(read[i].value, cases[i].bytes);
    }
    ASSERT_EQ(take.Of(2).size(), 1u);
    EXPECT_EQ(take.Of(2)[0].tick, 1920);
    ASSERT_EQ(take.Of(0, "tempo").size(), 1u);
    EXPECT_EQ(take.Of(0, "tempo")[0].value, "500000"); // 120 bpm
    ASSERT_EQ(take.Of(0, "text").size(), 1u);
    EXPECT_EQ(take.Of(0, "text")[0].value, "Song: Intro");
    ASSERT_EQ(take.Of(0, "marker").size(), 1u);
    EXPECT_EQ(take.Of(0, "marker")[0].tick, 1920);
    EXPECT_EQ(take.Of(0, "marker")[0].value, "Ballad");
}
