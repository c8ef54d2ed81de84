#pragma once

#include "MidiBytes.h"
#include "ShortMsg.h"

#include <array>

namespace velkor {

// What silences one channel (0..15), in the order it leaves: sustain off (controller 64,
// value 0), then All Notes Off (controller 123).
constexpr std::array<ShortMsg, 2> SilenceMessages(int channel) noexcept
{
    const int status = midi::Status(midi::kControlChange, channel);
    return { MakeMsg(status, midi::kSustain, 0), MakeMsg(status, midi::kAllNotesOff, 0) };
}

// An output's reset: every channel silenced, 0 to 15 in turn, each message handed to
// send(ShortMsg) in the order of SilenceMessages.
template <typename Send> void SilenceAllChannels(Send&& send) noexcept(noexcept(send(ShortMsg{})))
{
    for (int channel = 0; channel < midi::kChannelCount; ++channel)
        for (const ShortMsg msg : SilenceMessages(channel))
            send(msg);
}

} // namespace velkor
