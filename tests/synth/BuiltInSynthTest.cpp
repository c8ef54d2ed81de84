#include "BuiltInSynth.h"
#include "ControlFixture.h"
#ifdef VELKOR_HAVE_JACK
#include "JackMidiService.h"
#endif
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

using namespace velkor;
using namespace std::chrono_literals;
using velkor::test::ReadWav;
using velkor::test::Wav;

namespace {

TEST(BuiltInSynth, RendersTheNoteAtItsPitchWhileHeldAndDropsNotesBeforeTheSoundFontIsThere)
{
    bool sentWhileLoading = false;
    const auto file
        = std::filesystem::temp_directory_path() / ("velkor-synth-" + std::to_string(::getpid()) + ".wav");
    {
        auto out = OpenBuiltInSynth({ {}, "file", file });
        if (!out)
            GTEST_SKIP() << "no General MIDI SoundFont installed";
        EXPECT_EQ(out->AudioOutput(), "file");
        // Sent while the SoundFont loads: the program is kept, the note dropped.
        out->Send(MakeMsg(0xC0, 73, 0)); // flute: a clear fundamental
        out->Send(MakeMsg(0x90, 40, 100));
        sentWhileLoading = out->State() == BuiltInSynth::SoundFont::Loading; // it never goes back
        ASSERT_TRUE(out->WaitReady(30s));
        std::this_thread::sleep_for(300ms);
        out->Send(MakeMsg(0x90, 69, 100));
        std::this_thread::sleep_for(600ms);
        out->Send(MakeMsg(0x90, 69, 0));
        std::this_thread::sleep_for(1200ms);
        out->Close();
    }
    const Wav wav = ReadWav(file);
    std::filesystem::remove(file);
    ASSERT_GT(wav.rate, 0);
    ASSERT_GT(wav.left.size(), static_cast<std::size_t>(wav.rate)) << "at least a second was rendered";

    if (!sentWhileLoading)
        GTEST_SKIP() << "the SoundFont loaded before the first note was sent";

    // The note sent while loading never sounded: silence until the second one.
    const std::size_t window = static_cast<std::size_t>(wav.rate) / 100;
    const auto [onset, last] = wav.SoundingSpan();
    ASSERT_GT(onset, window * 10) << "silence before the note";
    // Up to 50 ms before the onset: a flute's swell begins a little before the level that
    // counts as sounding, and the dropped note would have sounded from the start.
    EXPECT_LT(wav.Rms(0, onset - window * 5), 0.001);
    const double held = static_cast<double>(last - onset) / wav.rate;
    EXPECT_GT(held, 0.4);
    EXPECT_LT(held, 1.5) << "the sound ends after the release";
    EXPECT_LT(wav.Rms(wav.left.size() - window * 10, wav.left.size()), 0.001);
    EXPECT_NEAR(wav.Pitch(onset + window * 10, window * 10), 440.0, 440.0 * 0.03);
}

int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A failed open says why, and leaves no thread behind.
TEST(BuiltInSynth, AFailedOpenSaysWhyAndLeavesNoThread)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto text = dir / ("velkor-text-" + std::to_string(::getpid()) + ".sf2");
    std::ofstream(text) << "not a SoundFont at all";
    struct Case {
        const char* name;
        BuiltInSynthOptions options;
        std::string why;
    } const cases[] = {
        { "missing", { "/nonexistent/none.sf2", "file", {} },
            "No SoundFont found (tried /nonexistent/none.sf2)." },
        { "no header", { text, "file", {} }, text.string() + " is not a SoundFont." },
    };
    for (const Case& c : cases) {
        const int before = ThreadCount();
        std::string why;
        EXPECT_EQ(OpenBuiltInSynth(c.options, &why), nullptr) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(ThreadCount(), before) << c.name;
    }
    std::filesystem::remove(text);
}

