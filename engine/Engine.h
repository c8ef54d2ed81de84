#pragma once

#include "DelayScheduler.h"
#include "NoteTracker.h"
#include "Records.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace velkor {

// The one process-wide performance state: the records, the configuration, the sounding
// notes, the timing wheel, and the lock that serialises the three threads that reach them
// (the UI thread, the MIDI input thread and the tick thread). They are reached only through
// a Guard, which holds the lock; held only for microseconds: one input message, one tick,
// one copy of values in or out. Texts are built, files parsed, dialogs shown and widgets
// painted outside it.
class Engine final : private DelayScheduler::LockHolder {
public:
    class Guard;

    // What waited for the lock while it was busy (the input router's inbox): played by
    // PlayWaiting, on whichever thread holds the lock.
    class WaitingInput {
    public:
        virtual void PlayWaiting(Guard& engine) noexcept = 0;

    protected:
        WaitingInput() = default;
        ~WaitingInput() = default;
        WaitingInput(const WaitingInput&) = default;
        WaitingInput& operator=(const WaitingInput&) = default;
    };

    // The engine lock and what it protects. Letting go only unlocks: whoever changed the
    // records or may have kept input waiting calls PlayWaiting first (Locked does).
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        // The engine's one step for what waited: plays the input that came while the lock
        // was busy, in order and each at its own time, then centres the wheels that no
        // section hears any more. Called by the real-time input once its try-lock
        // succeeds, by the tick, and by every command before it lets go.
        void PlayWaiting() noexcept;

        // The records, reached through a named guard only, so that nothing reached
        // through one outlives its lock: Lock().Keyboard() does not compile.
        MasterKeyboard& Keyboard() const& noexcept { return engine_->keyboard_; }
        Config& Configuration() const& noexcept { return engine_->config_; }
        DelayScheduler& Scheduler() const& noexcept { return engine_->scheduler_; }
        NoteTracker& Notes() const& noexcept { return engine_->notes_; }
        void Keyboard() const&& = delete;
        void Configuration() const&& = delete;
        void Scheduler() const&& = delete;
        void Notes() const&& = delete;

    private:
        friend class Engine;
        Guard(Engine& engine, std::unique_lock<std::mutex> lock) noexcept;

        Engine* engine_;
        std::unique_lock<std::mutex> lock_;
    };

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs body(guard) under the lock, then PlayWaiting, then lets go; returns what body
    // returns. Waits for the lock: never on JACK's real-time thread. The way program code
    // takes the lock: what waited for it is always played before it is let go.
    template <class Body> decltype(auto) Locked(Body&& body);
    // Waits for the lock and hands it over as it is: PlayWaiting is the holder's to call
    // (a test that knows no input can be waiting, or one that plays it on purpose).
    [[nodiscard]] Guard Lock();
    // Takes the lock only if it is free at once; the holder calls PlayWaiting.
    [[nodiscard]] std::optional<Guard> TryLock() noexcept;

    // True while the calling thread holds the lock (for checks that it does not, before
    // anything that waits for another thread).
    bool HeldByThisThread() const noexcept
    {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Set once, before any other thread runs; nullptr to remove.
    void SetWaitingInput(WaitingInput* waiting) noexcept { waiting_ = waiting; }

    // The tick thread; without the lock.
    void StartTicking() { scheduler_.Start(); }
    void StopTicking() { scheduler_.Stop(); }
    bool Ticking() const noexcept { return scheduler_.Running(); }
    // Sends everything pending at once (Reset). Takes the lock slot by slot, not for the
    // whole flush; without the lock.
    void Flush() { scheduler_.Flush(); }

    // Read without the lock, from atomics (drawing the held keys, status counters).
    const NoteTracker& Notes() const noexcept { return notes_; }
    const DelayScheduler& Scheduler() const noexcept { return scheduler_; }

private:
    // The scheduler's tick thread and its flush hold the lock through a guard as well.
    void WithLock(void (*work)(void* context), void* context) noexcept override;

    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
    WaitingInput* waiting_ = nullptr;
    MasterKeyboard keyboard_;
    Config config_;
    NoteTracker notes_;
    DelayScheduler scheduler_{ *this };
};

// The records are about to be replaced by another state (a set-list switch, a file loaded,
// Clear): what the old one still had waiting in the timing wheel is dropped but for its
// note-offs and the releases of pedal and wheel, and every wheel held off neutral is put back
// at once on the channels it reached. Notes held go on sounding and end where they started;
// a pedal held ends where it was pressed when it is let go. Allocates nothing, constant time
// but for the wheels it releases.
void LeaveState(Engine::Guard& engine) noexcept;

template <class Body> decltype(auto) Engine::Locked(Body&& body)
{
    Guard guard = Lock();
    using Result = std::invoke_result_t<Body&, Guard&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            body(guard);
            guard.PlayWaiting();
        } else {
            Result result = body(guard);
            guard.PlayWaiting();
            return result;
        }
    } catch (...) {
        guard.PlayWaiting(); // what waited is played however the body ends
        throw;
    }
}

} // namespace velkor
