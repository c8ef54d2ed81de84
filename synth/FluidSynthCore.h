#pragma once

#include "BuiltInSynth.h"
#include "MidiBytes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

// NOLINTBEGIN(bugprone-reserved-identifier): FluidSynth's own names for its types
struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
// NOLINTEND(bugprone-reserved-identifier)

namespace velkor {

// FluidSynth's settings and synthesizer, with the SoundFont loading on a thread of its own.
// One player at a time calls Play (whoever holds the engine lock when FluidSynth's own audio
// driver renders, the process thread when the program's JACK client does). While the
// SoundFont loads nothing calls into FluidSynth, which holds its lock for the whole load:
// notes are dropped, and the last bank, program, controller and pitch-wheel values of each
// channel are kept and take effect before the first message after the load.
class FluidSynthCore {
public:
    using State = BuiltInSynth::SoundFont;

    FluidSynthCore() = default;
    ~FluidSynthCore(); // waits for a load under way, then frees everything
    FluidSynthCore(const FluidSynthCore&) = delete;
    FluidSynthCore& operator=(const FluidSynthCore&) = delete;

    // sampleRate 0: FluidSynth's own. audioFile: where the file driver writes, if used.
    bool Create(double sampleRate, const std::filesystem::path& audioFile, std::string& why);
    _fluid_hashtable_t* Settings() const noexcept { return settings_; }
    _fluid_synth_t* Synth() const noexcept { return synth_; }
    // FluidSynth's audio driver, when it renders; freed before the synthesizer.
    void SetDriver(_fluid_audio_driver_t* driver) noexcept { driver_ = driver; }

    // Starts the load. A load that fails frees the driver and the synthesizer right away.
    void StartLoading(const std::filesystem::path& soundFont);
    State Loaded() const noexcept { return state_.load(std::memory_order_acquire); }
    bool WaitReady(std::chrono::milliseconds timeout);

    // The player. Never allocates; never waits while the SoundFont loads.
    void Play(ShortMsg msg) noexcept;
    // Renders frames into left and right (the JACK renderer), once Loaded() is Ready.
    void Render(int frames, float* left, float* right) noexcept;

private:
    void Keep(ShortMsg msg) noexcept;
    void ApplyKept() noexcept;
    void Apply(ShortMsg msg) noexcept;
    void Free() noexcept; // the loader's, or after it ended

    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    std::thread loader_;
    std::atomic<State> state_{ State::Loading };
    std::mutex loadMutex_;
    std::condition_variable loadDone_;

    // The player's only: values sent while loading, per channel; kNone means never sent.
    static constexpr int kNone = -1;
    struct Kept {
        std::array<int, midi::kControllerCount> controller{};
        int program = kNone;
        int bend = kNone;
    };
    std::array<Kept, midi::kChannelCount> kept_{};
    bool keptAny_ = false;
};

} // namespace velkor
