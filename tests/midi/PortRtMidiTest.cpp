/*
 * Runs the RtMidi-backed device service against the ALSA sequencer, or, where there is none,
 * checks that it lists and opens nothing. The fixture is also the input handler: SetUp finds the
 * loop port's index in each direction, and what an output sends comes back through OnMidiInput
 * into received_, guarded by mutex_. The loop tests open both ends, call Start on the input before
 * anything is sent, and then poll WaitFor for a copy of what arrived.
 */
#include "RecordingMidiPort.h"
#include "RtMidiService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velkor {
namespace {

// Both read and write access are asked for, so a user without rights to the device counts as
// having no sequencer: the loop tests skip and the empty-list test runs.
bool HaveAlsaSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

struct NullHandler : MidiInputHandler {
    void OnMidiInput(ShortMsg) noexcept override { }
};

TEST(RtMidiService, WithoutTheSequencerListsNothing)
{
    if (HaveAlsaSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    RtMidiService service;
    EXPECT_EQ(service.InputCount(), 0);
    EXPECT_EQ(service.OutputCount(), 0);
    EXPECT_FALSE(service.Available());
    EXPECT_FALSE(service.LastError().empty()); // kept for when an ALSA device was chosen
    NullHandler handler;
    EXPECT_EQ(service.OpenInput(0, handler), nullptr);
    EXPECT_EQ(service.OpenOutput(0), nullptr);
}

// The rest needs the ALSA sequencer; its "Midi Through" port loops output back to input.
class AlsaPortTest : public ::testing::Test, public MidiInputHandler {
protected:
    void SetUp() override
    {
        if (!HaveAlsaSequencer())
            GTEST_SKIP() << "no /dev/snd/seq";
        in_ = Find(true);
        out_ = Find(false);
        // Find returns -1 when no name matches. Skipping in SetUp keeps the test body from
        // running, so the bodies can use both indices unchecked.
        if (in_ < 0 || out_ < 0)
            GTEST_SKIP() << "no ALSA Midi Through port (snd-seq-dummy)";
    }

    int Find(bool input)
    {
        const int count = input ? service_.InputCount() : service_.OutputCount();
        for (int i = 0; i < count; ++i) {
            const std::string name = input ? service_.InputName(i) : service_.OutputName(i);
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // whatever follows the second colon may vary.
            if (name.rfind("ALSA: Midi Through:", 0) == 0)
                return i;
        }
        return -1;
    }

    void OnMidiInput(ShortMsg msg) noexcept override
    {
        std::lock_guard lock(mutex_);
        received_.push_back(msg);
    }

    // Polls up to 200 times at 10 ms, about two seconds, then waits 50 ms more so that surplus
    // messages show up too. Running out of time is not reported here: the caller gets a shorter
    // list and has to compare it.
    std::vector<ShortMsg> WaitFor(std::size_t count)
    {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (received_.size() >= count)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // anything extra
        std::lock_guard lock(mutex_);
        return received_;
    }

    RtMidiService service_;
    int in_ = -1;
    int out_ = -1;
    std::mutex mutex_;
    std::vector<ShortMsg> received_;
};

TEST_F(AlsaPortTest, NamesCarryNoAddressAndNeverTheProgramsOwnPorts)
{
    auto in = service_.OpenInput(in_, *this);
    auto out = service_.OpenOutput(out_);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < service_.InputCount(); ++i) {
        const std::string name = service_.InputName(i);
        EXPECT_EQ(name.rfind("ALSA: ", 0), 0u) << name;
        EXPECT_EQ(name.rfind("ALSA: velkor:", 0), std::string::npos) << name;
        EXPECT_NE(name.back(), ':');
        // A name line in the settings file is cut at 127 characters, so a longer name could not be
        // found again on the next load.
        EXPECT_LE(name.size(), 127u);
    }
    for (int i = 0; i < service_.OutputCount(); ++i)
        EXPECT_EQ(service_.OutputName(i).rfind("ALSA: velkor:", 0), std::string::npos);
}

// Clock and active sensing pass, sysex is never sent, and each message keeps its length.
TEST_F(AlsaPortTest, LoopsBackEveryShortMessage)
{
    auto in = service_.OpenInput(in_, *this);
    auto out = service_.OpenOutput(out_);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    in->Start();
    // One-byte (0xF8, 0xFE), two-byte (0xC1, 0xD3) and three-byte messages are mixed, so a wrong
    // length shows up in the byte lists compared below.
    const std::vector<ShortMsg> sent = { MakeMsg(0x90, 60, 100), MakeMsg(0xC1, 5), MakeMsg(0xF8, 0),
        MakeMsg(0xFE, 0), MakeMsg(0xE2, 0, 64), MakeMsg(0xD3, 90), MakeMsg(0xF2, 1, 2) };
    out->Send(MakeMsg(0xF0, 1, 2)); // length 0: never sent
    for (ShortMsg m : sent)
        out->Send(m);
    const std::vector<ShortMsg> got = WaitFor(sent.size());
    std::vector<std::vector<int>> gotBytes;
    std::vector<std::vector<int>> sentBytes;
    gotBytes.reserve(got.size());
    sentBytes.reserve(sent.size());
    for (ShortMsg m : got)
        gotBytes.push_back(MessageBytes(m));
    for (ShortMsg m : sent)
        sentBytes.push_back(MessageBytes(m));
    EXPECT_EQ(gotBytes, sentBytes);
}

TEST_F(AlsaPortTest, ResetSendsSustainOffAndAllNotesOffBeforeClosing)
{
    auto in = service_.OpenInput(in_, *this);
    auto out = service_.OpenOutput(out_);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    in->Start();
    out->Reset();
    out->Close();
    const std::vector<ShortMsg> got = WaitFor(32);
    // Two messages on each of 16 channels make 32. The loop indexes up to 31, so a wrong size has
    // to stop the test here. For c = 3 it looks at entries 6 and 7.
    ASSERT_EQ(got.size(), 32u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(got[static_cast<std::size_t>(2 * c)], MakeMsg(0xB0 | c, 64, 0));
        EXPECT_EQ(got[static_cast<std::size_t>(2 * c + 1)], MakeMsg(0xB0 | c, 123, 0));
    }
    in->Close();
    const std::size_t before = received_.size();
    auto again = service_.OpenOutput(out_);
    ASSERT_NE(again, nullptr);
    again->Send(MakeMsg(0x90, 1, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received_.size(), before); // closed input: nothing after Close returned
}

} // namespace
} // namespace velkor
