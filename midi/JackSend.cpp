// Sends through the JACK client's outputs, straight or at a frame time, and the client's
// clock that timed sends are stamped with.
//
// Threads: any thread calls these, JACK's process thread included (an input's callback
// sends from inside the cycle). None of them allocates or locks. Send and SendAt never
// wait: a full ring or queue drops the message and counts it. SendWaiting and ReleaseAll
// wait a bounded time (WaitLimit) for the process thread to take what was sent, never on
// the process thread itself.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "DelayScheduler.h"
#include "JackClient.h"

#include <thread>

namespace velkor {

namespace {

// The sample rate assumed without a server: only an output whose server went away, which
// sends nothing, converts delays with it.
constexpr std::uint32_t kRateWithoutServer = 48000;
// The timing wheel's tick, and the lead added for a tick that comes late (a loaded
// machine): two more ticks.
constexpr std::uint64_t kTickUs = std::chrono::microseconds(DelayScheduler::kTickPeriod).count();
constexpr std::uint64_t kLateTickUs = 2 * kTickUs;
// A delayed message is handed over at most the wheel's longest delay (10 s) ahead: a time
// a second further ahead than that was stamped on another server's clock.
constexpr std::int64_t kForeignClockSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                                  DelayScheduler::kMaxDelay * DelayScheduler::kTickPeriod)
                                                  .count()
    + 1;

} // namespace

// Send's way from outside the cycle (its way inside is in JackClient.h).
void JackClient::SendQueued(int slot, ShortMsg msg) noexcept
{
    if (MsgLength(msg) == 0 || !Alive())
        return;
    if (!outputs_[slot].ring->TryPush(msg))
        Drop();
}

void JackClient::SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept
{
    if (OnProcessThread()) {
        Send(slot, generation, msg);
        return;
    }
    OutSlot& s = outputs_[slot];
    const Clock::time_point deadline = Clock::now() + WaitLimit();
    while (Alive() && !s.ring->TryPush(msg)) {
        if (Clock::now() >= deadline) {
            Drop();
            return;
        }
        std::this_thread::sleep_for(kCyclePoll);
    }
}

// Delayed messages at their exact frame. The tick thread (or whoever schedules) hands each
// message over ahead of its time through the slot's JackTimedQueue; the process callback
// writes each at its frame, between the events it plays, in time order (JackProcess.cpp).

std::uint32_t JackClient::CauseTime() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 0;
    return OnProcessThread() ? cycleStart_ + currentFrame_ : jack_frame_time(client_);
}

std::uint32_t JackClient::SampleRate() const noexcept
{
    return Alive() && client_ != nullptr ? jack_get_sample_rate(client_) : kRateWithoutServer;
}

int JackClient::LeadTicks() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 1;
    const std::uint64_t rate = jack_get_sample_rate(client_);
    const std::uint64_t period = jack_get_buffer_size(client_);
    if (rate == 0)
        return 1;
    // A message must be queued before the cycle that holds its frame starts, which can be
    // a whole period before that frame; kLateTickUs more cover a late tick.
    const std::uint64_t leadUs = period * 1000000 / rate + kLateTickUs;
    return static_cast<int>((leadUs + kTickUs - 1) / kTickUs) + 1;
}

void JackClient::SendAt(
    int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time, bool cancellable) noexcept
{
    (void)generation; // a closed output's handle stops sending before its slot is reused
    if (MsgLength(msg) == 0 || !Alive())
        return;
    OutSlot& s = outputs_[slot];
    // A time stamped on another server's clock (the output was opened again meanwhile)
    // means nothing here: such a message leaves at once.
    const std::uint32_t now = CauseTime();
    const auto ahead = static_cast<std::int64_t>(static_cast<std::int32_t>(time - now));
    if (ahead > static_cast<std::int64_t>(SampleRate()) * kForeignClockSeconds)
        time = now;
    if (!s.timed->Push(msg, time, cancellable)) {
        Drop();
        return;
    }
    timedQueued_.fetch_or(1u << slot, std::memory_order_release); // after the push
}

void JackClient::CancelQueued(int slot, std::uint32_t generation) noexcept
{
    (void)generation; // as SendAt
    outputs_[slot].timed->CancelQueued();
}

void JackClient::ReleaseAll(int slot, std::uint32_t generation) noexcept
{
    (void)generation;
    OutSlot& s = outputs_[slot];
    const std::uint32_t ticket = s.timed->RequestRelease();
    if (OnProcessThread())
        return; // the next cycle lets it all go
    const Clock::time_point deadline = Clock::now() + WaitLimit();
    while (Alive() && !s.timed->Released(ticket) && s.state.load(std::memory_order_acquire) == kActive
        && Clock::now() < deadline)
        std::this_thread::sleep_for(kCyclePoll);
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
