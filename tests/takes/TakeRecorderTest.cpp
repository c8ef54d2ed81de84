// The recorder end to end on its own: what is played and sent becomes a file that an
// independent reader reads back as it was; takes split at the silence; the folder's limit;
// a disk that fills up; set-list markers and the conductor's texts.
#include "TakeRecorder.h"

#include "TakeReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace velkor;
using namespace std::chrono_literals;
using velkor::test::ReadWithMido;
using velkor::test::TempFolder;
using velkor::test::WaitFor;

namespace {

TakeRecorder::Options Quick(const std::filesystem::path& folder, std::chrono::milliseconds silence = 60'000ms)
{
    TakeRecorder::Options options;
    options.folder = folder;
    options.silence = silence;
    options.syncInterval = 20ms;
    options.poll = 1ms;
    options.idlePoll = 1ms;
    options.ringCapacity = 1 << 12;
    return options;
}

std::string Hex(ShortMsg msg)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < MsgLength(msg); ++i) {
        const int byte = static_cast<int>((msg >> (8 * i)) & 0xFF);
        if (i > 0)
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

constexpr long long Tick(long long ns) { return (ns * 1920 + 500'000'000) / 1'000'000'000; }

} // namespace

TEST(TakeRecorder, WhatWasPlayedAndSentReadsBackAsItWas)
{
    VELKOR_NEED_MIDO();
    TempFolder folder;
    TakeRecorder recorder(Quick(folder.Path()));
    recorder.SetContext("Ballad", { "/music/show.vks", "/music/ballad.vka" });
    recorder.Start();

    // Input on the steady clock, each message and what it sent; a layer delayed by 250 ms
    // and one by 1 s; then the same on a JACK frame clock at 48 kHz.
    struct Played {
        long long ms; // from the take's start
        bool in;
        ShortMsg msg;
    };
    const Played steady[] = {
        { 0, true, MakeMsg(0x90, 60, 100) },
        { 0, false, MakeMsg(0x90, 72, 100) },
        { 250, false, MakeMsg(0x91, 72, 80) }, // delayed layer
        { 1000, false, MakeMsg(0x92, 48, 64) }, // delayed layer
        { 120, true, MakeMsg(0xB0, 64, 127) },
        { 120, false, MakeMsg(0xB0, 64, 127) },
        { 300, true, MakeMsg(0xE0, 0, 96) },
        { 300, false, MakeMsg(0xE3, 0, 96) },
        { 480, true, MakeMsg(0xC0, 7) },
        { 500, true, MakeMsg(0x80, 60, 0) },
        { 500, false, MakeMsg(0x90, 72, 0) },
        { 1250, false, MakeMsg(0x91, 72, 0) },
    };
    const std::int64_t base = TakeRecorder::Now();
    for (const Played& p : steady) {
        const std::int64_t ns = base + p.ms * 1'000'000;
        if (p.in)
            recorder.Input(p.msg, ns);
        else
            recorder.Output(p.msg, ns);
    }
    // Frame stamps: the input at frame f, its direct output at f, a layer 0.5 s later.
    const std::uint32_t f = 4'000'000'000u; // close to the wrap
    recorder.InputAtFrame(MakeMsg(0x9F, 40, 1), f);
    recorder.OutputAtFrame(MakeMsg(0x9E, 40, 1), f, 48000, true);
    recorder.OutputAtFrame(MakeMsg(0x9D, 40, 1), f + 24000, 48000, false);
    recorder.OutputAtFrame(MakeMsg(0x9C, 40, 1), f + 300'000'000u, 48000, false); // wrapped, 6250 s on
    ASSERT_TRUE(WaitFor([&] { return recorder.Recording(); }));
    recorder.Stop();

    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].filename().string().size(), std::string("2026-01-01 00-00-00.mid").size());
    const velkor::test::ReadTake take = ReadWithMido(takes[0]);
    ASSERT_TRUE(take.ok) << take.header;
    EXPECT_EQ(take.header, "header 1 960 3");
    EXPECT_EQ(take.trackNames, (std::vector<std::string>{ "", "MIDI IN", "MIDI OUT" }));
    const auto texts = take.Of(0, "text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].value, "Song: Ballad");
    EXPECT_EQ(texts[1].value, "File: /music/show.vks");

    for (const bool in : { true, false }) {
        std::vector<std::pair<long long, std::string>> expected;
        for (const Played& p : steady)
            if (p.in == in)
                expected.emplace_back(Tick(p.ms * 1'000'000), Hex(p.msg));
        std::stable_sort(
            expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<velkor::test::ReadEvent> read;
        for (const auto& e : take.Of(in ? 1 : 2))
            if (e.value.rfind('9', 0) != 0 || e.value[1] < 'c') // the frame-stamped ones below
                read.push_back(e);
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].second);
            EXPECT_NEAR(read[i].tick, expected[i].first, 1);
            EXPECT_EQ(read[i].value, expected[i].second);
        }
    }
    // The frame-stamped ones: the layer exactly half a second after what caused it.
    long long frameIn = -1;
    long long frameOut = -1;
    long long frameLayer = -1;
    long long frameFar = -1;
    for (const auto& e : take.events) {
        if (e.value == "9f 28 01")
            frameIn = e.tick;
        if (e.value == "9e 28 01")
            frameOut = e.tick;
        if (e.value == "9d 28 01")
            frameLayer = e.tick;
        if (e.value == "9c 28 01")
            frameFar = e.tick;
    }
    ASSERT_GE(frameIn, 0);
    EXPECT_NEAR(frameOut, frameIn, 1);
    EXPECT_NEAR(frameLayer - frameIn, 960, 1);
    EXPECT_GE(frameFar, 0) << "a stamp of another clock is kept, at the time it came";
}

