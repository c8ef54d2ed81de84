#pragma once

#include "FixedText.h"
#include "ShortMsg.h"

#include <array>
#include <cstdint>

namespace velkor {

class MessageSink;

// What the pitch wheel does on one side of its centre; the value is the item index of
// the editor's lists. Any other value acts as None.
enum class BendAssignment : std::int32_t {
    None = 0,
    PitchDw = 1,
    PitchUp = 2,
    VolDw = 3,
    VolUp = 4,
    Vibrato = 5
};

inline constexpr int kLayerCount = 4;

// Folds any note number into 0..127 keeping its pitch class.
int FoldNote(long long n) noexcept;

// One message of a record operation with its delay in ticks, for a caller that keeps what
// is played (the note tracker) rather than sending it at once.
// No initial values: lists of them are filled before they are read, and a note-on on the
// play path does not clear a list first.
struct PlayedMsg {
    ShortMsg msg;
    int delay;
};

struct Layer {
    std::int32_t active = 0;
    std::int32_t program = 0;
    std::int32_t velocity = 127;
    std::int32_t transpose = 0;
    std::int32_t bendDown = static_cast<std::int32_t>(BendAssignment::PitchDw);
    std::int32_t bendUp = static_cast<std::int32_t>(BendAssignment::PitchUp);
    std::int32_t delay = 0; // ticks of 10 ms
    std::int32_t bank = 0; // bits 0-7 bank MSB (controller 0), bits 8-15 bank LSB (controller 32)

    bool operator==(const Layer&) const = default;
};

struct Instrument {
    NameText name{};
    NameText fileName{};
    std::array<Layer, kLayerCount> layers{};

    Instrument();
    bool operator==(const Instrument&) const = default;

    // Every active layer, in index order, sends on channel (channel + index) mod 16.
    void NoteOn(MessageSink& out, int channel, long long note, int velocity) const noexcept;
    // What NoteOn sends, written to out (room for kLayerCount); returns how many.
    int NoteOnMessages(PlayedMsg* out, int channel, long long note, int velocity) const noexcept;
    void NoteOff(MessageSink& out, int channel, long long note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int channel, int value) const noexcept;
    void Controller(MessageSink& out, int channel, int controller, int value) const noexcept;
    // b is the wheel position 0..127 (64 = centre), volume the section's volume.
    void PitchBend(MessageSink& out, int channel, int b, int volume) const noexcept;
    // Bank select (when enabled) and program change per active layer, then the neutral wheel.
    void SendProgram(MessageSink& out, int channel, int volume, bool bankSelect) const noexcept;
};

void ClearInstrument(Instrument& instrument) noexcept;

} // namespace velkor
