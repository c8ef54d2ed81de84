// Set-list switches from a footswitch on real JACK ports: what the song being left still had
// waiting never arrives after the new song's settings (but its note-offs do), and one press
// of a pedal that the keyboard sends on two channels is one step.
#include "ControlFixture.h"
#include "JackMidiService.h"
#include "JackProgram.h"
#include "JackTestServer.h"
#include "SetListPlayer.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace velkor;
using velkor::test::ChooseClientPorts;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::RecordingOwner;
using velkor::test::StartAndLink;
using velkor::test::WaitFor;

namespace {

using Event = JackTestClient::Event;
constexpr int kNext = 80;

// Song i plays section 1 on channels 4i.. with program 10 + i on every layer. Song 2 (index
// 1) has three layers, the second and third 30 and 60 ticks late.
std::vector<SetListEntry> Songs()
{
    std::vector<SetListEntry> songs;
    for (int i = 0; i < 4; ++i) {
        SetListEntry e;
        e.file = "/show/song" + std::to_string(i + 1) + ".vka";
        Section& s = e.state.sections[0];
        s.channel = 4 * i;
        for (Layer& layer : s.instrument.layers)
            layer.program = 10 + i;
        if (i == 1) {
            for (int l = 0; l < 3; ++l)
                s.instrument.layers[static_cast<std::size_t>(l)].active = 1;
            s.instrument.layers[1].delay = 30;
            s.instrument.layers[2].delay = 60;
        }
        e.saved = e.state;
        songs.push_back(std::move(e));
    }
    return songs;
}

struct Program : test::CoreRig<JackMidiService, RecordingOwner> {
    SetListPlayer& setList = core.SetList();

    // Plays the songs from the test client's source to its sink, standing at song 1; true
    // once a byte has come back through the program.
    bool Start(JackTestClient& client, std::vector<SetListEntry> songs)
    {
        router.AttachSetList(&setList);
        {
            Engine::Guard locked = engine->Lock();
            setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
            setList.SetControls(locked, { kNext, SetListControls::kOff, 0 });
            setList.Select(locked, 0);
            editor.Bind(&locked.Keyboard().CurrentSection().instrument);
            editor.ShowInstrument(locked);
            if (!ChooseClientPorts(locked, service, client))
                return false;
        }
        return StartAndLink(*engine, devices, client);
    }

    int Position()
    {
        const Engine::Guard locked = engine->Lock();
        return setList.Position();
    }
};

bool IsNoteOff(const Event& e)
{
    const int kind = e.data[0] & 0xF0;
    return e.size == 3 && (kind == 0x80 || (kind == 0x90 && e.data[2] == 0));
}

// Runs the test body on a private server at a period where the new song's settings fit into
// the press's cycle.
template <typename Body> void OnJack(Body body, std::vector<SetListEntry> songs = Songs())
{
    JackTestServer server({ .period = 256 });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    {
        Program program;
        ASSERT_TRUE(program.Start(client, std::move(songs)));
        body(program, client);
    }
    client.Close();
}

} // namespace

