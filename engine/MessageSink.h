#pragma once

#include "ShortMsg.h"

namespace velkor {

// The engine's only way out: delay 0 sends at once on the calling thread, 1..1000 ticks
// of 10 ms queue the message for the tick thread. Called with the engine lock held.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void SendOrSchedule(ShortMsg msg, int delay) noexcept = 0;

protected:
    MessageSink() = default;
    MessageSink(const MessageSink&) = default;
    MessageSink& operator=(const MessageSink&) = default;
};

} // namespace velkor
