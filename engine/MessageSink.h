#pragma once

#include "ShortMsg.h"

namespace velkor {

// The engine's only way out: delay 0 sends at once on the calling thread, 1..1000 ticks
// of 10 ms queue the message for the tick thread. Called with the engine lock held.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void SendOrSchedule(ShortMsg msg, int delay) noexcept = 0;
    // The keyboard split is about to send what section (0..2) plays; a sink that keeps what
    // each section played (the note tracker's) takes note, the others ignore it.
    virtual void BeginSection(int /*section*/) noexcept { }

protected:
    MessageSink() = default;
    MessageSink(const MessageSink&) = default;
    MessageSink& operator=(const MessageSink&) = default;
};

} // namespace velkor
