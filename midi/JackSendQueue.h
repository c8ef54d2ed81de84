#pragma once

#include "DelayScheduler.h"
#include "JackTimedQueue.h"
#include "MidiRing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velkor {

// The hand-off from the program's threads to a consumer inside the JACK process callback
// (an output port, the built-in synthesizer): a ring for what is sent now, taken at the
// start of the next cycle, and a timed queue for delayed messages, taken in the cycle that
// holds their frame. All storage is allocated by the constructor.
//
// Threads: Push, PushAt and CancelQueued from any thread, never waiting; PushWaiting and
// ReleaseAll from any thread but the process thread, waiting for the process cycle through
// the given await (the client's handshake) until a deadline; the rest on the process thread.
// await(deadline, done) returns once done() holds, false when it did not by the deadline.
class JackSendQueue {
public:
    using Clock = std::chrono::steady_clock;

    // The timing wheel's tick, and how far ahead of its time a delayed message is handed
    // over at most (the wheel's longest delay, 10 s): a time a second further ahead than
    // that was stamped on another server's clock.
    static constexpr std::uint64_t kTickUs = std::chrono::microseconds(DelayScheduler::kTickPeriod).count();
    static constexpr std::int64_t kForeignClockSeconds
        = std::chrono::duration_cast<std::chrono::seconds>(
              DelayScheduler::kMaxDelay * DelayScheduler::kTickPeriod)
              .count()
        + 1;

    // Frames of ticks of the wheel at rate frames per second, rounded.
    static constexpr std::uint32_t TicksToFrames(int ticks, std::uint32_t rate) noexcept
    {
        return static_cast<std::uint32_t>(
            (static_cast<std::uint64_t>(ticks) * rate * kTickUs + 500000) / 1000000);
    }

    JackSendQueue(std::size_t ringCapacity, std::size_t timedCapacity)
        : ring_(ringCapacity)
        , timed_(timedCapacity)
    {
    }
    JackSendQueue(const JackSendQueue&) = delete;
    JackSendQueue& operator=(const JackSendQueue&) = delete;

    // False when the ring is full: the message is not queued.
    bool Push(ShortMsg msg) noexcept { return ring_.TryPush(msg); }
    // Like Push, but a full ring is given cycles to make room until the deadline.
    template <class Await> bool PushWaiting(ShortMsg msg, Clock::time_point deadline, Await&& await) noexcept
    {
        bool pushed = ring_.TryPush(msg);
        return pushed || await(deadline, [&] { return pushed || (pushed = ring_.TryPush(msg)); });
    }

    // Queues msg for frame time; now and rate are the consumer's clock. A time stamped on
    // another server's clock (the consumer was opened again meanwhile) means nothing here:
    // such a message leaves at once. False when the queue is full.
    bool PushAt(
        ShortMsg msg, std::uint32_t time, std::uint32_t now, std::uint32_t rate, bool cancellable) noexcept
    {
        const auto ahead = static_cast<std::int64_t>(static_cast<std::int32_t>(time - now));
        if (ahead > static_cast<std::int64_t>(rate) * kForeignClockSeconds)
            time = now;
        return timed_.Push(msg, time, cancellable);
    }
    void CancelQueued() noexcept { timed_.CancelQueued(); }

    // Everything queued so far leaves at once, in the next cycle (in this one when called
    // from the process thread, which does not wait). Otherwise waits until a cycle let it
    // go; false when none did by the deadline.
    template <class Await>
    bool ReleaseAll(bool onProcessThread, Clock::time_point deadline, Await&& await) noexcept
    {
        const std::uint32_t ticket = timed_.RequestRelease();
        return onProcessThread || await(deadline, [&] { return timed_.Released(ticket); });
    }

    // Process thread: a release asked for plays everything queued through play(msg), in
    // time order, and is acknowledged. False when none was asked for.
    template <class Play> bool TakeRelease(Play&& play) noexcept
    {
        if (!timed_.Collect())
            return false;
        JackTimedQueue::Item item;
        while (timed_.Earliest(item)) {
            play(item.msg);
            timed_.PopEarliest();
        }
        timed_.AckRelease();
        return true;
    }

    MidiRing& Ring() noexcept { return ring_; }
    JackTimedQueue& Timed() noexcept { return timed_; }

    // Only while no producer and no consumer runs.
    void Clear() noexcept
    {
        ring_.Clear();
        timed_.Clear();
    }

private:
    MidiRing ring_;
    JackTimedQueue timed_;
};

} // namespace velkor