// A named driver that fails gives way to the platform's others, and so does JACK without a
// server; when they all fail (no sound card, no sound server) every one tried is named,
// and nothing is left running.
TEST(BuiltInSynth, AnOutputThatFailsFallsBackToTheOthers)
{
    const auto fonts = DefaultSoundFonts();
    if (std::none_of(fonts.begin(), fonts.end(), [](const auto& p) { return std::filesystem::exists(p); }))
        GTEST_SKIP() << "no General MIDI SoundFont installed";
#ifdef VELKOR_HAVE_JACK
    ::setenv("JACK_DEFAULT_SERVER", ("velkor-none-" + std::to_string(::getpid())).c_str(), 1);
    JackMidiService jack;
    JackMidiService* withJack = &jack;
    const std::string jackTried = "JACK (no server runs), ";
#else
    JackMidiService* withJack = nullptr;
    const std::string jackTried;
#endif
    struct Case {
        const char* driver;
        JackMidiService* jack;
        std::string tried;
    } const cases[] = {
        { "nosuchdriver", nullptr, "nosuchdriver (not in this FluidSynth), pulseaudio, alsa" },
        { "", withJack, jackTried + "pulseaudio, alsa" },
    };
    for (const Case& c : cases) {
        const int before = ThreadCount();
        std::string why;
        auto out = OpenBuiltInSynth({ {}, c.driver, {} }, &why, c.jack);
        if (out) {
            EXPECT_TRUE(out->AudioOutput() == "pulseaudio" || out->AudioOutput() == "alsa")
                << out->AudioOutput();
            continue;
        }
        EXPECT_EQ(why, "No audio output could be opened (tried " + c.tried + ").");
        EXPECT_EQ(ThreadCount(), before) << c.driver;
    }
}

// The error box gives the synthesizer's reason on a second line; another device that
// fails afterwards is not given a reason that is not its own.
TEST(BuiltInSynth, TheOpenErrorSaysWhyOnASecondLine)
{
    RecordingMidiService ports{ { "Keys" }, { "Module" } };
    WithBuiltInSynth midi(ports, { "/nonexistent/none.sf2", "file", {} });
    velkor::test::RecordingOwner owner;
    Core core{ midi, owner };
    Engine* const engine = &core.GetEngine();
    DeviceControl& devices = core.Devices();
    const auto error = [&](int output) -> std::string {
        {
            Engine::Guard locked = engine->Lock();
            locked.Configuration().midiOutDevice = output;
        }
        try {
            devices.OpenDevices();
        } catch (const DeviceError& e) {
            devices.CloseDevices();
            return e.what();
        }
        devices.CloseDevices();
        return {};
    };
    EXPECT_EQ(error(midi.SynthIndex()),
        "Can't open selected MIDI OUT device.\nNo SoundFont found (tried /nonexistent/none.sf2).");
    ports.SetOutputFails(true);
    EXPECT_EQ(error(0), "Can't open selected MIDI OUT device.");
}

TEST(BuiltInSynth, AFailedLoadLeavesNoThreadBehind)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto bad = dir / ("velkor-bad-" + std::to_string(::getpid()) + ".sf2");
    const auto file = dir / ("velkor-bad-" + std::to_string(::getpid()) + ".wav");
    const char header[] = "RIFF\x20\0\0\0sfbkLIST, but nothing a SoundFont holds";
    std::ofstream(bad, std::ios::binary).write(header, sizeof header - 1);
    const int before = ThreadCount();
    {
        auto out = OpenBuiltInSynth({ bad, "file", file });
        ASSERT_NE(out, nullptr) << "the header is right: it opens and loads in the background";
        EXPECT_FALSE(out->WaitReady(30s));
        EXPECT_EQ(out->State(), BuiltInSynth::SoundFont::Failed);
        out->Send(MakeMsg(0x90, 60, 100)); // dropped
        out->Close();
        EXPECT_EQ(ThreadCount(), before);
    }
    std::filesystem::remove(bad);
    std::filesystem::remove(file);
}

} // namespace
