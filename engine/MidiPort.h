#pragma once

// The MIDI port interfaces, one header each.
#include "MidiDeviceListener.h"
#include "MidiIn.h"
#include "MidiInputHandler.h"
#include "MidiOut.h"
#include "MidiService.h"
#include "ShortMsg.h"
#include "TimedOutput.h"

#include <cstddef>

namespace velkor {

// Packs the bytes of one event into a short message when they are exactly one: a status
// byte (system exclusive excluded) followed by as many data bytes (each below 0x80) as it
// needs. Single-byte real-time messages pass anywhere. False for anything else.
bool PackShortMessage(const unsigned char* bytes, std::size_t size, ShortMsg& msg) noexcept;

} // namespace velkor
