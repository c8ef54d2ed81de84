#pragma once

#include "MidiBytes.h"
#include "Records.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velkor {

class DelayScheduler;

// Where a played note came from. Each source has its own held keys, so the same key held
// on the master keyboard and on the PC keyboard are two notes.
enum class InputSource : int { MasterKeyboard = 0, Section1, Section2, Section3, PcKeyboard };
inline constexpr int kInputSourceCount = 5;

constexpr InputSource DirectSource(int section) noexcept
{
    return static_cast<InputSource>(static_cast<int>(InputSource::Section1) + section);
}

// Remembers what every sounding note sent, so that its note-off goes exactly where its
// note-on went (same channels, notes and delays) whatever changed in between: ranges,
// transposition, switches, layers, files loaded. Notes are told apart by input channel and
// key: the same key held on two master-keyboard channels is two notes. The same for the
// sustain pedal (a pedal-up reaches every layer that got a pedal-down) and the wheel: every
// channel that a wheel message left off neutral (pitch off centre, modulation above 0, the
// volume away from the section's) is remembered until it is neutral again, so a section that
// stops hearing the wheel, and a state that is replaced, get it back to neutral where it was
// sent. With nothing changed, the messages are exactly those of the untracked operations of
// the records.
//
// Every member expects the engine lock; nothing allocates. The held-key mask is also read
// without the lock (relaxed atomics) to draw the keys.
class NoteTracker {
public:
    // One message a note-on sent: output channel, output note, delay in ticks.
    struct Sent {
        std::uint8_t channel = 0;
        std::uint8_t note = 0;
        std::uint16_t delay = 0;
        bool operator==(const Sent&) const = default;
    };
    static constexpr int kMaxSent = kSectionCount * kLayerCount;

    NoteTracker() = default;
    NoteTracker(const NoteTracker&) = delete;
    NoteTracker& operator=(const NoteTracker&) = delete;

    // Master keyboard and PC keyboard: the split over the active sections. channel is the
    // input channel the key came on (0..15).
    void KeyboardNoteOn(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source, int channel,
        int key, int velocity) noexcept;
    void KeyboardNoteOff(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source, int channel,
        int key, int velocity) noexcept;
    void KeyboardSustain(DelayScheduler& out, const MasterKeyboard& keyboard, int value) noexcept;
    void KeyboardPitchBend(DelayScheduler& out, const MasterKeyboard& keyboard, int b) noexcept;

    // A section played directly from its own input channel (section 0..2).
    void DirectNoteOn(
        DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept;
    void DirectNoteOff(
        DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept;
    void DirectSustain(DelayScheduler& out, const MasterKeyboard& keyboard, int section, int value) noexcept;
    void DirectPitchBend(DelayScheduler& out, const MasterKeyboard& keyboard, int section, int b) noexcept;

    // The records are about to be replaced by another state (a set-list switch, a file
    // loaded, Clear): every channel a wheel left off neutral gets its neutral message at
    // once, before the new state's settings are sent (the old state's own wheel messages
    // still waiting in the timing wheel are dropped with the switch).
    void ReleaseWheels(DelayScheduler& out) noexcept;
    // After any change of the records: a section whose wheel was left off centre and that
    // no longer hears the master keyboard's wheel (switched off, PB unticked) is centred.
    void Settle(DelayScheduler& out, const MasterKeyboard& keyboard) noexcept;

    // Everything was silenced (Reset): nothing is sounding any more.
    void Forget(DelayScheduler& out) noexcept;

    // Keys held, by source, for drawing: bit k of word k / 64. Any thread.
    bool Held(InputSource source, int key) const noexcept;
    // For each section, whether a held key sounds on it (bit s), for drawing. Any thread.
    int HeldSections(int key) const noexcept;
    int SoundingCount() const noexcept { return sounding_; }

private:
    struct Note {
        std::array<Sent, kMaxSent> sent{};
        std::uint8_t count = 0;
        std::uint8_t sections = 0; // bit s: sounds on section s
        bool held = false;
    };
    // Channels and delays of the layers that got a pedal-down, per section.
    struct Pedal {
        std::array<Sent, kLayerCount> sent{};
        std::uint8_t count = 0;
    };
    // One channel a wheel message left off neutral, and what puts it back.
    struct Bend {
        std::uint8_t channel = 0;
        std::uint8_t what = 0; // midi::kPitchBend for the pitch, else the controller (1 or 7)
        std::uint8_t neutral = 0; // the controller's neutral value (the section's volume for 7)
        std::uint16_t delay = 0;
    };
    struct Wheel {
        std::array<Bend, std::size_t{ 2 } * kLayerCount> bent{};
        std::uint8_t count = 0;
    };
    static constexpr int kPedalSources = 1 + kSectionCount; // the keyboard path, then direct 0..2
    // Rows of held notes: the master keyboard's 16 input channels, then the other sources.
    static constexpr int kNoteRows = midi::kChannelCount + kInputSourceCount - 1;
    static std::size_t Row(InputSource source, int channel) noexcept;

    template <typename Play> void NoteOn(DelayScheduler& out, std::size_t row, int key, Play&& play) noexcept;
    // A key pressed again while it sounds, with what the new press plays.
    template <typename Item>
    void Repress(DelayScheduler& out, Note& note, const Item* played, int count) noexcept;
    void NoteOff(DelayScheduler& out, std::size_t row, int key) noexcept;
    // What one section's pedal or wheel message sent (count messages from sent), kept and
    // sent on.
    void PedalChange(DelayScheduler& out, const PlayedMsg* sent, int count, int pedalSource, int sectionIndex,
        int value) noexcept;
    void WheelChange(DelayScheduler& out, const PlayedMsg* sent, int count, const Section& section,
        int wheelSource, int sectionIndex) noexcept;
    void Release(DelayScheduler& out, Wheel& wheel, bool now) noexcept;
    void MarkHeld(std::size_t row, int key, bool held, int sections) noexcept;

    std::array<std::array<Note, midi::kKeyCount>, kNoteRows> notes_{};
    std::array<std::array<Pedal, kSectionCount>, kPedalSources> pedals_{};
    std::array<std::array<Wheel, kSectionCount>, kPedalSources> wheels_{};
    int bent_ = 0; // entries in wheels_
    int sounding_ = 0;
    std::array<std::array<std::atomic<std::uint64_t>, 2>, kNoteRows> heldMask_{};
    std::array<std::array<std::atomic<std::uint8_t>, midi::kKeyCount>, kNoteRows> heldSections_{};
};

} // namespace velkor
