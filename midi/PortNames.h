#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor {

// Device names are "<API>: <client>:<port>", at most this many bytes. The configuration
// file reads a name line of at most 127 characters; a 127-character name would leave its
// line end behind for the next field, so names stop one short of that.
inline constexpr std::size_t kMaxPortNameLength = 126;

// "<api>: <name>" cut to kMaxPortNameLength bytes, never inside a UTF-8 sequence.
std::string PortDisplayName(std::string_view api, std::string_view name);

// RtMidi's ALSA names end in the sequencer address ("Midi Through:Midi Through Port-0 14:0"),
// which changes between runs; this gives the name without it.
std::string_view WithoutAlsaAddress(std::string_view name) noexcept;

// The client part of "client:port" (everything before the first ':').
std::string_view PortClient(std::string_view name) noexcept;

// Orders names as a person would: digit runs by their value ("capture_2" < "capture_10"),
// then by bytes, so the order is total and the same on every run.
bool PortNameLess(std::string_view a, std::string_view b) noexcept;

} // namespace velkor
