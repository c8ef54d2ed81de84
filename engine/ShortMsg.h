#pragma once

#include "MidiBytes.h"

#include <cstdint>

namespace velkor {

// A MIDI short message packed in 32 bits: status in bits 0-7, data 1 in bits 8-15,
// data 2 in bits 16-23, bits 24-31 zero.
using ShortMsg = std::uint32_t;

// Keeps a value that becomes a MIDI data byte within 0..127 (records may hold anything
// a file contained).
constexpr int ClampData(long long value) noexcept
{
    return value < 0 ? 0 : (value > midi::kDataMax ? midi::kDataMax : static_cast<int>(value));
}

// Channel c of a block wraps into 0..15 also for negative or huge record values.
constexpr int WrapChannel(long long channel) noexcept
{
    const long long c = channel % midi::kChannelCount;
    return static_cast<int>(c < 0 ? c + midi::kChannelCount : c);
}

// Builds a short message; the data bytes are clamped to 0..127.
constexpr ShortMsg MakeMsg(int status, long long data1, long long data2 = 0) noexcept
{
    return static_cast<ShortMsg>(status & 0xFF) | (static_cast<ShortMsg>(ClampData(data1)) << 8)
        | (static_cast<ShortMsg>(ClampData(data2)) << 16);
}

constexpr int MsgStatus(ShortMsg msg) noexcept { return static_cast<int>(msg & 0xFFu); }
constexpr int MsgData1(ShortMsg msg) noexcept { return static_cast<int>((msg >> 8) & 0xFFu); }
constexpr int MsgData2(ShortMsg msg) noexcept { return static_cast<int>((msg >> 16) & 0xFFu); }

// Number of bytes a short message occupies on the wire, by its status byte:
// 3 for notes, pressure, controllers and pitch bend, 2 for program change and channel
// pressure, and for system messages 2 (MTC quarter frame, song select), 3 (song
// position) or 1 (tune request, real-time). Data bytes and undefined or sysex statuses
// give 0: they are never sent as a short message.
constexpr int MsgLength(ShortMsg msg) noexcept
{
    const int status = MsgStatus(msg);
    if (status < midi::kStatusBit)
        return 0;
    switch (midi::KindOf(status)) {
    case midi::kProgramChange:
    case midi::kChannelPressure:
        return 2;
    case midi::kSystem:
        break;
    default:
        return 3;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0; // F0/F7 sysex and the undefined F4, F5, F9, FD
    }
}

} // namespace velkor
