// Delayed layers on real JACK ports: each delayed message leaves exactly its delay after
// the key that caused it, at every period, whether its time falls into the same cycle or
// one long after.
#include "Engine.h"
#include "JackMidiService.h"
#include "JackProgram.h"
#include "JackTestServer.h"
#include "WaitFor.h"

#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <thread>

using namespace velkor;
using velkor::test::ChooseClientPorts;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::RecordingOwner;
using velkor::test::StartAndLink;

namespace {

using Event = JackTestClient::Event;

struct Program : test::CoreRig<JackMidiService, RecordingOwner> {
    // Section 1 plays a layer per delay (layer l on channel l), from the test client's
    // source to its sink; true once a byte has come back through the program.
    bool PlayLayers(JackTestClient& client, std::span<const int> delays)
    {
        {
            Engine::Guard locked = engine->Lock();
            for (std::size_t l = 0; l < delays.size(); ++l) {
                locked.Keyboard().sections[0].instrument.layers[l].active = 1;
                locked.Keyboard().sections[0].instrument.layers[l].delay = delays[l];
            }
            if (!ChooseClientPorts(locked, service, client))
                return false;
        }
        return StartAndLink(*engine, devices, client);
    }
};

class DelayedLayerTiming : public testing::TestWithParam<int> { };

// Layer 0 plays at once, layers 1 to 3 after 1, 7 and 100 ticks: at period 2048 a
// one-tick delay ends inside the key's own cycle, at period 32 every delay ends many
// cycles later.
TEST_P(DelayedLayerTiming, EachDelayedLayerLeavesItsDelayAfterItsKeyToTheFrame)
{
    VELKOR_REQUIRE_JACKD();
    const int period = GetParam();
    JackTestServer server({ .period = period });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    {
        Program program;
        const int delays[] = { 0, 1, 7, 100 };
        ASSERT_TRUE(program.PlayLayers(client, delays));

        const auto last = static_cast<std::uint32_t>(period - 1);
        client.Send(
            { { { 0x90, 60, 100 }, 0 }, { { 0x90, 64, 100 }, last / 2 }, { { 0x90, 67, 100 }, last } });
        ASSERT_TRUE(client.WaitSent());
        ASSERT_TRUE(client.WaitForReceived(12, std::chrono::seconds(10)));
        const std::vector<Event> got = client.ReceivedAfterQuiet();
        const std::vector<Event> sent = client.Sent();
        ASSERT_EQ(sent.size(), 3u);
        ASSERT_EQ(got.size(), 12u) << testing::PrintToString(client.ReceivedBytes());
        for (const Event& e : got) {
            const int layer = e.data[0] & 0x0F;
            ASSERT_LT(layer, 4);
            const int note = e.data[1];
            const Event* cause = nullptr;
            for (const Event& s : sent)
                if (s.data[1] == note)
                    cause = &s;
            ASSERT_NE(cause, nullptr) << "note " << note;
            const std::uint32_t expected
                = cause->Time() + static_cast<std::uint32_t>(delays[layer]) * client.Rate() / 100;
            const auto error = static_cast<std::int32_t>(e.Time() - expected);
            EXPECT_LE(std::abs(error), 1)
                << "period " << period << ", layer " << layer << ", key at frame " << cause->frame;
        }
    }
    client.Close();
}

// A key that finds the engine lock busy waits in the router's inbox and is played by
// whoever lets go of the lock, cycles later: its delayed layers are still measured from
// the key's own frame.
TEST(DelayedLayerTiming, AKeyThatWaitedForTheLockKeepsItsFrame)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server({ .period = 256 });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    {
        Program program;
        const int delays[] = { 0, 5, 20 };
        ASSERT_TRUE(program.PlayLayers(client, delays));

        const std::uint64_t deferred = program.router.Deferred();
        {
            Engine::Guard held = program.engine->Lock();
            client.Send({ { { 0x90, 60, 100 }, 100 } });
            ASSERT_TRUE(client.WaitSent());
            ASSERT_TRUE(
                test::WaitFor([&] { return program.router.Deferred() > deferred; }, std::chrono::seconds(5)))
                << "the key did not wait for the lock";
            ASSERT_TRUE(client.WaitCycles(3)); // it waits a few cycles more
            held.PlayWaiting(); // played here, on this thread
        }
        ASSERT_TRUE(client.WaitForReceived(3, std::chrono::seconds(10)));
        const std::vector<Event> got = client.ReceivedAfterQuiet();
        const std::vector<Event> sent = client.Sent();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(got.size(), 3u) << testing::PrintToString(client.ReceivedBytes());
        for (const Event& e : got) {
            const int layer = e.data[0] & 0x0F;
            if (layer == 0)
                continue; // undelayed: leaves as soon as it is played
            const std::uint32_t expected
                = sent[0].Time() + static_cast<std::uint32_t>(delays[layer]) * client.Rate() / 100;
            EXPECT_LE(std::abs(static_cast<std::int32_t>(e.Time() - expected)), 1) << "layer " << layer;
        }
    }
    client.Close();
}

INSTANTIATE_TEST_SUITE_P(Periods, DelayedLayerTiming, testing::Values(32, 256, 2048),
    [](const testing::TestParamInfo<int>& info) { return "Period" + std::to_string(info.param); });

} // namespace
