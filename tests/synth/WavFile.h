#pragma once

// Reading back what FluidSynth's file driver rendered: 16-bit PCM WAV.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace velkor::test {

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> left; // first channel, -1..1

    // RMS of the samples [from, to).
    double Rms(std::size_t from, std::size_t to) const
    {
        double sum = 0;
        to = std::min(to, left.size());
        for (std::size_t i = from; i < to; ++i)
            sum += static_cast<double>(left[i]) * left[i];
        return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
    }

    // Fundamental in Hz of [from, from + length) by autocorrelation over 60..2000 Hz: the
    // shortest lag whose correlation comes near the best, so an octave below never wins.
    double Pitch(std::size_t from, std::size_t length) const
    {
        const int lo = rate / 2000, hi = rate / 60;
        if (from + length + static_cast<std::size_t>(hi) > left.size())
            return 0;
        std::vector<double> r(static_cast<std::size_t>(hi + 2), 0.0);
        double best = 0;
        for (int lag = lo; lag <= hi + 1; ++lag) {
            for (std::size_t i = from; i < from + length; ++i)
                r[lag] += static_cast<double>(left[i]) * left[i + lag];
            best = std::max(best, r[lag]);
        }
        for (int lag = lo + 1; lag <= hi; ++lag)
            if (r[lag] >= 0.85 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
                return static_cast<double>(rate) / lag;
        return 0;
    }

    // First and last 10 ms windows louder than threshold, as sample positions; {0, 0} when silent.
    std::pair<std::size_t, std::size_t> SoundingSpan(double threshold = 0.01) const
    {
        const std::size_t window = static_cast<std::size_t>(rate) / 100;
        std::size_t first = 0, last = 0;
        bool found = false;
        for (std::size_t i = 0; window > 0 && i + window < left.size(); i += window)
            if (Rms(i, i + window) > threshold) {
                if (!found)
                    first = i;
                found = true;
                last = i + window;
            }
        return { first, last };
    }
};

inline Wav ReadWav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    std::size_t pos = 12;
    while (pos + 8 <= data.size()) {
        const std::string id(&data[pos], 4);
        std::uint32_t size = 0;
        std::memcpy(&size, &data[pos + 4], 4);
        pos += 8;
        if (id == "fmt " && pos + 8 <= data.size()) {
            std::uint16_t channels = 0;
            std::uint32_t rate = 0;
            std::memcpy(&channels, &data[pos + 2], 2);
            std::memcpy(&rate, &data[pos + 4], 4);
            wav.channels = channels;
            wav.rate = static_cast<int>(rate);
        } else if (id == "data" && wav.channels > 0) {
            // The file driver may leave the size unset when it stops; take what is there.
            const std::size_t end = size == 0 || pos + size > data.size() ? data.size() : pos + size;
            const std::size_t frame = 2u * static_cast<std::size_t>(wav.channels);
            for (std::size_t i = pos; i + frame <= end; i += frame) {
                std::int16_t s = 0;
                std::memcpy(&s, &data[i], 2);
                wav.left.push_back(static_cast<float>(s) / 32768.0f);
            }
            break;
        }
        pos += size + (size & 1);
    }
    return wav;
}

// How far a writer has got with a WAV file, from its header and its size on disk: for
// following FluidSynth's file driver while it renders. Nothing (rate 0) before the header
// is there.
struct WavProgress {
    int rate = 0;
    std::size_t frames = 0; // whole frames of the data chunk on disk
};

inline WavProgress ReadWavProgress(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(512);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    WavProgress progress;
    int channels = 0;
    std::size_t pos = 12;
    while (pos + 8 <= head.size()) {
        const std::string id(&head[pos], 4);
        std::uint32_t size = 0;
        std::memcpy(&size, &head[pos + 4], 4);
        pos += 8;
        if (id == "fmt " && pos + 8 <= head.size()) {
            std::uint16_t c = 0;
            std::uint32_t rate = 0;
            std::memcpy(&c, &head[pos + 2], 2);
            std::memcpy(&rate, &head[pos + 4], 4);
            channels = c;
            progress.rate = static_cast<int>(rate);
        } else if (id == "data" && channels > 0) {
            std::error_code ec;
            const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(path, ec));
            if (!ec && bytes > pos)
                progress.frames = (bytes - pos) / (2u * static_cast<std::size_t>(channels));
            return progress;
        }
        pos += size + (size & 1);
    }
    return {};
}

} // namespace velkor::test
