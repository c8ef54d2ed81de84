#pragma once

#include "Instrument.h"

#include <cstdint>

namespace velkor {

class MessageSink;
struct Config;

struct Section {
    std::int32_t active = 0;
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t channel = 0;
    std::int32_t pitchBendEnabled = 1;
    std::int32_t sustainEnabled = 1;
    std::int32_t controllersThrough = 0;
    std::int32_t volume = 64;
    std::int32_t reverb = 0;
    std::int32_t chorus = 0;
    std::int32_t transpose = 0; // semitones added before the layers see the note
    Instrument instrument;

    bool operator==(const Section&) const = default;
    // The values above, the instrument kept.
    void SetDefaults() noexcept;

    // What of the master keyboard reaches the section: an active section hears its keys and
    // channel pressure, its wheel and pedal while their switches are on, and its other
    // controllers with "controllers through".
    bool HearsKeys() const noexcept { return active != 0; }
    bool HearsWheel() const noexcept { return active != 0 && pitchBendEnabled != 0; }
    bool HearsPedal() const noexcept { return active != 0 && sustainEnabled != 0; }
    bool HearsControllers() const noexcept { return active != 0 && controllersThrough != 0; }

    // Master-keyboard path: range test on the played note.
    void KeyOn(MessageSink& out, int note, int velocity) const noexcept;
    void KeyOff(MessageSink& out, int note, int velocity) const noexcept;
    // What KeyOn and NoteOn send, written to out (room for kLayerCount); return how many.
    int KeyOnMessages(PlayedMsg* out, int note, int velocity) const noexcept;
    int NoteOnMessages(PlayedMsg* out, int note, int velocity) const noexcept;
    // Direct path: no range test, no switches.
    void NoteOn(MessageSink& out, int note, int velocity) const noexcept;
    void NoteOff(MessageSink& out, int note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int value) const noexcept;
    void PitchBend(MessageSink& out, int b) const noexcept;
    void Sustain(MessageSink& out, int value) const noexcept;
    void Controller(MessageSink& out, int controller, int value) const noexcept;

    void SetVolume(MessageSink& out, int value) noexcept;
    void SetReverb(MessageSink& out, int value) noexcept;
    void SetChorus(MessageSink& out, int value) noexcept;
};

// Re-sends bank, program, neutral wheel, volume, reverb and chorus of one section,
// whether it is active or not.
void ApplySection(MessageSink& out, const Section& section, const Config& config) noexcept;

} // namespace velkor
