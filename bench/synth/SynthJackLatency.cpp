// Note-on to first sound of the built-in synthesizer on JACK, beside plain FluidSynth on
// the same private server (dummy backend, 48 kHz), with a two-client probe.
//
//     synth_jack_latency [--notes N] [--periods 64,256,1024]
//
// A test source (keys:out) plays a note-on at a known frame, one per cycle, and a listening
// client (ears:in) notes the frame time of the first sample above -80 dB; the latency is
// that minus the note-on's frame time. Two paths, one after the other, with the same notes
// at the same frames:
//   velkor  keys:out -> velkor:in_1 (router, engine) -> synthesizer in velkor's client
//           -> velkor:synth_left -> ears:in
//   plain   keys:out -> FluidSynth's own JACK MIDI input -> its JACK audio driver
//           -> its left port -> ears:in
// Each is measured with the note at frame 0 of its cycle and at random frames. FluidSynth
// renders blocks of 64 frames, and the piano's first sample above -80 dB comes some 25-30
// frames into its attack: both are in either path's figures.
#include "BuiltInSynth.h"
#include "JackAudioProbe.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using velkor::test::JackAudioProbe;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

std::vector<int> List(const char* text)
{
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::atoi(item.c_str()));
    return values;
}

// Plays the notes at the frames given and returns each one's latency in frames.
std::vector<long> Measure(
    JackTestClient& keys, JackAudioProbe& ears, const std::vector<std::uint32_t>& frames)
{
    std::vector<long> latency;
    for (const std::uint32_t frame : frames) {
        if (!ears.WaitSilence())
            break;
        keys.Clear();
        keys.Send({ 0x90, 60, 100 }, frame);
        const auto onset = ears.WaitOnset(std::chrono::seconds(2));
        keys.Send({ 0x80, 60, 0 });
        const auto sent = keys.Sent();
        if (onset && !sent.empty())
            latency.push_back(static_cast<std::int32_t>(*onset - sent.front().Time()));
    }
    return latency;
}

// Waits until notes sound at all (the SoundFont has loaded).
bool WaitSounding(JackTestClient& keys, JackAudioProbe& ears)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        keys.Send({ 0x90, 48, 100 });
        const bool sounded = ears.WaitOnset(std::chrono::milliseconds(50)).has_value();
        keys.Send({ 0x80, 48, 0 });
        if (sounded)
            return true;
    }
    return false;
}

void Print(const char* path, int period, const char* at, std::vector<long> v)
{
    if (v.empty()) {
        std::printf("%-7d %-7s %-7s      -       -      -\n", period, path, at);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-7d %-7s %-7s %6ld %7ld %6ld   (%zu notes)\n", period, path, at, v.front(), v[v.size() / 2],
        v.back(), v.size());
    std::fflush(stdout);
}

void Quiet(int, const char*, void*) { }

} // namespace

int main(int argc, char** argv)
{
    int notes = 20;
    std::vector<int> periods = { 64, 256, 1024 };
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--notes") == 0)
            notes = std::clamp(std::atoi(argv[i + 1]), 1, 200);
        else if (std::strcmp(argv[i], "--periods") == 0)
            periods = List(argv[i + 1]);
    }
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 1;
    }
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, Quiet, nullptr);
    std::mt19937 random(20261222);
    std::printf("latency in frames at 48 kHz, note-on to first sample above -80 dB\n");
    std::printf("%-7s %-7s %-7s %6s %7s %6s\n", "period", "path", "note at", "min", "median", "max");
    for (const int period : periods) {
        JackTestServer server({ .period = period });
        if (!server.Start()) {
            std::fprintf(stderr, "%s\n", server.Error().c_str());
            return 1;
        }
        JackTestClient keys;
        JackAudioProbe ears;
        if (!keys.Open() || !ears.Open()) {
            std::fprintf(stderr, "the probe clients did not open\n");
            return 1;
        }
        std::uniform_int_distribution<std::uint32_t> anywhere(0, static_cast<std::uint32_t>(period) - 1);
        std::vector<std::uint32_t> random_frames;
        random_frames.reserve(static_cast<std::size_t>(notes));
        for (int n = 0; n < notes; ++n)
            random_frames.push_back(anywhere(random));
        const std::vector<std::uint32_t> zero(static_cast<std::size_t>(notes), 0);

        {
            JackMidiService jack;
            WithBuiltInSynth midi(jack, {}, &jack);
            bench::ProgramRig rig(midi);
            rig.Select(keys.OutputDevice(), kBuiltInSynthName);
            rig.engine->StartTicking();
            rig.devices.OpenDevices();
            if (ears.Listen("velkor:synth_left") && WaitSounding(keys, ears)) {
                Print("velkor", period, "frame 0", Measure(keys, ears, zero));
                Print("velkor", period, "random", Measure(keys, ears, random_frames));
            } else {
                std::printf("%-7d velkor: no sound\n", period);
            }
        }
        ears.WaitSilence();

        {
            fluid_settings_t* settings = new_fluid_settings();
            fluid_settings_setstr(settings, "audio.driver", "jack");
            fluid_settings_setstr(settings, "midi.driver", "jack");
            fluid_settings_setstr(settings, "audio.jack.id", "plainfs");
            fluid_settings_setstr(settings, "midi.jack.id", "plainfs");
            fluid_settings_setnum(settings, "synth.sample-rate", keys.Rate());
            fluid_synth_t* synth = new_fluid_synth(settings);
            std::string font;
            for (const auto& p : DefaultSoundFonts())
                if (font.empty() && std::filesystem::exists(p))
                    font = p.string();
            fluid_synth_sfload(synth, font.c_str(), 1);
            fluid_audio_driver_t* audio = new_fluid_audio_driver(settings, synth);
            fluid_midi_driver_t* midi = new_fluid_midi_driver(settings, fluid_synth_handle_midi_event, synth);
            // FluidSynth names its ports itself: find them by type and direction.
            std::string midiIn;
            std::string left;
            if (jack_client_t* look = jack_client_open("look", JackNoStartServer, nullptr)) {
                if (const char** p
                    = jack_get_ports(look, "^plainfs", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
                    midiIn = p[0];
                    jack_free(p);
                }
                if (const char** p
                    = jack_get_ports(look, "^plainfs", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
                    left = p[0];
                    jack_free(p);
                }
                jack_client_close(look);
            }
            if (audio != nullptr && midi != nullptr && !midiIn.empty() && !left.empty()
                && keys.Connect(keys.OutputPort(), midiIn) && ears.Listen(left) && WaitSounding(keys, ears)) {
                Print("plain", period, "frame 0", Measure(keys, ears, zero));
                Print("plain", period, "random", Measure(keys, ears, random_frames));
            } else {
                std::printf("%-7d plain FluidSynth did not play (ports %s, %s)\n", period, midiIn.c_str(),
                    left.c_str());
            }
            if (midi != nullptr)
                delete_fluid_midi_driver(midi);
            if (audio != nullptr)
                delete_fluid_audio_driver(audio);
            delete_fluid_synth(synth);
            delete_fluid_settings(settings);
        }
        ears.Close();
        keys.Close();
    }
    return 0;
}