TEST(TakeRecorder, TakesSplitAtTheSilenceAndOnlyPlayingStartsOne)
{
    VELKOR_NEED_MIDO();
    TempFolder folder;
    TakeRecorder recorder(Quick(folder.Path(), 150ms));
    recorder.Start();

    recorder.Output(MakeMsg(0xB0, 7, 100), TakeRecorder::Now()); // no take: not kept
    recorder.Input(0xF8, TakeRecorder::Now()); // a clock starts none either
    recorder.Input(MakeMsg(0x90, 60, 100), TakeRecorder::Now());
    recorder.Output(MakeMsg(0x90, 61, 100), TakeRecorder::Now() + 100'000'000); // in its tail
    ASSERT_TRUE(WaitFor([&] { return recorder.TakesWritten() == 1; }));
    recorder.Output(MakeMsg(0x90, 62, 100), TakeRecorder::Now()); // after it: not kept
    recorder.Input(MakeMsg(0x90, 63, 100), TakeRecorder::Now());
    ASSERT_TRUE(WaitFor([&] { return recorder.TakesWritten() == 2; }));
    recorder.Stop();

    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 2u);
    const velkor::test::ReadTake first = ReadWithMido(takes[0]);
    const velkor::test::ReadTake second = ReadWithMido(takes[1]);
    ASSERT_TRUE(first.ok && second.ok);
    ASSERT_EQ(first.Of(1).size(), 1u);
    EXPECT_EQ(first.Of(1)[0].value, "90 3c 64");
    ASSERT_EQ(first.Of(2).size(), 1u);
    EXPECT_EQ(first.Of(2)[0].value, "90 3d 64");
    EXPECT_NEAR(first.Of(2)[0].tick, 192, 1);
    ASSERT_EQ(second.Of(1).size(), 1u);
    EXPECT_EQ(second.Of(1)[0].value, "90 3f 64");
    EXPECT_TRUE(second.Of(2).empty());
}

