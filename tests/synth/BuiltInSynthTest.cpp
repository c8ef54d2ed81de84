#include "BuiltInSynth.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace velkor;
using namespace std::chrono_literals;
using velkor::test::ReadWav;
using velkor::test::Wav;

namespace {

TEST(BuiltInSynth, RendersTheNoteAtItsPitchWhileHeld)
{
    const auto file
        = std::filesystem::temp_directory_path() / ("velkor-synth-" + std::to_string(::getpid()) + ".wav");
    {
        auto out = OpenBuiltInSynth({ {}, "file", file });
        if (!out)
            GTEST_SKIP() << "no General MIDI SoundFont installed";
        std::this_thread::sleep_for(300ms);
        out->Send(MakeMsg(0xC0, 73, 0)); // flute: a clear fundamental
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

    const std::size_t window = static_cast<std::size_t>(wav.rate) / 100;
    const auto [onset, last] = wav.SoundingSpan();
    ASSERT_GT(onset, window * 5) << "silence before the note";
    EXPECT_LT(wav.Rms(0, onset - window), 0.001);
    const double held = static_cast<double>(last - onset) / wav.rate;
    EXPECT_GT(held, 0.4);
    EXPECT_LT(held, 1.5) << "the sound ends after the release";
    EXPECT_LT(wav.Rms(wav.left.size() - window * 10, wav.left.size()), 0.001);
    EXPECT_NEAR(wav.Pitch(onset + window * 10, window * 10), 440.0, 440.0 * 0.03);
}

TEST(BuiltInSynth, MissingSoundFontFailsToOpen)
{
    EXPECT_EQ(OpenBuiltInSynth({ "/nonexistent/none.sf2", "file", {} }), nullptr);
}

} // namespace
