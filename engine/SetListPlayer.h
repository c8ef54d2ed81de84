#pragma once

#include "Engine.h"
#include "MidiBytes.h"
#include "Records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// MIDI bindings of the set list. A controller number 0..127 or kOff; a channel 1..16 or 0.
struct SetListControls {
    static constexpr int kOff = -1;
    int nextController = kOff;
    int previousController = kOff;
    int selectChannel = 0; // a program change p on this input channel selects entry p + 1

    bool operator==(const SetListControls&) const = default;
    bool Any() const noexcept { return nextController >= 0 || previousController >= 0 || selectChannel > 0; }
    // Out-of-range values become off.
    SetListControls Checked() const noexcept;
};

// When a message came, to tell one press of a pedal from two: a keyboard that sends its
// pedal on several zones (master-keyboard channels) sends one press on each of them at
// once. A binding's press on another channel less than window after the last one counted
// is that same press: on JACK when is the process cycle and window 1 (one press per cycle),
// elsewhere milliseconds and 50. window 0 counts every press. On one channel a press
// always needs a release before it, so each one counts.
struct PressTime {
    std::uint64_t when = 0;
    std::uint32_t window = 0;
};

// One song of a set list, parsed when the set list was opened so that a switch reads no file.
struct SetListEntry {
    std::string file; // the all-in-one file, UTF-8, absolute
    std::string name; // the name to show; empty for the file's base name
    std::string error; // why the entry could not be loaded; empty when it was
    MasterKeyboard state; // what a switch copies in; the window's edits come back into it
    MasterKeyboard saved; // as in the file, for telling whether the entry was modified
    // Another entry of the same file, listed earlier, whose state and saved this one plays
    // and edits (one song listed twice is one state); -1 when the entry holds its own.
    int sharedWith = -1;

    bool Loaded() const noexcept { return error.empty(); }
    // The name shown: name, else the file name without folder and extension.
    std::string ShownName() const;
};

// Links every loaded entry to the first loaded one of the same file (sharedWith), copying
// nothing: the later ones' own state is no longer read. Call before handing entries over.
void ShareStates(std::vector<SetListEntry>& entries);
// The opposite: every entry holds the state it plays again (before entries are reordered).
void UnshareStates(std::vector<SetListEntry>& entries);

// The set list being played: its entries' states in memory, which entry is current, and
// which one the engine's records belong to. A switch copies the records back into the
// entry being left (so edits stay with their entry), copies the new entry's state in,
// keeping the current section as a load does, and sends every section's settings. Notes
// held across a switch end where they started (the note tracker remembers their route).
//
// Every member takes the engine's guard: the set list is shared by the UI thread and the
// input router, which switches under the lock on the MIDI input thread (JACK's process
// thread too). Switching and the MIDI bindings allocate nothing and touch no file.
class SetListPlayer {
public:
    static constexpr int kNone = -1;

    enum class Step {
        Unchanged, // no set list, already there, or past an end
        Switched, // the new entry's state is in the records and was sent
        Failed, // the entry could not be loaded: it is current, the records were kept
    };

    // What the router does with a message after the set list has seen it.
    enum class Input {
        NotMine, // play it as usual
        Consumed, // a binding's message that changed nothing (a release, a repeat)
        Stepped, // consumed, and the Step of the switch is in LastStep()
    };

    SetListPlayer() = default;
    SetListPlayer(const SetListPlayer&) = delete;
    SetListPlayer& operator=(const SetListPlayer&) = delete;

    // Takes entries over (swapped with the old ones, which the caller frees outside the
    // lock). live is the entry whose state the records are, or kNone; position the current
    // entry. Nothing is sent.
    void Replace(Engine::Guard& engine, std::vector<SetListEntry>& entries, int live, int position) noexcept;

    // Makes entry index current; a loaded one replaces the records and is sent.
    Step Select(Engine::Guard& engine, int index) noexcept;
    Step Next(Engine::Guard& engine) noexcept { return Select(engine, position_ + 1); }
    Step Previous(Engine::Guard& engine) noexcept
    {
        return position_ > 0 ? Select(engine, position_ - 1) : Step::Unchanged;
    }

    static constexpr std::uint32_t kPressWindowMs = 50;

    // A message from the MIDI input before its usual handling. masterChannel: its input
    // channel plays the master keyboard. Only the bound controllers (on master-keyboard
    // channels) and program changes on the select channel are taken; a controller going
    // from below 64 to 64 or more on a channel is a press, counted as PressTime says.
    Input OnMidi(Engine::Guard& engine, int status, int data1, int data2, bool masterChannel,
        PressTime time = {}) noexcept;
    Step LastStep() const noexcept { return lastStep_; }

    void SetControls(Engine::Guard& engine, SetListControls controls) noexcept;
    const SetListControls& Controls() const noexcept { return controls_; }

    // Copies the records back into the live entry (before a save of the set list, or to
    // read the entries' states).
    void StoreLive(Engine::Guard& engine) noexcept;
    // An all-in-one file was written from state: an entry of that file counts as saved.
    void MarkSaved(Engine::Guard& engine, const MasterKeyboard& state, std::string_view file) noexcept;

    int Count() const noexcept { return static_cast<int>(entries_.size()); }
    int Position() const noexcept { return position_; }
    int Live() const noexcept { return live_; }
    const SetListEntry& At(int index) const noexcept { return entries_[static_cast<std::size_t>(index)]; }
    // The entry that holds index's state: index itself, or the first entry of the same file.
    int SongOf(int index) const noexcept;
    const std::vector<SetListEntry>& Entries() const noexcept { return entries_; }
    // Whether the entry's state differs from its file; for the live song the records count.
    bool Modified(const Engine::Guard& engine, int index) const noexcept;
    // Counts the switches and steps, so a reader can tell that something changed.
    std::uint32_t Changes() const noexcept { return changes_; }

private:
    bool Press(int binding, int channel, int value, PressTime time) noexcept;

    std::vector<SetListEntry> entries_;
    int position_ = kNone;
    int live_ = kNone;
    SetListControls controls_;
    Step lastStep_ = Step::Unchanged;
    std::uint32_t changes_ = 0;
    // The last value of the next (0) and previous (1) controller per input channel: a press
    // is a rise from below 64 to 64 or more. Starts released.
    std::uint8_t last_[2][midi::kChannelCount] = {};
    // The last press counted of each binding, and the window it was counted in.
    PressTime lastPress_[2] = {};
    int lastChannel_[2] = { -1, -1 }; // -1: none counted since the controls were set
};

} // namespace velkor
