// The journal: what a crash leaves (a file cut anywhere, a record that went bad) reads as
// the records before the damage, and becomes a file every reader opens.
#include "TakeJournal.h"

#include "TakeReader.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace velkor;

namespace {

using Kind = TakeJournal::Kind;

// Ten notes in and out, a marker and a text: the journal's layout is known from here.
std::filesystem::path WriteSample(const std::filesystem::path& folder)
{
    // The file holds 22 records: one text, ten pairs of In and Out, and one marker. The cases
    // below compute their offsets from this order, so a change here moves them all.
    auto path = folder / "sample.take";
    TakeJournal journal;
    EXPECT_TRUE(journal.Create(path, OpenAppendFile));
    journal.Add(0, Kind::Text, 0, "Song: One");
    for (int i = 0; i < 10; ++i) {
        journal.Add(i * 100'000'000LL, Kind::In, MakeMsg(0x90, 60 + i, 100));
        // Each Out is stamped 250 ms after its In but written right behind it, so the journal is
        // not in time order: the Out at 250 ms comes before the In at 100 ms.
        journal.Add(i * 100'000'000LL + 250'000'000, Kind::Out, MakeMsg(0x91, 60 + i, 90));
    }
    journal.Add(2'000'000'000, Kind::Marker, 0, "Two");
    EXPECT_TRUE(journal.Flush());
    journal.Close();
    return path;
}

void Truncate(const std::filesystem::path& path, std::uintmax_t size)
{
    std::filesystem::resize_file(path, size);
}

} // namespace

TEST(TakeJournal, ACutOrDamagedJournalReadsUpToTheDamage)
{
    velkor::test::TempFolder folder;
    constexpr std::size_t kMagic = TakeJournal::kMagic.size();
    constexpr std::size_t kRecord = TakeJournal::kRecordSize;
    // A text record is a fixed-size record followed by its characters, nine here; the MIDI records
    // have no such tail.
    const std::size_t text = kRecord + 9; // "Song: One"
    struct Case {
        const char* what;
        // As 0 stands for the whole file, the "empty" case keeps one byte, less than the magic.
        std::size_t size; // bytes kept; 0: the whole file
        std::ptrdiff_t damageAt; // a byte turned bad, -1: none
        // Records before the damage. For the bad time byte that is the text and five MIDI records,
        // six in all; a cut seven bytes into the second MIDI record leaves the text and one, so
        // two.
        std::size_t records;
        // True when the file ends exactly on a record boundary, even if later records are gone: a
        // clean cut can't be told from a shorter journal.
        bool complete;
    };
    const Case cases[] = {
        { "whole", 0, -1, 22, true },
        { "empty", 1, -1, 0, false },
        { "magic only", kMagic, -1, 0, true },
        { "text cut", kMagic + kRecord + 3, -1, 0, false },
        { "after the text", kMagic + text, -1, 1, true },
        { "record cut", kMagic + text + kRecord + 7, -1, 2, false },
        { "twelve records", kMagic + text + 11 * kRecord, -1, 12, true },
        { "bad time byte", 0, static_cast<std::ptrdiff_t>(kMagic + text + 5 * kRecord + 2), 6, false },
        { "bad kind", 0, static_cast<std::ptrdiff_t>(kMagic + text + 12), 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new sample, since the one before may have cut or damaged the
        // file.
        const auto path = WriteSample(folder.Path());
        if (c.size > 0)
            Truncate(path, c.size);
        if (c.damageAt >= 0) {
            // Opening for both in and out keeps the content, where out alone would empty the file.
            // The block closes the stream, so the bad byte is on disk before Read.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(c.damageAt);
            file.put(static_cast<char>(0x77));
        }
        const TakeJournal::Content content = TakeJournal::Read(path);
        EXPECT_EQ(content.records.size(), c.records);
        EXPECT_EQ(content.complete, c.complete);
        // Both indices exist only with two or more records; the cases with fewer check just the
        // count and the flag.
        if (c.records >= 2) {
            EXPECT_EQ(content.records[0].text, "Song: One");
            EXPECT_EQ(content.records[1].msg, MakeMsg(0x90, 60, 100));
        }
    }
}

TEST(TakeJournal, AJournalBecomesAFileInTimeOrderPerTrack)
{
    VELKOR_NEED_MIDO();
    velkor::test::TempFolder folder;
    const auto journal = WriteSample(folder.Path());
    const auto mid = folder.Path() / "sample.mid";
    std::string why;
    ASSERT_TRUE(TakeJournal::WriteSmf(journal, mid, OpenAppendFile, why)) << why;
    // No partial file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "sample.mid.part"));

    const velkor::test::ReadTake take = velkor::test::ReadWithMido(mid);
    ASSERT_TRUE(take.ok) << take.header;
    EXPECT_EQ(take.trackNames, (std::vector<std::string>{ "", "MIDI IN", "MIDI OUT" }));
    const auto in = take.Of(1);
    const auto out = take.Of(2);
    ASSERT_EQ(in.size(), 10u);
    ASSERT_EQ(out.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // 0.1 s at 1920 ticks a second is 192, and the 250 ms of the Out records adds 480.
        EXPECT_EQ(in[i].tick, i * 192); // 100 ms
        EXPECT_EQ(out[i].tick, i * 192 + 480); // 250 ms later
    }
    ASSERT_EQ(take.Of(0, "marker").size(), 1u);
    // The marker was added at 2 s, so 2 * 1920 = 3840.
    EXPECT_EQ(take.Of(0, "marker")[0].tick, 3840);
    EXPECT_EQ(take.Of(0, "text")[0].value, "Song: One");
}
