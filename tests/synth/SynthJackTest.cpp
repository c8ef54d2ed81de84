// The built-in synthesizer inside the program's JACK client: its ports are connected to
// the system's playback, and a note sounds in the cycle that played it, at its frame (to
// FluidSynth's block of 64 frames), a delayed layer its delay later.
#include "BuiltInSynth.h"
#include "Engine.h"
#include "JackAudioProbe.h"
#include "JackMidiService.h"
#include "JackTestServer.h"

#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#if defined(__SANITIZE_THREAD__)
// FluidSynth loads SoundFont samples on an OpenMP team that libgomp synchronises with its
// own futexes, which ThreadSanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() { return "race:libgomp.so.1\n"; }
#endif

using namespace velkor;
using velkor::test::JackAudioProbe;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::RecordingOwner;

namespace {

// FluidSynth renders in blocks of 64 frames: a note takes effect at the next block. The
// piano's first sample above -80 dB then follows within a millisecond.
constexpr std::int32_t kBlock = 64;
constexpr std::int32_t kAttack = 48;

struct Program {
    JackMidiService jack;
    WithBuiltInSynth service{ jack, {}, &jack };
    RecordingOwner owner;
    Core core{ service, owner };
    Engine* const engine = &core.GetEngine();
    DeviceControl& devices = core.Devices();

    bool Open(const std::string& input, int delay)
    {
        {
            Engine::Guard locked = engine->Lock();
            locked.Configuration().midiInSelection = 0;
            for (int i = 0; i < service.InputCount(); ++i)
                if (service.InputName(i) == input)
                    locked.Configuration().midiInSelection = i + 1;
            locked.Configuration().midiOutDevice = service.SynthIndex();
            locked.Keyboard().sections[0].instrument.layers[0].active = 1;
            locked.Keyboard().sections[0].instrument.layers[0].delay = delay;
            if (locked.Configuration().midiInSelection == 0)
                return false;
        }
        engine->StartTicking();
        devices.OpenDevices();
        return true;
    }
};

struct Case {
    int period;
    int delay; // ticks
};

class SynthOnJack : public testing::TestWithParam<Case> { };

TEST_P(SynthOnJack, ANoteSoundsAtItsFramePlusItsDelayThroughPortsConnectedToThePlayback)
{
    VELKOR_REQUIRE_JACKD();
    const auto [period, delay] = GetParam();
    JackTestServer server({ .period = period });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    JackAudioProbe ears;
    ASSERT_TRUE(ears.Open()) << "the listening client";
    {
        Program program;
        ASSERT_TRUE(program.Open(client.OutputDevice(), delay));
        ASSERT_TRUE(ears.HasPort("velkor:synth_left")) << "the synthesizer plays through JACK";
        EXPECT_EQ(ears.Connections("velkor:synth_left"), std::vector<std::string>{ "system:playback_1" });
        EXPECT_EQ(ears.Connections("velkor:synth_right"), std::vector<std::string>{ "system:playback_2" });
        ASSERT_TRUE(ears.Listen("velkor:synth_left"));

        // Until the SoundFont is there the notes are dropped; then one sounds.
        bool sounding = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sounding && std::chrono::steady_clock::now() < deadline) {
            client.Send({ 0x90, 48, 100 });
            sounding = ears.WaitOnset(std::chrono::milliseconds(100)).has_value();
            client.Send({ 0x80, 48, 0 });
        }
        ASSERT_TRUE(sounding) << "the synthesizer never sounded";

        const std::uint32_t frames[]
            = { 0, static_cast<std::uint32_t>(period) / 2 + 3, static_cast<std::uint32_t>(period) - 1 };
        for (const std::uint32_t frame : frames) {
            ASSERT_TRUE(ears.WaitSilence()) << "the last note never died away";
            client.Clear();
            client.Send({ 0x90, 60, 100 }, frame);
            const std::optional<std::uint32_t> onset = ears.WaitOnset();
            client.Send({ 0x80, 60, 0 });
            ASSERT_TRUE(onset.has_value()) << "frame " << frame;
            const std::vector<JackTestClient::Event> sent = client.Sent();
            ASSERT_FALSE(sent.empty());
            const std::uint32_t due
                = sent.front().Time() + static_cast<std::uint32_t>(delay) * client.Rate() / 100;
            const auto late = static_cast<std::int32_t>(*onset - due);
            EXPECT_GE(late, 0) << "period " << period << ", frame " << frame;
            EXPECT_LT(late, kBlock + kAttack) << "period " << period << ", frame " << frame;
        }

        // Closed and opened again (as Reset does): the same ports, connected again.
        program.devices.CloseDevices();
        EXPECT_TRUE(ears.Connections("velkor:synth_left").empty());
        program.devices.OpenDevices();
        ASSERT_TRUE(ears.HasPort("velkor:synth_left"));
        EXPECT_EQ(ears.Connections("velkor:synth_left"), std::vector<std::string>{ "system:playback_1" });
        EXPECT_EQ(ears.Connections("velkor:synth_right"), std::vector<std::string>{ "system:playback_2" });
    }
    client.Close();
}

INSTANTIATE_TEST_SUITE_P(Periods, SynthOnJack,
    testing::Values(Case{ 64, 0 }, Case{ 1024, 0 }, Case{ 256, 1 }, Case{ 1024, 3 }),
    [](const testing::TestParamInfo<Case>& info) {
        return "Period" + std::to_string(info.param.period) + "Delay" + std::to_string(info.param.delay);
    });

} // namespace
