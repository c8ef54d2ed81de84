#pragma once

#include "MessageSink.h"
#include "RecordingMidiPort.h"

#include <ostream>
#include <vector>

namespace velkor::test {

// One message as the engine handed it out: bytes cut to the message's length, and the delay.
struct Sent {
    std::vector<int> bytes;
    int delay = 0;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    os << '{' << std::hex;
    for (int b : s.bytes)
        os << b << ' ';
    return os << std::dec << "@" << s.delay << '}';
}

class RecordingSink final : public MessageSink {
public:
    void SendOrSchedule(ShortMsg msg, int delay) noexcept override
    {
        sent.push_back({ MessageBytes(msg), delay });
        raw.push_back(msg);
    }
    std::vector<Sent> sent;
    std::vector<ShortMsg> raw;
};

// Shorthand for an immediate message in expectations.
inline Sent At0(std::vector<int> bytes) { return { std::move(bytes), 0 }; }

} // namespace velkor::test
