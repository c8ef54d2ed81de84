#pragma once

#include <JackCycleOrder.h>
#include <WaitFor.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkor::test {

// A JACK client "ears" with one audio input that listens to the given ports and notes the
// frame time of every onset: the first sample louder than the threshold after at least
// one whole cycle of silence. For tests and measuring tools on a private server.
class JackAudioProbe {
public:
    explicit JackAudioProbe(float threshold = 1e-4f)
        : threshold_(threshold)
    {
    }
    ~JackAudioProbe() { Close(); }
    JackAudioProbe(const JackAudioProbe&) = delete;
    JackAudioProbe& operator=(const JackAudioProbe&) = delete;

    bool Open(const std::string& name = "ears")
    {
        client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (client_ == nullptr)
            return false;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackAudioProbe::Thunk, this);
        return port_ != nullptr && jack_activate(client_) == 0;
    }
    void Close()
    {
        if (client_ != nullptr)
            jack_client_close(client_);
        client_ = nullptr;
    }
    bool Listen(const std::string& source)
    {
        return jack_connect(client_, source.c_str(), jack_port_name(port_)) == 0;
    }
    // The ports connected to source (full names).
    std::vector<std::string> Connections(const std::string& source) const
    {
        std::vector<std::string> names;
        jack_port_t* port = jack_port_by_name(client_, source.c_str());
        if (port == nullptr)
            return names;
        if (const char** all = jack_port_get_all_connections(client_, port)) {
            for (const char** p = all; *p != nullptr; ++p)
                names.emplace_back(*p);
            jack_free(all);
        }
        return names;
    }
    bool HasPort(const std::string& name) const
    {
        return jack_port_by_name(client_, name.c_str()) != nullptr;
    }

    // Waits for an onset after the last one taken; its frame time.
    std::optional<std::uint32_t> WaitOnset(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        if (!WaitFor([this] { return onsets_.load(std::memory_order_acquire) != taken_; }, timeout))
            return std::nullopt;
        return onsetTimes_[taken_++ % kKept].load(std::memory_order_acquire);
    }
    // Waits until the input has been silent for the given time.
    bool WaitSilence(std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
        std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto need = static_cast<std::uint64_t>(jack_get_sample_rate(client_)) * quiet.count() / 1000;
        if (!WaitFor([&] { return silentFrames_.load(std::memory_order_acquire) >= need; }, timeout))
            return false;
        taken_ = onsets_.load(std::memory_order_acquire); // onsets of what went before
        return true;
    }

private:
    static constexpr std::size_t kKept = 64;

    static int Thunk(jack_nframes_t frames, void* self)
    {
        const JackCycle cycle;
        return static_cast<JackAudioProbe*>(self)->Process(frames);
    }
    int Process(jack_nframes_t frames)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(port_, frames));
        const jack_nframes_t start = jack_last_frame_time(client_);
        bool loud = false;
        for (jack_nframes_t f = 0; f < frames; ++f) {
            if (in[f] > threshold_ || in[f] < -threshold_) {
                if (silent_) {
                    const std::uint64_t n = onsets_.load(std::memory_order_relaxed);
                    onsetTimes_[n % kKept].store(start + f, std::memory_order_relaxed);
                    onsets_.store(n + 1, std::memory_order_release);
                }
                loud = true;
                silent_ = false;
                break;
            }
        }
        if (loud) {
            silentFrames_.store(0, std::memory_order_release);
        } else {
            silent_ = true;
            silentFrames_.fetch_add(frames, std::memory_order_release);
        }
        return 0;
    }

    float threshold_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool silent_ = true; // process thread: the last cycle had nothing above the threshold
    std::atomic<std::uint64_t> onsets_{ 0 };
    std::atomic<std::uint32_t> onsetTimes_[kKept]{};
    std::atomic<std::uint64_t> silentFrames_{ 0 }; // since the last sound
    std::uint64_t taken_ = 0;
};

} // namespace velkor::test