TEST(TakeRecorder, MarkersAndTheSongNamedInTheTake)
{
    VELKOR_NEED_MIDO();
    TempFolder folder;
    TakeRecorder recorder(Quick(folder.Path()));
    recorder.Start();
    recorder.Marker("before any take"); // nothing to mark
    recorder.Input(MakeMsg(0x90, 60, 100), TakeRecorder::Now());
    ASSERT_TRUE(WaitFor([&] { return recorder.Recording(); }));
    recorder.Marker(std::string(100, 'x')); // cut to kMarkerText
    recorder.Marker("Encore");
    recorder.Stop();
    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    const auto markers = ReadWithMido(takes[0]).Of(0, "marker");
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].value, std::string(TakeRecorder::kMarkerText, 'x'));
    EXPECT_EQ(markers[1].value, "Encore");
}

TEST(TakeRecorder, TheOldestTakesGoBeyondTheLimitNeverTheNewest)
{
    TempFolder folder;
    const std::vector<char> kilobytes(100 * std::size_t{ 1024 }, 'x');
    for (const char* name :
        { "2001-01-01 00-00-00.mid", "2002-01-01 00-00-00.mid", "2003-01-01 00-00-00.mid" }) {
        std::ofstream out(folder.Path() / name, std::ios::binary);
        out.write(kilobytes.data(), static_cast<std::streamsize>(kilobytes.size()));
    }
    std::ofstream(folder.Path() / "notes.txt") << "not a take";

    TakeRecorder::Options options = Quick(folder.Path(), 50ms);
    options.keepBytes = 250 * std::uint64_t{ 1024 };
    {
        TakeRecorder recorder(options);
        recorder.Start(); // 300 KB: the oldest goes
        EXPECT_TRUE(
            WaitFor([&] { return !std::filesystem::exists(folder.Path() / "2001-01-01 00-00-00.mid"); }));
        EXPECT_TRUE(std::filesystem::exists(folder.Path() / "2002-01-01 00-00-00.mid"));
        recorder.Input(MakeMsg(0x90, 60, 100), TakeRecorder::Now());
        ASSERT_TRUE(WaitFor([&] { return recorder.TakesWritten() == 1; }));
        EXPECT_EQ(TakeRecorder::Takes(folder.Path()).size(), 3u); // 200 KB and a small one
    }
    options.keepBytes = 1; // nothing fits: every take but the one just written goes
    TakeRecorder recorder(options);
    recorder.Start();
    recorder.Input(MakeMsg(0x90, 61, 100), TakeRecorder::Now());
    ASSERT_TRUE(WaitFor([&] { return recorder.TakesWritten() == 1; }));
    recorder.Stop();
    const auto left = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(left[0].filename().string(), "2003");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "notes.txt"));
}

namespace {

// A disk that fills up after `room` bytes, counted over every file it opens.
struct FullDisk {
    std::size_t room;
    std::shared_ptr<std::size_t> used = std::make_shared<std::size_t>(0);

    AppendFileOpener Opener() const
    {
        return [room = room, used = used](const std::filesystem::path& path, std::string& why) {
            class File final : public AppendFile {
            public:
                File(std::unique_ptr<AppendFile> real, std::size_t room, std::shared_ptr<std::size_t> used)
                    : real_(std::move(real))
                    , room_(room)
                    , used_(std::move(used))
                {
                }
                bool Write(const void* data, std::size_t size) override
                {
                    // As a real disk: what fits is written, then the write fails.
                    const std::size_t fits = std::min(size, room_ - *used_);
                    *used_ += fits;
                    return real_->Write(data, fits) && fits == size;
                }
                bool Sync() override { return real_->Sync(); }
                std::string Why() const override { return "No space left on device"; }

            private:
                std::unique_ptr<AppendFile> real_;
                std::size_t room_;
                std::shared_ptr<std::size_t> used_;
            };
            std::unique_ptr<AppendFile> real = OpenAppendFile(path, why);
            return real == nullptr ? nullptr : std::make_unique<File>(std::move(real), room, used);
        };
    }
};

} // namespace

