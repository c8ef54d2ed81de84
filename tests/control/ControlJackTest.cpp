// The program's MIDI side end to end on real ports: a private JACK server, a test client
// that plays into the program's input and records what reaches its sink, with the exact
// bytes in order and the frame each arrived at.
#include "Engine.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "MessageSink.h"
#include "RecordingMidiPort.h"
#include "SetListPlayer.h"

#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::RecordingOwner;

namespace {

using Event = JackTestClient::Event;

// The program wired to the JACK ports of the server that JACK_DEFAULT_SERVER names.
struct JackProgram : test::CoreRig<JackMidiService, RecordingOwner> {
    SetListPlayer& setList = core.SetList();

    // Selects the devices by name, as the configuration file does.
    void Select(const std::string& input, const std::string& output)
    {
        {
            Engine::Guard locked = engine->Lock();
            locked.Configuration().midiInSelection = 0;
            locked.Configuration().midiOutDevice = -1;
        }
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == input) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiInSelection = i + 1;
            }
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == output) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiOutDevice = i;
            }
    }
};

struct Expected {
    std::vector<int> bytes;
    int sentIndex; // arrives at the time of this sent event, 0 frames later
};

class JackControl : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!JackTestServer::Installed())
            return;
        server_ = std::make_unique<JackTestServer>(JackTestServer::Options{ .period = 256 });
        if (!server_->Start())
            startError_ = server_->Error();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        VELKOR_REQUIRE_JACKD();
        ASSERT_TRUE(startError_.empty()) << startError_;
        ASSERT_TRUE(client_.Open()) << client_.Error();
        program_ = std::make_unique<JackProgram>();
        program_->Select(client_.OutputDevice(), client_.InputDevice());
        {
            Engine::Guard locked = program_->engine->Lock();
            ASSERT_GE(locked.Configuration().midiInSelection, 1);
            ASSERT_GE(locked.Configuration().midiOutDevice, 0);
        }
    }
    void TearDown() override
    {
        program_.reset();
        client_.Close();
    }

    void Open()
    {
        program_->devices.OpenDevices();
        // The new connections take effect at a cycle boundary of the server's choosing:
        // wait until an active-sensing byte makes the round trip through the program.
        bool linked = false;
        for (int attempt = 0; attempt < 50 && !linked; ++attempt) {
            client_.Send(std::vector<std::uint8_t>{ 0xFE });
            linked = client_.WaitForReceived(1, std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(linked) << "nothing came back through the program";
        // Neither the probes nor what opening sent (local control) are part of a test.
        client_.ReceivedAfterQuiet(std::chrono::milliseconds(50));
        client_.Clear();
    }

    // Plays events in one cycle and checks what arrives: bytes in order, each at the
    // frame time of the sent event that caused it.
    void PlayAndExpect(const std::vector<JackTestClient::Timed>& play, const std::vector<Expected>& expected)
    {
        client_.Send(play);
        ASSERT_TRUE(client_.WaitSent());
        client_.WaitForReceived(
            expected.size(), std::chrono::seconds(5)); // what did arrive is compared below
        const std::vector<Event> got = client_.ReceivedAfterQuiet();
        const std::vector<Event> sent = client_.Sent();
        ASSERT_EQ(sent.size(), play.size());
        ByteList gotBytes;
        for (const Event& e : got)
            gotBytes.push_back(e.Bytes());
        ByteList wantBytes;
        for (const Expected& e : expected)
            wantBytes.push_back(e.bytes);
        ASSERT_EQ(gotBytes, wantBytes);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Event& cause = sent[static_cast<std::size_t>(expected[i].sentIndex)];
            EXPECT_EQ(got[i].Time(), cause.Time()) << "message " << i;
            EXPECT_EQ(got[i].frame, cause.frame) << "message " << i;
        }
    }

    static std::unique_ptr<JackTestServer> server_;
    static std::string startError_;
    JackTestClient client_;
    std::unique_ptr<JackProgram> program_;
};

std::unique_ptr<JackTestServer> JackControl::server_;
std::string JackControl::startError_;

} // namespace

TEST_F(JackControl, SplitAndLayeringLeaveInTheCycleAndAtTheFrameOfTheirKey)
{
    {
        Engine::Guard locked = program_->engine->Lock();
        MasterKeyboard& kb = locked.Keyboard();
        kb.sections[0].highKey = 59;
        kb.sections[0].instrument.layers[1].active = 1;
        kb.sections[0].instrument.layers[1].transpose = 12;
        kb.sections[1].active = 1;
        kb.sections[1].lowKey = 60;
    }
    Open();
    // 100 + offset 64 is 127; through layer velocity 127 that plays at 126 (0x7E).
    PlayAndExpect({ { { 0x90, 48, 100 }, 17 }, { { 0x90, 72, 100 }, 200 }, { { 0x80, 48, 0 }, 201 } },
        { { { 0x90, 48, 0x7E }, 0 }, { { 0x91, 60, 0x7E }, 0 }, { { 0x95, 72, 0x7E }, 1 },
            { { 0x90, 48, 0 }, 2 }, { { 0x91, 60, 0 }, 2 } });
}

