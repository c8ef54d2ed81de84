// A bound fader and a bound button on real JACK ports: what the control sends leaves in the
// controller's own cycle, at its frame, among the notes played around it.
#include "ControlBindings.h"
#include "Engine.h"
#include "JackMidiService.h"
#include "JackProgram.h"
#include "JackTestServer.h"

#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ChooseClientPorts;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::RecordingOwner;
using velkor::test::StartAndLink;

namespace {

using Event = JackTestClient::Event;

struct Program : test::CoreRig<JackMidiService, RecordingOwner> {
    ControlBindings& controls = core.Controls();

    bool Open(JackTestClient& client)
    {
        {
            Engine::Guard locked = engine->Lock();
            if (!ChooseClientPorts(locked, service, client))
                return false;
            Section& s = locked.Keyboard().sections[0];
            s.active = 1;
            s.instrument.layers[0].active = 1;
            locked.Keyboard().sections[1].channel = 5;
            locked.Keyboard().sections[1].instrument.layers[0].active = 1;
            editor.Bind(&s.instrument);
            editor.ShowInstrument(locked);
            controls.Bind(
                locked, ControlOf(0, BindableKind::Volume), { ControlSource::Type::Controller, 0, 7 });
            controls.Bind(locked, ControlOf(1, BindableKind::On), { ControlSource::Type::Note, 9, 36 });
        }
        return StartAndLink(*engine, devices, client);
    }
};

} // namespace

TEST(ControlBindingsJack, AControlsMessagesLeaveAtItsControllersFrame)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server({ .period = 256 });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    {
        Program program;
        ASSERT_TRUE(program.Open(client));
        // The fader at the section's volume first: caught up, nothing sent.
        client.Send({ { { 0xB0, 7, 64 }, 0 } });
        ASSERT_TRUE(client.WaitSent());
        ASSERT_TRUE(client.WaitCycles(2));
        client.Clear();

        // In one cycle: a key, the fader, the pad that turns section 2 on, the key's release.
        client.Send({ { { 0x90, 60, 100 }, 10 }, { { 0xB0, 7, 90 }, 100 }, { { 0x99, 36, 100 }, 180 },
            { { 0x80, 60, 0 }, 250 } });
        ASSERT_TRUE(client.WaitSent());
        client.WaitForReceived(8, std::chrono::seconds(5)); // what did arrive is compared below
        const std::vector<Event> got = client.ReceivedAfterQuiet();
        const std::vector<Event> sent = client.Sent();
        ASSERT_EQ(sent.size(), 4u);
        // Each with the index of the sent event whose frame it leaves at.
        const std::vector<std::pair<std::vector<int>, std::size_t>> expected = { { { 0x90, 60, 0x7E }, 0 },
            { { 0xB0, 7, 90 }, 1 }, { { 0xC5, 0 }, 2 }, { { 0xE5, 0, 64 }, 2 }, { { 0xB5, 7, 64 }, 2 },
            { { 0xB5, 91, 0 }, 2 }, { { 0xB5, 93, 0 }, 2 }, { { 0x90, 60, 0 }, 3 } };
        ByteList gotBytes;
        for (const Event& e : got)
            gotBytes.push_back(e.Bytes());
        ByteList wantBytes;
        for (const auto& e : expected)
            wantBytes.push_back(e.first);
        ASSERT_EQ(gotBytes, wantBytes);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(got[i].Time(), sent[expected[i].second].Time()) << "message " << i;
            EXPECT_EQ(got[i].frame, sent[expected[i].second].frame) << "message " << i;
        }
        Engine::Guard locked = program.engine->Lock();
        EXPECT_EQ(locked.Keyboard().sections[0].volume, 90);
        EXPECT_EQ(locked.Keyboard().sections[1].active, 1);
    }
    client.Close();
}
