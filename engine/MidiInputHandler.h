#pragma once

#include "ShortMsg.h"

#include <cstdint>

namespace velkor {

// Receives every short message of an open input, on the port's own thread. A backend
// hands over only well-formed messages: the length its status byte asks for, data bytes
// below 0x80; anything else it drops and reports with OnMalformedInput.
class MidiInputHandler {
public:
    virtual ~MidiInputHandler() = default;
    virtual void OnMidiInput(ShortMsg msg) noexcept = 0;
    // The same from a real-time thread (JACK's process callback), which must never wait.
    // time is the event's time on the port's clock (JACK's frame time): the delayed
    // messages it causes are measured from it, however late the message is played.
    virtual void OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept
    {
        (void)time;
        OnMidiInput(msg);
    }
    // Once per real-time cycle, after its input: a chance to play what had to wait.
    virtual void OnCycle() noexcept { }
    // An event that is no short message was dropped.
    virtual void OnMalformedInput() noexcept { }
};

} // namespace velkor