TEST_F(JackControl, DelayedLayerLeavesExactlyItsDelayAfterItsKey)
{
    {
        Engine::Guard locked = program_->engine->Lock();
        Layer& delayed = locked.Keyboard().sections[0].instrument.layers[1];
        delayed.active = 1;
        delayed.delay = 10; // 100 ms
    }
    program_->engine->StartTicking();
    Open();
    client_.Send({ { { 0x90, 60, 100 }, 5 } });
    client_.WaitForReceived(2, std::chrono::seconds(5));
    const std::vector<Event> got = client_.ReceivedAfterQuiet();
    const std::vector<Event> sent = client_.Sent();
    ASSERT_EQ(got.size(), 2u) << testing::PrintToString(client_.ReceivedBytes());
    EXPECT_EQ(got[0].Bytes(), (std::vector<int>{ 0x90, 60, 0x7E }));
    EXPECT_EQ(got[0].Time(), sent[0].Time());
    EXPECT_EQ(got[1].Bytes(), (std::vector<int>{ 0x91, 60, 0x7E }));
    // Handed over by the tick thread ahead of time, written at its frame: 10 ticks of
    // 10 ms after the key, to the frame.
    EXPECT_EQ(got[1].Time() - sent[0].Time(), client_.Rate() * 10 / 100);
}

TEST_F(JackControl, PassThroughChannelsAreRechannelledAtOnce)
{
    {
        Engine::Guard locked = program_->engine->Lock();
        locked.Keyboard().sections[0].instrument.layers[0].delay = 100; // not for pass-through
    }
    Open();
    PlayAndExpect({ { { 0x99, 36, 100 }, 30 }, { { 0x98, 36, 100 }, 31 }, { { 0xA7, 60, 40 }, 32 },
                      { { 0xC7, 5 }, 33 }, { { 0xEA, 1, 2 }, 34 } },
        { { { 0x99, 36, 100 }, 0 }, { { 0x9E, 36, 100 }, 1 }, { { 0xA4, 60, 40 }, 2 }, { { 0xC4, 5 }, 3 },
            { { 0xEF, 1, 2 }, 4 } });
}

TEST_F(JackControl, SystemRealTimeBytesPassUnchanged)
{
    Open();
    PlayAndExpect({ { { 0xF8 }, 10 }, { { 0x90, 60, 100 }, 20 }, { { 0xFE }, 30 }, { { 0xFA }, 31 },
                      { { 0xF8 }, 32 }, { { 0xFC }, 33 } },
        { { { 0xF8 }, 0 }, { { 0x90, 60, 0x7E }, 1 }, { { 0xFE }, 2 }, { { 0xFA }, 3 }, { { 0xF8 }, 4 },
            { { 0xFC }, 5 } });
}

TEST_F(JackControl, MalformedEventsAreDroppedAndCounted)
{
    Open();
    // A lone bend or program status, a note-on without velocity, a controller number above
    // 127 (it would read as 121 and reset everything), a data byte without status.
    PlayAndExpect({ { { 0xE0 }, 1 }, { { 0xC0 }, 2 }, { { 0x90, 60 }, 3 }, { { 0xB0, 0xF9, 0 }, 4 },
                      { { 0x3C, 0x40 }, 5 }, { { 0xF8 }, 6 }, { { 0x90, 62, 100 }, 7 } },
        { { { 0xF8 }, 5 }, { { 0x90, 62, 0x7E }, 6 } });
    EXPECT_EQ(program_->router.Malformed(), 5u);
    EXPECT_FALSE(program_->router.ResetPending());
}

TEST_F(JackControl, NoteAfterACapturedProgramChangePlaysTheNewProgram)
{
    Open();
    PlayAndExpect({ { { 0xC0, 5 }, 40 }, { { 0x90, 60, 100 }, 41 } },
        { { { 0xC0, 5 }, 0 }, { { 0xE0, 0, 64 }, 0 }, { { 0xB0, 7, 64 }, 0 }, { { 0xB0, 91, 0 }, 0 },
            { { 0xB0, 93, 0 }, 0 }, { { 0x90, 60, 0x7E }, 1 } });
    Engine::Guard locked = program_->engine->Lock();
    program_->editor.WriteCapturedTexts();
    EXPECT_EQ(program_->editor.Text(1044), "5");
    EXPECT_EQ(program_->owner.Redrawn(), std::vector<int>{ 1044 });
}

