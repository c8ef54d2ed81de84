#pragma once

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
// transposition, switches, layers, files loaded. The same for the sustain pedal (a pedal-up
// reaches every layer that got a pedal-down) and the wheel (a section that stops hearing
// the wheel while it is off centre gets it centred). With nothing changed, the messages are
// exactly those of the untracked operations of the records.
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

    // Master keyboard and PC keyboard: the split over the active sections.
    void KeyboardNoteOn(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source, int key,
        int velocity) noexcept;
    void KeyboardNoteOff(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source, int key,
        int velocity) noexcept;
    void KeyboardSustain(DelayScheduler& out, const MasterKeyboard& keyboard, int value) noexcept;
    void KeyboardPitchBend(DelayScheduler& out, const MasterKeyboard& keyboard, int b) noexcept;

    // A section played directly from its own input channel (section 0..2).
    void DirectNoteOn(
        DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept;
    void DirectNoteOff(
        DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept;
    void DirectSustain(DelayScheduler& out, const MasterKeyboard& keyboard, int section, int value) noexcept;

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
    static constexpr int kPedalSources = 1 + kSectionCount; // the keyboard path, then direct 0..2

    template <typename Play>
    void NoteOn(DelayScheduler& out, InputSource source, int key, Play&& play) noexcept;
    void NoteOff(DelayScheduler& out, InputSource source, int key) noexcept;
    void PedalChange(DelayScheduler& out, const Section& section, int pedalSource, int sectionIndex,
        bool reaches, int value) noexcept;
    void MarkHeld(InputSource source, int key, bool held, int sections) noexcept;

    std::array<std::array<Note, 128>, kInputSourceCount> notes_{};
    std::array<std::array<Pedal, kSectionCount>, kPedalSources> pedals_{};
    std::array<bool, kSectionCount> bent_{}; // last wheel sent to the section was off centre
    int sounding_ = 0;
    std::array<std::array<std::atomic<std::uint64_t>, 2>, kInputSourceCount> heldMask_{};
    std::array<std::array<std::atomic<std::uint8_t>, 128>, kInputSourceCount> heldSections_{};
};

} // namespace velkor