TEST(TakeRecorder, AFullDiskStopsRecordingWithAReasonAndPlayingGoesOn)
{
    VELKOR_NEED_MIDO();
    TempFolder folder;
    TakeRecorder::Options options = Quick(folder.Path());
    FullDisk disk{ 64 * std::size_t{ 1024 } };
    options.open = disk.Opener();
    options.ringCapacity = 1 << 15;
    TakeRecorder recorder(options);
    recorder.Start();
    const std::int64_t base = TakeRecorder::Now();
    for (int i = 0; i < 20'000; ++i) // 320 KB of journal: far beyond the room
        recorder.Input(MakeMsg(0x90, i % 128, 100), base + i * 1'000'000LL);
    ASSERT_TRUE(WaitFor([&] { return !recorder.Error().empty(); }));
    EXPECT_NE(recorder.Error().find("No space left on device"), std::string::npos) << recorder.Error();
    EXPECT_FALSE(recorder.Recording());
    for (int i = 0; i < 1000; ++i) // pushing goes on, never blocks
        recorder.Input(MakeMsg(0x80, 60, 0), TakeRecorder::Now() + 20'000'000'000LL);
    recorder.Stop();

    // What reached the disk is kept: the next start (room again) makes it into its file.
    EXPECT_TRUE(TakeRecorder::Takes(folder.Path()).empty());
    EXPECT_EQ(TakeRecorder::Recover(folder.Path()), 1);
    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    const auto read = ReadWithMido(takes[0]);
    ASSERT_TRUE(read.ok) << read.header;
    ASSERT_GT(read.Of(1).size(), 1000u);
    EXPECT_EQ(read.Of(1)[1000].value, Hex(MakeMsg(0x90, 1000 % 128, 100)));
    EXPECT_NEAR(read.Of(1)[1000].tick, 1920, 1);
}

TEST(TakeRecorder, AFullRingDropsAndCountsWithoutWaiting)
{
    VELKOR_NEED_MIDO();
    TempFolder folder;
    TakeRecorder::Options options = Quick(folder.Path());
    options.ringCapacity = 16;
    options.poll = 60'000ms; // after its first look the writer does not come round in the test
    TakeRecorder recorder(options);
    recorder.Start();
    const std::int64_t base = TakeRecorder::Now();
    for (int i = 0; i < 200; ++i)
        recorder.Input(MakeMsg(0x90, i % 128, 100), base + i * 1'000LL);
    // The writer's first look may take a few while they come; the rest beyond the ring's
    // room are dropped.
    const std::uint64_t dropped = recorder.Dropped();
    EXPECT_GT(dropped, 0u);
    recorder.Stop(); // what the ring held is written
    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    const auto read = ReadWithMido(takes[0]);
    ASSERT_TRUE(read.ok) << read.header;
    EXPECT_EQ(read.Of(1).size() + dropped, 200u) << "every message is kept or counted";
}

// A program ended (a signal before its devices opened) after a take's file was made and
// before its journal was removed: the next start removes the journal and keeps the take
// as it was, neither made twice nor left to be looked at in every start after.
TEST(TakeRecorder, AJournalWhoseTakeWasAlreadyMadeIsRemovedAndTheTakeKept)
{
    TempFolder folder;
    std::filesystem::path journal;
    const auto journalHoldsANote = [&] {
        journal = velkor::test::JournalIn(folder.Path());
        std::error_code error;
        return !journal.empty() && std::filesystem::file_size(journal, error) >= 8 + 16 && !error;
    };
    const std::filesystem::path kept = folder.Path() / "journal.copy";
    {
        TakeRecorder recorder(Quick(folder.Path()));
        recorder.Start();
        recorder.Input(MakeMsg(0x90, 60, 100), TakeRecorder::Now());
        ASSERT_TRUE(WaitFor(journalHoldsANote));
        std::filesystem::copy_file(journal, kept);
        recorder.Stop(); // the take is made and its journal removed
    }
    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    ASSERT_FALSE(std::filesystem::exists(journal));
    std::ifstream before(takes[0], std::ios::binary);
    const std::string made((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    std::filesystem::rename(kept, journal); // as the ended program left it

    EXPECT_EQ(TakeRecorder::Recover(folder.Path()), 0);
    EXPECT_FALSE(std::filesystem::exists(journal));
    ASSERT_EQ(TakeRecorder::Takes(folder.Path()), takes);
    std::ifstream after(takes[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), made);
}
