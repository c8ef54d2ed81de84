// Time from a note-on to its first non-silent sample, and the CPU the idle synthesizer
// uses. Renders through FluidSynth's file driver (paced like a sound card at its default
// period) and finds the onset in the file: its sample position against the wall-clock
// moment the note-on was sent.
#include "BuiltInSynth.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velkor;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main()
{
    const auto file
        = std::filesystem::temp_directory_path() / ("velkor-latency-" + std::to_string(getpid()) + ".wav");
    std::vector<double> sentAt; // seconds after the driver started
    const double idleSeconds = 5.0;
    double idleCpu = 0;
    {
        const Clock::time_point opened = Clock::now();
        auto out = OpenBuiltInSynth({ {}, "file", file });
        if (!out) {
            std::fprintf(stderr, "no SoundFont\n");
            return 1;
        }
        const Clock::time_point started = Clock::now();
        const double cpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        idleCpu = (CpuSeconds() - cpu0) / idleSeconds;
        for (int i = 0; i < 10; ++i) {
            sentAt.push_back(std::chrono::duration<double>(Clock::now() - started).count());
            out->Send(MakeMsg(0x90, 60 + i, 110));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            out->Send(MakeMsg(0x90, 60 + i, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }
        std::printf(
            "open took %.1f ms\n", std::chrono::duration<double, std::milli>(started - opened).count());
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    // 44-byte header of the file driver's WAV: rate at 24, channels at 22, samples at 44.
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::memcpy(&rate, &data[24], 4);
    std::memcpy(&channels, &data[22], 2);
    const std::size_t frames = (data.size() - 44) / (std::size_t{ 2 } * channels);
    auto sample = [&](std::size_t f) {
        std::int16_t s;
        std::memcpy(&s, &data[44 + f * 2 * channels], 2);
        return std::abs(static_cast<int>(s));
    };
    std::printf("rate %u Hz, %u channels\n", rate, channels);
    double worst = 0, sum = 0;
    for (double t : sentAt) {
        const auto from = static_cast<std::size_t>(t * rate);
        std::size_t f = from;
        while (f < frames && sample(f) < 33) // above -60 dBFS
            ++f;
        const double latency = static_cast<double>(f - from) * 1000.0 / rate;
        worst = std::max(worst, latency);
        sum += latency;
    }
    std::printf("note-on to first non-silent sample: mean %.2f ms, worst %.2f ms over %zu notes\n",
        sum / static_cast<double>(sentAt.size()), worst, sentAt.size());
    std::printf("idle CPU: %.2f %% of one core\n", idleCpu * 100);
    return 0;
}
