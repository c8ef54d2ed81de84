#pragma once

#include "ShortMsg.h"

#include <cstdint>

namespace velkor {

// An output with a clock of its own (JACK's frame time) that places each delayed message
// at its exact time instead of the tick that takes it from the wheel. Times are in the
// port's units and wrap around; compare them by their signed difference. Every member may
// be called from any thread under the engine lock, never waits (but ReleaseAll) and never
// allocates.
class TimedOutput {
public:
    // The time a message sent now is caused at: inside the port's real-time callback the
    // time of the input event being played, elsewhere the time of the call.
    virtual std::uint32_t CauseTime() noexcept = 0;
    // A delay in ticks of 10 ms in the port's units.
    virtual std::uint32_t TicksToTime(int ticks) noexcept = 0;
    // How many ticks before its time a message must be handed over with SendAt so that it
    // still leaves at that time; at least 1.
    virtual int LeadTicks() noexcept = 0;
    // Leaves at time, or at once when that has passed. A full queue drops and counts. A
    // cancellable message is dropped instead by a CancelQueued that comes before its time.
    virtual void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept = 0;
    // Every cancellable message that SendAt queued so far never leaves (the state that
    // scheduled it was replaced); the others still leave at their time.
    virtual void CancelQueued() noexcept = 0;
    // Whatever SendAt queued leaves at once (the wheel is being flushed); waits at most a
    // few periods for the port to take it.
    virtual void ReleaseAll() noexcept = 0;

protected:
    TimedOutput() = default;
    ~TimedOutput() = default;
    TimedOutput(const TimedOutput&) = default;
    TimedOutput& operator=(const TimedOutput&) = default;
};

} // namespace velkor
