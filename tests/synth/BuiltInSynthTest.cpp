#include "BuiltInSynth.h"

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

namespace {

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> left; // first channel, -1..1
};

// Reads a 16-bit PCM WAV as FluidSynth's file driver writes it.
Wav ReadWav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    std::size_t pos = 12;
    while (pos + 8 <= data.size()) {
        const std::string id(&data[pos], 4);
        std::uint32_t size;
        std::memcpy(&size, &data[pos + 4], 4);
        pos += 8;
        if (id == "fmt ") {
            std::uint16_t channels;
            std::uint32_t rate;
            std::memcpy(&channels, &data[pos + 2], 2);
            std::memcpy(&rate, &data[pos + 4], 4);
            wav.channels = channels;
            wav.rate = static_cast<int>(rate);
        } else if (id == "data") {
            const std::size_t end = std::min(data.size(), pos + size);
            for (std::size_t i = pos; i + 2 * wav.channels <= end; i += 2 * wav.channels) {
                std::int16_t s;
                std::memcpy(&s, &data[i], 2);
                wav.left.push_back(s / 32768.0f);
            }
        }
        pos += size + (size & 1);
    }
    return wav;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0;
    to = std::min(to, x.size());
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Fundamental by autocorrelation over 60..2000 Hz.
double Pitch(const std::vector<float>& x, std::size_t from, std::size_t length, int rate)
{
    double best = 0;
    int bestLag = 0;
    for (int lag = rate / 2000; lag <= rate / 60; ++lag) {
        double r = 0;
        for (std::size_t i = from; i < from + length; ++i)
            r += x[i] * x[i + lag];
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    return bestLag > 0 ? static_cast<double>(rate) / bestLag : 0;
}

TEST(BuiltInSynth, RendersTheNoteAtItsPitchWhileHeld)
{
    const auto file = std::filesystem::temp_directory_path() / ("velkor-synth-" + std::to_string(::getpid()) + ".wav");
    {
        auto out = OpenBuiltInSynth({{}, "file", file});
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

    // Find where the sound starts and ends.
    const std::size_t window = static_cast<std::size_t>(wav.rate) / 100;
    std::size_t onset = 0, last = 0;
    for (std::size_t i = 0; i + window < wav.left.size(); i += window) {
        if (Rms(wav.left, i, i + window) > 0.01) {
            if (onset == 0)
                onset = i;
            last = i;
        }
    }
    ASSERT_GT(onset, window * 5) << "silence before the note";
    EXPECT_LT(Rms(wav.left, 0, onset - window), 0.001);
    const double held = static_cast<double>(last - onset) / wav.rate;
    EXPECT_GT(held, 0.4);
    EXPECT_LT(held, 1.5) << "the sound ends after the release";
    EXPECT_LT(Rms(wav.left, wav.left.size() - window * 10, wav.left.size()), 0.001);
    EXPECT_NEAR(Pitch(wav.left, onset + window * 10, window * 10, wav.rate), 440.0, 440.0 * 0.03);
}

TEST(BuiltInSynth, MissingSoundFontFailsToOpen)
{
    EXPECT_EQ(OpenBuiltInSynth({"/nonexistent/none.sf2", "file", {}}), nullptr);
}

} // namespace
