#pragma once

// The MIDI numbers the program speaks, each named once: status bytes, controller numbers,
// the ranges of data bytes and channels, and the pitch wheel's centre.

namespace velkor::midi {

// Status bytes of the channel messages: the kind in the high four bits, the channel (0..15)
// in the low four.
inline constexpr int kNoteOff = 0x80;
inline constexpr int kNoteOn = 0x90;
inline constexpr int kPolyPressure = 0xA0;
inline constexpr int kControlChange = 0xB0;
inline constexpr int kProgramChange = 0xC0;
inline constexpr int kChannelPressure = 0xD0;
inline constexpr int kPitchBend = 0xE0;
// System messages: 0xF0 itself starts a system exclusive message, 0xF7 ends one.
inline constexpr int kSystem = 0xF0;
inline constexpr int kSysExStart = 0xF0;
inline constexpr int kSysExEnd = 0xF7;
// The real-time messages, 0xF8 (clock) and above, may come between the bytes of others.
inline constexpr int kRealTimeFirst = 0xF8;
inline constexpr int kActiveSensing = 0xFE;

inline constexpr int kStatusBit = 0x80; // set in every status byte, clear in every data byte
inline constexpr int kKindMask = 0xF0;
inline constexpr int kChannelMask = 0x0F;
inline constexpr int kDataMask = 0x7F;

inline constexpr int kDataMax = 127; // data bytes are 0..127
inline constexpr int kKeyCount = 128; // note numbers 0..127
inline constexpr int kControllerCount = 128; // controller numbers 0..127
inline constexpr int kChannelCount = 16;

// Controller numbers.
inline constexpr int kBankMsb = 0;
inline constexpr int kModulation = 1;
inline constexpr int kVolume = 7;
inline constexpr int kBankLsb = 32;
inline constexpr int kSustain = 64;
inline constexpr int kNrpnLsb = 98;
inline constexpr int kNrpnMsb = 99;
inline constexpr int kRpnLsb = 100;
inline constexpr int kRpnMsb = 101;
inline constexpr int kReverb = 91;
inline constexpr int kChorus = 93;
inline constexpr int kAllSoundOff = 120;
inline constexpr int kResetAllControllers = 121;
inline constexpr int kLocalControl = 122;
inline constexpr int kAllNotesOff = 123;

inline constexpr int kPedalDown = 64; // a sustain value from 64 holds the notes
inline constexpr int kControllerOn = 127; // the "on" value of a switch controller (local control)

// The pitch wheel's centre: 14 bits 0x2000, that is MSB 0x40 with LSB 0.
inline constexpr int kBendCentre = 0x2000;
inline constexpr int kBendCentreMsb = 0x40;

// The status byte of a channel message of one kind (kNoteOn, ...) on channel 0..15.
constexpr int Status(int kind, int channel) noexcept { return kind | (channel & kChannelMask); }
constexpr int KindOf(int status) noexcept { return status & kKindMask; }
constexpr int ChannelOf(int status) noexcept { return status & kChannelMask; }

} // namespace velkor::midi
