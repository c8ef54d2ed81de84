#pragma once

#include "MidiPort.h"
#include "ShortMsg.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velkor {

class Engine;
class EditorModel;
class OwnerThread;

// What each input channel (the low nibble of the status byte) is: 0 the master keyboard,
// 1..3 section 1..3 directly, 4 or more pass-through to that output channel. Output
// channels 4, 9, 14 and 15 are the ones the default section blocks (0-3, 5-8, 10-13)
// leave free.
inline constexpr std::array<int, 16> kChannelMap = { 0, 0, 0, 0, 1, 2, 3, 4, 14, 9, 15, 0, 0, 0, 0, 0 };

// Entry point of every short message from the MIDI IN device (on the port's thread) and
// from the PC keyboard (on the UI thread). Takes the engine lock itself, around the whole
// message: routing, the engine's sends, and the captures of program, bank and controller
// 7 into the editor, which are committed and sent before the next message is handled.
class InputRouter final : public MidiInputHandler {
public:
    InputRouter(Engine& engine, EditorModel& editor, OwnerThread& owner);

    // Without the engine lock. Allocates nothing for notes, controllers, wheel and
    // pressure; a capture writes a short text into a field that keeps its capacity.
    void OnMidiInput(ShortMsg msg) noexcept override;

    // Controller 121 asked the owner thread for a reset that has not finished yet; every
    // input message is dropped meanwhile.
    bool ResetPending() const noexcept { return resetPending_.load(std::memory_order_acquire); }
    // Called by DeviceControl::ResetAll when it is done.
    void ResetFinished() noexcept { resetPending_.store(false, std::memory_order_release); }
    // Messages dropped while a reset was pending (for measuring).
    std::uint64_t DroppedWhileResetting() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    enum class After { Nothing, Redraw, Reset };
    struct Outcome {
        After after = After::Nothing;
        int control = 0;
    };

    Outcome Route(ShortMsg msg) noexcept; // engine lock
    Outcome MasterKeyboardInput(int kind, int ch, int data1, int data2) noexcept;
    Outcome DirectInput(int section, int kind, int data1, int data2) noexcept;
    Outcome CaptureProgram(int layer, int data1) noexcept;
    Outcome CaptureBank(int layer, int controller, int value) noexcept;
    Outcome CaptureVelocity(int layer, int value) noexcept;

    Engine& engine_;
    EditorModel& editor_;
    OwnerThread& owner_;
    std::atomic<bool> resetPending_{ false };
    std::atomic<std::uint64_t> dropped_{ 0 };
};

} // namespace velkor
