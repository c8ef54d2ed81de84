#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velkor {

class Engine;
class InputRouter;

// The PC keyboard as a stand-in for the master keyboard: keys by scan code (set 1, 0..63)
// play notes on input channel 1 through the router, the space bar is the sustain pedal.
// Runs on the UI thread only; the window's key hook passes each key-down and key-up.
class PcKeyboard {
public:
    static constexpr int kKeyCount = 64;
    static constexpr std::uint8_t kSustainKey = 128; // pcKeyNotes entry of the space bar
    static constexpr int kTabScanCode = 15;
    static constexpr int kVelocity = 96;

    PcKeyboard(Engine& engine, InputRouter& input);

    // Note by scan code: 0 none, 1..127 a note, 128 sustain. Never changes after construction.
    const std::array<std::uint8_t, kKeyCount>& Notes() const noexcept { return notes_; }
    // 1 while the key is held down.
    const std::array<std::uint8_t, kKeyCount>& Held() const noexcept { return held_; }

    // Without the engine lock. Return true when the key is consumed (everything but Tab):
    // a first key-down plays, its repeats do nothing, a key-up releases.
    bool KeyDown(int scanCode) noexcept;
    bool KeyUp(int scanCode) noexcept;

    // Every key counts as released, and nothing is sent (the Reset command, which silences
    // every channel itself).
    void ClearHeld() noexcept { held_.fill(0); }

    // Without the engine lock. Every held key is released as its key-up would release it:
    // the note-offs in scan-code order, then the sustain pedal when the space bar was held.
    // For the moments a key-up will never reach the player (the focus or the window moved
    // on, the key went up under Alt).
    void ReleaseAll() noexcept;

private:
    void Release(std::size_t scanCode) noexcept;
    void Sustain(int value) noexcept;

    Engine& engine_;
    InputRouter& input_;
    std::array<std::uint8_t, kKeyCount> notes_{};
    std::array<std::uint8_t, kKeyCount> held_{};
};

} // namespace velkor