TEST_F(JackControl, Controller121ResetsOnTheOwnerThreadThenPlaysWhatWaited)
{
    {
        Engine::Guard locked = program_->engine->Lock();
        locked.Configuration().localControl = 1;
    }
    Open();
    client_.Send({ { { 0x90, 64, 100 }, 10 }, { { 0xB0, 121, 0 }, 50 }, { { 0x90, 60, 100 }, 60 } });
    ASSERT_TRUE(client_.WaitSent());
    const std::vector<Event> before = client_.ReceivedAfterQuiet();
    ASSERT_EQ(before.size(), 1u); // the note before; 121 is not sent, the note after waits
    EXPECT_EQ(before[0].Bytes(), (std::vector<int>{ 0x90, 64, 0x7E }));
    EXPECT_EQ(program_->owner.resetRequests, 1);
    client_.Clear();

    program_->devices.ResetAll(); // on this thread, which owns the devices

    std::vector<std::vector<int>> expected = { { 0xB0, 122, 127 } };
    for (int c = 0; c < 16; ++c) { // the output's own reset
        expected.push_back({ 0xB0 + c, 64, 0 });
        expected.push_back({ 0xB0 + c, 123, 0 });
    }
    expected.push_back({ 0xB0, 122, 0 });
    for (int c = 0; c < 16; ++c)
        for (int controller : { 123, 120, 121 })
            expected.push_back({ 0xB0 + c, controller, 0 });
    for (int ch : { 0, 5, 10 }) {
        const ByteList apply = { { 0xC0 + ch, 0 }, { 0xE0 + ch, 0, 64 }, { 0xB0 + ch, 7, 64 },
            { 0xB0 + ch, 91, 0 }, { 0xB0 + ch, 93, 0 } };
        expected.insert(expected.end(), apply.begin(), apply.end());
    }
    expected.push_back({ 0x90, 60, 0x7E }); // the note that came during the reset
    ASSERT_TRUE(client_.WaitForReceived(expected.size(), std::chrono::seconds(5)));
    EXPECT_EQ(client_.ReceivedBytes(), expected);
    EXPECT_FALSE(program_->router.ResetPending());

    client_.Clear();
    PlayAndExpect({ { { 0x90, 62, 100 }, 3 } }, { { { 0x90, 62, 0x7E }, 0 } });
}

TEST_F(JackControl, AFootswitchSwitchesSongsInItsCycleAndAHeldNoteEndsOnItsOldRoute)
{
    // Song 1 plays section 1 on channel 0, song 2 on channel 3 with program 9.
    std::vector<SetListEntry> songs(2);
    songs[1].state.sections[0].channel = 3;
    songs[1].state.sections[0].instrument.layers[0].program = 9;
    struct Bytes final : MessageSink {
        void SendOrSchedule(ShortMsg msg, int) noexcept override { sent.push_back({ MessageBytes(msg), 1 }); }
        std::vector<Expected> sent;
    } song2;
    SetListPlayer& setList = program_->setList;
    {
        Engine::Guard locked = program_->engine->Lock();
        ApplyAllSections(song2, songs[1].state, locked.Configuration());
        setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        setList.SetControls(locked, { 80, SetListControls::kOff, 0 });
        setList.Select(locked, 0);
    }
    program_->router.AttachSetList(&setList);
    Open();

    // In one cycle: a key, the footswitch, that key's release, another key. The new state
    // leaves at the footswitch's frame, every message of it; the release goes where its
    // note went.
    std::vector<Expected> expected = { { { 0x90, 60, 0x7E }, 0 } };
    expected.insert(expected.end(), song2.sent.begin(), song2.sent.end());
    expected.push_back({ { 0x90, 60, 0 }, 2 });
    expected.push_back({ { 0x93, 62, 0x7E }, 3 });
    PlayAndExpect({ { { 0x90, 60, 100 }, 10 }, { { 0xB0, 80, 127 }, 100 }, { { 0x80, 60, 0 }, 150 },
                      { { 0x90, 62, 100 }, 200 } },
        expected);
    EXPECT_EQ(song2.sent.front().bytes, (std::vector<int>{ 0xC3, 9 }));
    EXPECT_EQ(program_->owner.setListChanges.load(), 1);
    Engine::Guard locked = program_->engine->Lock();
    EXPECT_EQ(setList.Position(), 1);
}

TEST_F(JackControl, MissingDevicesGiveTheErrorTexts)
{
    const int inputs = program_->service.InputCount();
    const int outputs = program_->service.OutputCount();
    {
        Engine::Guard locked = program_->engine->Lock();
        locked.Configuration().midiInSelection = inputs + 1;
        locked.Configuration().midiOutDevice = outputs;
    }
    try {
        program_->devices.OpenDevices();
        ADD_FAILURE() << "opened devices that are not there";
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "Can't open selected MIDI IN device.\nCan't open selected MIDI OUT device.");
    }

    // Devices that were there when they were chosen and have gone since.
    program_->Select(client_.OutputDevice(), client_.InputDevice());
    program_->devices.OpenDevices();
    client_.Close();
    try {
        program_->devices.ReopenDevices();
        ADD_FAILURE() << "reopened devices that have gone";
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "Can't open selected MIDI IN device.\nCan't open selected MIDI OUT device.");
    }
    EXPECT_FALSE(program_->devices.InputOpen());
    EXPECT_FALSE(program_->devices.OutputOpen());
}
