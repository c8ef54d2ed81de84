#pragma once

#include "ShortMsg.h"
#include "TimedOutput.h"

namespace velkor {

// An open MIDI OUT port. Send may be called from any thread (callers serialise it with
// the engine lock), never allocates and ignores errors. Reset sends sustain off and All
// Notes Off on every channel. The destructor closes.
class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual void Send(ShortMsg msg) noexcept = 0;
    // count messages in order, as count Sends: one call for the undelayed layers of a key.
    virtual void SendAll(const ShortMsg* msgs, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            Send(msgs[i]);
    }
    virtual void Reset() noexcept = 0;
    virtual void Close() noexcept = 0;
    // Owner thread. As MidiIn::Connected: sends go nowhere once it is false.
    virtual bool Connected() const noexcept { return true; }
    // The port's clock for delayed messages, or nullptr: they leave with their tick.
    virtual TimedOutput* Timed() noexcept { return nullptr; }
};

} // namespace velkor
