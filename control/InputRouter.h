#pragma once

#include "Engine.h"
#include "MidiPort.h"
#include "MidiRing.h"
#include "NoteTracker.h"
#include "SetListPlayer.h"
#include "ShortMsg.h"
#include "TakeRecorder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace velkor {

class ControlBindings;
class EditorModel;
class OwnerRequests;

// What each input channel (the low nibble of the status byte) is: 0 the master keyboard,
// 1..3 section 1..3 directly, 4 or more pass-through to that output channel. Output
// channels 4, 9, 14 and 15 are the ones the default section blocks (0-3, 5-8, 10-13)
// leave free.
inline constexpr std::array<int, 16> kChannelMap = { 0, 0, 0, 0, 1, 2, 3, 4, 14, 9, 15, 0, 0, 0, 0, 0 };

// Entry point of every short message from the MIDI IN device (on the port's thread) and
// from the PC keyboard (on the UI thread). Device input goes through a bounded inbox that
// is played in order under the engine lock, by the engine's PlayWaiting step: by the input
// thread once it holds the lock, or by whoever holds the lock before letting it go. JACK's
// real-time thread only tries the lock, once per cycle at its first input, and keeps it
// for the rest of that cycle's input, so it never waits. Routing, the engine's sends and
// the captures of program, bank and controller 7 into the editor all happen under the
// lock; a capture is committed and sent before the next message is played (the field's
// text follows on the window's thread).
//
// A controller 121 hands a reset to the owner thread; input that arrives until it is done
// waits in the inbox and is played after it, in order.
class InputRouter final : public MidiInputHandler, private Engine::WaitingInput {
public:
    static constexpr std::size_t kInboxSize = 4096; // messages; 0.4 s of a dense 10,000/s stream

    InputRouter(Engine& engine, EditorModel& editor, OwnerRequests& owner);
    ~InputRouter() override;
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // Device input. Without the engine lock; waits for it (not on a real-time thread).
    // Allocates nothing and throws nothing: a capture stores a number in the editor's
    // model, whose text the window makes when it redraws the field.
    void OnMidiInput(ShortMsg msg) noexcept override;
    // Device input on a real-time thread: never waits. The first input of a cycle tries
    // the engine lock; held, it plays this and every later input of the cycle at its own
    // frame, and OnCycle lets it go.
    void OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept override;
    void OnCycle() noexcept override;
    void OnMalformedInput() noexcept override { malformed_.fetch_add(1, std::memory_order_relaxed); }

    // The PC keyboard's notes, on the UI thread, without the engine lock: played as the
    // master keyboard (input channel 1) but held apart from its keys. Dropped while a reset
    // is under way.
    void OnPcKeyboardInput(ShortMsg msg) noexcept;

    // The set list whose MIDI bindings (next, previous, select) are taken out of the device
    // input before its usual handling; nullptr for none. Set before any input plays.
    void AttachSetList(SetListPlayer* setList) noexcept { setList_ = setList; }
    // The controls bound to the keyboard, which take their messages (after the set list's)
    // before any other handling; nullptr for none. Set before any input plays.
    void AttachControls(ControlBindings* controls) noexcept { controls_ = controls; }
    // Where every input message is kept with its time (nullptr: nowhere). Set before any
    // input plays.
    void RecordTakes(TakeRecorder* takes) noexcept { takes_ = takes; }

    // A reset was asked for (controller 121) or is under way and has not finished yet:
    // device input waits in the inbox meanwhile.
    bool ResetPending() const noexcept { return resetPending_.load(std::memory_order_acquire); }
    // Called by DeviceControl::ResetAll as it starts (whoever asked for it): from now on
    // device input waits in the inbox, and nothing that follows is played in the middle
    // of the reset.
    void ResetStarted() noexcept { resetPending_.store(true, std::memory_order_release); }
    // Called by DeviceControl::ResetAll when it is done, without the engine lock: plays
    // the input that waited.
    void ResetFinished() noexcept;

    // Device messages dropped because the inbox was full (for measuring).
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    // Events dropped because they were no short message.
    std::uint64_t Malformed() const noexcept { return malformed_.load(std::memory_order_relaxed); }
    // Real-time input that found the engine lock busy and left its message in the inbox.
    std::uint64_t Deferred() const noexcept { return deferred_.load(std::memory_order_relaxed); }
    // Device messages waiting in the inbox now.
    bool InboxEmpty() const noexcept { return inbox_.Empty(); }

private:
    enum class After { Nothing, Redraw, Reset, SetList, Controls, Select };
    struct Outcome {
        After after = After::Nothing;
        int control = 0;
    };

    // Plays the inbox up to a controller 121 (the engine's PlayWaiting step).
    void PlayWaiting(Engine::Guard& engine) noexcept override;
    // A device message waiting to be played, with its time when it came from a real-time
    // port (see MidiInputHandler::OnRealtimeInput).
    struct Waiting {
        ShortMsg msg = 0;
        std::uint32_t time = 0;
        bool timed = false;
        // When it came, for the set list's pedal presses: the real-time cycle, else the
        // steady clock's milliseconds.
        std::uint64_t when = 0;
    };
    void Enqueue(Waiting waiting) noexcept;
    // One device message from the inbox, or straight from a real-time port when nothing
    // waits before it; engine lock.
    void PlayOne(Engine::Guard& engine, const Waiting& waiting) noexcept;
    void Play(Engine::Guard& engine, ShortMsg msg, InputSource source) noexcept;
    Outcome Route(Engine::Guard& engine, ShortMsg msg, InputSource source) noexcept;
    Outcome MasterKeyboardInput(
        Engine::Guard& engine, InputSource source, int kind, int ch, int data1, int data2) noexcept;
    // Defined in InputRouterControls.cpp; nothing when the message is not bound.
    std::optional<Outcome> ControlInput(Engine::Guard& engine, int status, int data1, int data2) noexcept;
    Outcome DirectInput(Engine::Guard& engine, int section, int kind, int data1, int data2) noexcept;
    Outcome CaptureProgram(Engine::Guard& engine, int layer, int data1) noexcept;
    Outcome CaptureBank(Engine::Guard& engine, int layer, int controller, int value) noexcept;
    Outcome CaptureVelocity(Engine::Guard& engine, int layer, int value) noexcept;

    Engine& engine_;
    // What the set list is told of the message being played (engine lock).
    PressTime playing_{};
    // Real-time cycles seen (OnCycle); written and read by the real-time thread only.
    std::atomic<std::uint64_t> cycles_{ 0 };
    // The real-time thread only: the engine lock while this cycle's input holds it, and
    // whether this cycle tried it already.
    std::optional<Engine::Guard> cycleLock_;
    bool cycleTried_ = false;
    EditorModel& editor_;
    OwnerRequests& owner_;
    SetListPlayer* setList_ = nullptr;
    ControlBindings* controls_ = nullptr;
    TakeRecorder* takes_ = nullptr;
    LockedConsumerRing<Waiting, Engine::Guard> inbox_{ kInboxSize }; // taken under the engine lock
    std::atomic<bool> resetPending_{ false };
    std::atomic<std::uint64_t> dropped_{ 0 };
    std::atomic<std::uint64_t> malformed_{ 0 };
    std::atomic<std::uint64_t> deferred_{ 0 };
};

} // namespace velkor
