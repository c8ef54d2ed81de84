#pragma once

#include "FluidSynthCore.h"
#include "JackAudio.h"
#include "JackSendQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace velkor {

class JackMidiService;

// The synthesizer rendered inside the program's JACK client, on two audio ports connected
// to the system's playback. Everything FluidSynth does happens on the process thread, in
// the cycle's Render: what the cycle's input played is rendered in that cycle at its frame
// (to FluidSynth's block of 64 frames), a delayed message at the frame it is due, and what
// other threads sent at the start of the next cycle. Send and SendAt only queue, through
// the same hand-off as a JACK output port's (JackSendQueue); Reset and ReleaseAll wait for
// the process cycle a bounded time, as a port's do.
class JackSynth final : public BuiltInSynth, public TimedOutput, public JackAudioRenderer {
public:
    // Messages other threads can queue between two cycles, and delayed messages handed
    // over ahead of their time (enough for a flush of the whole timing wheel).
    static constexpr std::size_t kRingCapacity = 4096;
    static constexpr std::size_t kTimedCapacity = 32768;
    // Messages the input of one cycle can play.
    static constexpr std::size_t kCycleCapacity = 1024;

    JackSynth();
    ~JackSynth() override;
    JackSynth(const JackSynth&) = delete;
    JackSynth& operator=(const JackSynth&) = delete;

    // Opens the ports "synth_left" and "synth_right" and starts loading the SoundFont;
    // false without a JACK server, with the reason in why.
    bool Open(JackMidiService& jack, const std::filesystem::path& soundFont, std::string& why);

    SoundFont State() const noexcept override { return core_ ? core_->Loaded() : SoundFont::Failed; }
    bool WaitReady(std::chrono::milliseconds timeout) override { return core_ && core_->WaitReady(timeout); }
    std::string AudioOutput() const override { return "JACK"; }
    // Messages dropped because a queue was full (for measuring).
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    void Send(ShortMsg msg) noexcept override;
    void Reset() noexcept override;
    void Close() noexcept override;

    TimedOutput* Timed() noexcept override { return this; }
    std::uint32_t CauseTime() noexcept override { return audio_->CauseTime(); }
    std::uint32_t TicksToTime(int ticks) noexcept override
    {
        return JackSendQueue::TicksToFrames(ticks, rate_);
    }
    int LeadTicks() noexcept override { return audio_->LeadTicks(); }
    void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept override;
    void CancelQueued() noexcept override { queue_.CancelQueued(); }
    void ReleaseAll() noexcept override;

    void Render(std::uint32_t cycleStart, std::uint32_t frames, float* left, float* right) noexcept override;

private:
    struct CycleEvent {
        ShortMsg msg = 0;
        std::uint32_t frame = 0;
    };

    void Drop() noexcept { dropped_.fetch_add(1, std::memory_order_relaxed); }
    // From outside the process cycle: waits for cycles to make room until deadline.
    void SendWaiting(ShortMsg msg, std::chrono::steady_clock::time_point deadline) noexcept;
    // Waits for cycles until done() holds (Render takes the ring and lets a flush go once
    // a cycle); false when it did not hold by the deadline.
    template <class Done>
    bool AwaitRender(std::chrono::steady_clock::time_point deadline, Done&& done) noexcept
    {
        while (!done())
            if (!audio_->AwaitCycle(deadline))
                return done();
        return true;
    }

    std::unique_ptr<FluidSynthCore> core_;
    std::unique_ptr<JackAudioOutput> audio_;
    std::uint32_t rate_ = 48000; // frames per second
    std::atomic<bool> open_{ false }; // Render leaves everything alone until it is set
    JackSendQueue queue_{ kRingCapacity, kTimedCapacity }; // from threads other than the process thread
    std::array<CycleEvent, kCycleCapacity> cycle_{}; // process thread only
    std::size_t cycleCount_ = 0;
    std::atomic<std::uint64_t> dropped_{ 0 };
};

} // namespace velkor
