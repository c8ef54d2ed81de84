#include "JackSynth.h"

#ifdef VELKOR_HAVE_JACK

#include "ChannelSilence.h"
#include "JackMidiService.h"

#include <algorithm>
#include <chrono>
#include <thread>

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
        if (!ring_.TryPush(msg))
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    SilenceAllChannels([&](ShortMsg msg) {
        if (!open_.load(std::memory_order_acquire))
            return;
        if (audio_->FrameInCycle() >= 0) {
            Send(msg);
            return;
        }
        while (!ring_.TryPush(msg)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                Drop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

void JackSynth::SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept
{
    if (!open_.load(std::memory_order_acquire) || MsgLength(msg) == 0)
        return;
    // Further ahead than the longest delay: stamped on another server's clock (the
    // synthesizer was opened again meanwhile), which means nothing here; it plays at once.
    const std::uint32_t now = audio_->CauseTime();
    if (static_cast<std::int32_t>(time - now) > static_cast<std::int32_t>(rate_ * 11))
        time = now;
    if (!timed_.Push(msg, time, cancellable))
        Drop();
}

void JackSynth::ReleaseAll() noexcept
{
    if (!open_.load(std::memory_order_acquire))
        return;
    const std::uint32_t ticket = timed_.RequestRelease();
    if (audio_->FrameInCycle() >= 0)
        return; // this cycle's Render lets it all go
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!timed_.Released(ticket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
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
    while (ring_.TryPop(msg))
        core_->Play(msg);
    JackTimedQueue::Item item;
    if (timed_.Collect()) {
        while (timed_.Earliest(item)) {
            core_->Play(item.msg);
            timed_.PopEarliest();
        }
        timed_.AckRelease();
    }

    // Then the cycle's input and the delayed messages due in it, in time order, each
    // rendered from its frame on; a delayed message goes before an input at its frame.
    std::uint32_t pos = 0;
    std::size_t next = 0;
    for (;;) {
        std::uint32_t timedFrame = frames;
        if (timed_.Earliest(item)) {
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
            timed_.PopEarliest();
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
