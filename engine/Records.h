#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ShortMsg.h"

namespace velkor {

class MessageSink;
struct Config;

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

inline constexpr std::size_t kNameSize = 257; // instrument and file names: 256 characters + NUL
inline constexpr std::size_t kDeviceNameSize = 128;
inline constexpr int kLayerCount = 4;
inline constexpr int kSectionCount = 3;

using NameText = std::array<char, kNameSize>;
using DeviceNameText = std::array<char, kDeviceNameSize>;

// Copies text into a fixed array, cut so that the terminating zero always fits.
template <std::size_t N> void SetText(std::array<char, N>& dest, std::string_view text) noexcept
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i)
        dest[i] = text[i];
    for (std::size_t i = n; i < N; ++i)
        dest[i] = '\0';
}

template <std::size_t N> std::string_view GetText(const std::array<char, N>& text) noexcept
{
    std::size_t n = 0;
    while (n < N && text[n] != '\0')
        ++n;
    return { text.data(), n };
}

// Folds any note number into 0..127 keeping its pitch class.
int FoldNote(long long n) noexcept;

// One message of a record operation with its delay in ticks, for a caller that keeps what
// is played (the note tracker) rather than sending it at once.
struct PlayedMsg {
    ShortMsg msg = 0;
    int delay = 0;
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

    // Master-keyboard path: range test on the played note.
    void KeyOn(MessageSink& out, int note, int velocity) const noexcept;
    void KeyOff(MessageSink& out, int note, int velocity) const noexcept;
    // Direct path: no range test, no switches.
    void NoteOn(MessageSink& out, int note, int velocity) const noexcept;
    // What KeyOn and NoteOn send, written to out (room for kLayerCount); return how many.
    int KeyOnMessages(PlayedMsg* out, int note, int velocity) const noexcept;
    int NoteOnMessages(PlayedMsg* out, int note, int velocity) const noexcept;
    void NoteOff(MessageSink& out, int note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int value) const noexcept;
    void PitchBend(MessageSink& out, int b) const noexcept;
    void PitchBendIfEnabled(MessageSink& out, int b) const noexcept;
    void SustainIfEnabled(MessageSink& out, int value) const noexcept;
    void Controller(MessageSink& out, int controller, int value) const noexcept;

    void SetVolume(MessageSink& out, int value) noexcept;
    void SetReverb(MessageSink& out, int value) noexcept;
    void SetChorus(MessageSink& out, int value) noexcept;
};

// Re-sends bank, program, neutral wheel, volume, reverb and chorus of one section,
// whether it is active or not.
void ApplySection(MessageSink& out, const Section& section, const Config& config) noexcept;

struct MasterKeyboard {
    std::int32_t touchResponse = 1;
    std::int32_t velocityOffset = 64;
    std::array<Section, kSectionCount> sections = DefaultSections();
    std::int32_t currentSection = 0;
    NameText keyboardFileName{};
    NameText allInOneFileName{};

    // Blocks 0-3, 5-8 and 10-13; section 1 on with controllers through.
    static std::array<Section, kSectionCount> DefaultSections() noexcept;

    bool operator==(const MasterKeyboard&) const = default;
    // The values above, the instruments and the current section kept.
    void SetDefaults() noexcept;

    // The section whose instrument the editor shows; a stored index out of 0..2 counts as 0.
    Section& CurrentSection() noexcept;
    const Section& CurrentSection() const noexcept;

    // The velocity the sections play: played + offset (at most 127) with touch response,
    // the offset alone without.
    int ShapedVelocity(int velocity) const noexcept;
    void NoteOn(MessageSink& out, int note, int velocity) const noexcept;
    void NoteOff(MessageSink& out, int note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int value) const noexcept;
    void PitchBend(MessageSink& out, int b) const noexcept;
    void Sustain(MessageSink& out, int value) const noexcept;
    void Controller(MessageSink& out, int controller, int value) const noexcept;
};

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept;

struct Config {
    DeviceNameText midiInName{};
    DeviceNameText midiOutName{};
    std::int32_t midiInSelection = 0; // 0 "Only PC keyboard", n >= 1 input n - 1, -1 undefined
    std::int32_t midiOutDevice = -1; // output index, -1 undefined
    std::int32_t bankSelect = 0;
    std::int32_t lastDigitOnly = 0;
    std::int32_t programFromOne = 0;
    std::int32_t localControl = 0;
    std::int32_t allControllersThrough = 1;

    Config();
    bool operator==(const Config&) const = default;
    void SetInitialValues() noexcept;
};

inline constexpr std::string_view kOnlyPcKeyboard = "Only PC keyboard";
inline constexpr std::string_view kUndefinedDevice = "*UNDEFINED*";

} // namespace velkor
