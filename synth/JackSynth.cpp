#include "JackSynth.h"

#ifdef VELKOR_HAVE_JACK

#include "ChannelSilence.h"
#include "JackMidiService.h"

#include <algorithm>
#include <chrono>

namespace velkor {

JackSynth::JackSynth() = default;

JackSynth::~JackSynth() { JackSynth::Close(); }

bool JackSynth::Open(JackMidiService& jack, const std::filesystem::path& soundFont, std::string& why)
{
    audio_ = jack.OpenAudioOutput("synth", *this, why);
    if (audio_ == nullptr)
        return false;
    rate_ = audio_->SampleRate();
    core_ = std::make_unique<FluidSynthCore>();
    if (!core_->Create(rate_, {}, why)) {
        Close();
        return false;
    }
    core_->StartLoading(soundFont);
    open_.store(true, std::memory_order_release);
    return true;
}

void JackSynth::Close() noexcept
{
    open_.store(false, std::memory_order_release);
    if (audio_ != nullptr)
        audio_->Close(); // no Render after this
    core_.reset(); // waits for a load under way
}

void JackSynth::Send(ShortMsg msg) noexcept
{
    if (!open_.load(std::memory_order_acquire) || MsgLength(msg) == 0)
        return;
    const int frame = audio_->FrameInCycle();
    if (frame < 0) {
        if (!queue_.Push(msg))
            Drop();
    } else if (cycleCount_ < cycle_.size()) {
        cycle_[cycleCount_++] = { msg, static_cast<std::uint32_t>(frame) };
    } else {
        Drop();
    }
}

void JackSynth::Reset() noexcept
{
    // From the UI while a flood fills the ring: wait a little for room, as a port does.
    const auto deadline = audio_ != nullptr ? audio_->HandOffDeadline() : std::chrono::steady_clock::now();
    SilenceAllChannels([&](ShortMsg msg) {
        if (open_.load(std::memory_order_acquire))
            SendWaiting(msg, deadline);
    });
}

void JackSynth::SendWaiting(ShortMsg msg, std::chrono::steady_clock::time_point deadline) noexcept
{
    if (audio_->FrameInCycle() >= 0) {
        Send(msg);
        return;
    }
    if (!queue_.PushWaiting(
            msg, deadline, [this](auto until, auto&& done) { return AwaitRender(until, done); }))
        Drop();
}

void JackSynth::SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept
{
    if (!open_.load(std::memory_order_acquire) || MsgLength(msg) == 0)
        return;
    if (!queue_.PushAt(msg, time, audio_->CauseTime(), rate_, cancellable))
        Drop();
}

void JackSynth::ReleaseAll() noexcept
{
    if (!open_.load(std::memory_order_acquire))
        return;
    // On the process thread this cycle's Render lets it all go.
    queue_.ReleaseAll(audio_->FrameInCycle() >= 0, audio_->HandOffDeadline(),
        [this](auto deadline, auto&& done) { return AwaitRender(deadline, done); });
}

void JackSynth::Render(std::uint32_t cycleStart, std::uint32_t frames, float* left, float* right) noexcept
{
    if (!open_.load(std::memory_order_acquire)) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    const bool ready = core_->Loaded() == SoundFont::Ready;

    // What other threads sent since the last cycle, and a flush of the wheel, go first.
    ShortMsg msg = 0;
    while (queue_.Ring().TryPop(msg))
        core_->Play(msg);
    queue_.TakeRelease([this](ShortMsg released) { core_->Play(released); });
    JackTimedQueue& timed = queue_.Timed();
    JackTimedQueue::Item item;

    // Then the cycle's input and the delayed messages due in it, in time order, each
    // rendered from its frame on; a delayed message goes before an input at its frame.
    std::uint32_t pos = 0;
    std::size_t next = 0;
    for (;;) {
        std::uint32_t timedFrame = frames;
        if (timed.Earliest(item)) {
            const auto offset = static_cast<std::int32_t>(item.time - cycleStart);
            if (offset < static_cast<std::int32_t>(frames))
                timedFrame = std::max(pos, offset < 0 ? 0u : static_cast<std::uint32_t>(offset));
        }
        const std::uint32_t inputFrame
            = next < cycleCount_ ? std::min(std::max(pos, cycle_[next].frame), frames - 1) : frames;
        const std::uint32_t at = std::min(timedFrame, inputFrame);
        if (at >= frames)
            break;
        if (ready && at > pos)
            core_->Render(static_cast<int>(at - pos), left + pos, right + pos);
        pos = at;
        if (timedFrame <= inputFrame) {
            core_->Play(item.msg);
            timed.PopEarliest();
        } else {
            core_->Play(cycle_[next++].msg);
        }
    }
    cycleCount_ = 0;
    if (!ready) {
        std::fill(left, left + frames, 0.0f); // FluidSynth is busy loading
        std::fill(right, right + frames, 0.0f);
        return;
    }
    if (pos < frames)
        core_->Render(static_cast<int>(frames - pos), left + pos, right + pos);
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