TEST(SwitchOnJack, NothingTheOldSongHadWaitingArrivesAfterTheNewOneButItsNoteOffs)
{
    VELKOR_REQUIRE_JACKD();
    OnJack([](Program& program, JackTestClient& client) {
        client.Send({ { { 0xB0, kNext, 127 }, 10 } }); // to song 2, with delayed layers
        client.Send({ { { 0xB0, kNext, 0 }, 10 }, { { 0x90, 60, 100 }, 20 } }); // a key held
        ASSERT_TRUE(client.WaitSent());
        ASSERT_TRUE(client.WaitCycles(4));
        // To song 3 while song 2's delayed program changes, volumes and key wait.
        client.Send({ { { 0xB0, kNext, 127 }, 30 } });
        client.Send({ { { 0x80, 60, 0 }, 10 } }); // and the key let go
        ASSERT_TRUE(client.WaitSent());
        // The program may still be handling the press later in the same cycle.
        ASSERT_TRUE(WaitFor([&] { return program.Position() == 2; }, std::chrono::seconds(5)))
            << program.Position();
        // Song 2's held key had three note-ons, two of them delayed and dropped with the
        // switch; its three note-offs arrive all the same.
        const std::vector<Event> sent = client.Sent();
        const Event& press = sent[sent.size() - 2];
        ASSERT_TRUE(client.WaitForReceived(1, std::chrono::seconds(2)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<Event> got;
        int noteOffs = 0;
        while (noteOffs < 3 && std::chrono::steady_clock::now() < deadline) {
            got = client.ReceivedAfterQuiet(std::chrono::milliseconds(200));
            noteOffs = 0;
            for (const Event& e : got)
                if (e.Time() >= press.Time() && IsNoteOff(e))
                    ++noteOffs;
        }
        EXPECT_EQ(noteOffs, 3) << testing::PrintToString(client.ReceivedBytes());
        // After the press's own cycle, where song 3's settings leave, only note-offs come.
        const std::uint32_t nextCycle = press.cycleStart + client.Period();
        bool song3Program = false;
        for (const Event& e : got) {
            if (e.Time() < press.Time())
                continue;
            if ((e.data[0] & 0xF0) == 0xC0 && e.data[1] == 12)
                song3Program = true;
            if (static_cast<std::int32_t>(e.Time() - nextCycle) >= 0) {
                EXPECT_TRUE(IsNoteOff(e))
                    << "arrived after the switch: " << testing::PrintToString(e.Bytes());
            }
        }
        EXPECT_TRUE(song3Program);
        // The module ends on song 3's programs: song 2's delayed ones on its channels 5 and
        // 6 never came (channel 5 is song 3's section 2, program 0).
        std::array<int, 16> last{};
        last.fill(-1);
        for (const Event& e : got)
            if ((e.data[0] & 0xF0) == 0xC0)
                last[e.data[0] & 0x0F] = e.data[1];
        EXPECT_EQ(last[4], 11); // song 2's undelayed layer
        EXPECT_EQ(last[5], 0);
        EXPECT_EQ(last[6], -1);
        EXPECT_EQ(last[8], 12);
    });
}

TEST(SwitchOnJack, APedalOnTwoChannelsInOneCycleIsOneStepAndPressesInTwoCyclesAreTwo)
{
    VELKOR_REQUIRE_JACKD();
    OnJack([](Program& program, JackTestClient& client) {
        client.Send({ { { 0xB0, kNext, 127 }, 5 }, { { 0xB1, kNext, 127 }, 6 } });
        ASSERT_TRUE(client.WaitSent());
        ASSERT_TRUE(client.WaitCycles(2));
        EXPECT_EQ(program.Position(), 1);
        client.Send({ { { 0xB0, kNext, 0 }, 5 }, { { 0xB1, kNext, 0 }, 6 } });
        client.Send({ { { 0xB1, kNext, 127 }, 5 } });
        client.Send({ { { 0xB0, kNext, 0 }, 5 }, { { 0xB1, kNext, 0 }, 6 } });
        client.Send({ { { 0xB0, kNext, 127 }, 5 } });
        ASSERT_TRUE(client.WaitSent());
        ASSERT_TRUE(client.WaitCycles(2));
        EXPECT_EQ(program.Position(), 3); // two more steps
    });
}

// Song 2's second layer (channel 5) is three ticks late: its program change and its
// note-on go to the port at once, ahead of their time. The switch to song 3 two cycles
// later (about 11 ms), before they are due, takes them back; the note-off that was handed
// over with them still arrives.
TEST(SwitchOnJack, WhatWasHandedToThePortAheadOfItsTimeIsCancelledByTheSwitchButNoteOffs)
{
    VELKOR_REQUIRE_JACKD();
    std::vector<SetListEntry> songs = Songs();
    Instrument& song2 = songs[1].state.sections[0].instrument;
    song2.layers[1].active = 1;
    song2.layers[1].delay = 3;
    song2.layers[1].program = 21;
    song2.layers[2].active = 0;
    songs[1].saved = songs[1].state;
    OnJack(
        [](Program& program, JackTestClient& client) {
            // The press to song 2 with a key, then the pedal up, then the key let go just
            // before the press to song 3: each cycle comes right after the one before.
            client.Send({ { { 0xB0, kNext, 127 }, 10 }, { { 0x90, 60, 100 }, 20 } });
            client.Send({ { { 0xB0, kNext, 0 }, 10 } });
            client.Send({ { { 0x80, 60, 0 }, 10 }, { { 0xB0, kNext, 127 }, 30 } });
            ASSERT_TRUE(client.WaitSent());
            const std::vector<Event> sent = client.Sent();
            ASSERT_GE(sent.size(), 4u);
            const Event& first = sent[0];
            const Event& second = sent.back();
            // The last press may still be on its way through the program's cycle.
            ASSERT_TRUE(WaitFor([&] { return program.Position() == 2; }, std::chrono::seconds(5)))
                << "at song " << program.Position() + 1;
            // The delayed layer fell due 30 ms after the first press: after the second.
            const std::uint32_t due = first.Time() + 3 * client.Rate() / 100;
            ASSERT_LT(static_cast<std::int32_t>(second.Time() - due), 0)
                << "the presses came too far apart to test anything";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::vector<Event> got;
            bool noteOff = false;
            while (!noteOff && std::chrono::steady_clock::now() < deadline) {
                got = client.ReceivedAfterQuiet(std::chrono::milliseconds(200));
                for (const Event& e : got)
                    noteOff = noteOff || ((e.data[0] & 0x0F) == 5 && IsNoteOff(e));
            }
            EXPECT_TRUE(noteOff) << testing::PrintToString(client.ReceivedBytes());
            bool song3Program = false;
            for (const Event& e : got) {
                // Channel 5 is song 3's second section too: only song 2's program and note
                // are looked for.
                const bool delayedProgram = e.data[0] == 0xC5 && e.data[1] == 21;
                const bool delayedNote = e.data[0] == 0x95 && e.data[2] != 0;
                EXPECT_FALSE(delayedProgram || delayedNote)
                    << "song 2's delayed layer arrived after the switch: "
                    << testing::PrintToString(e.Bytes());
                song3Program = song3Program || ((e.data[0] & 0xF0) == 0xC0 && e.data[1] == 12);
            }
            EXPECT_TRUE(song3Program);
        },
        std::move(songs));
}
