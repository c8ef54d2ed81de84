#pragma once

#include "DelayScheduler.h"
#include "NoteTracker.h"
#include "Records.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace velkor {

// The one process-wide performance state: the records, the configuration, the sounding
// notes, the timing wheel, and the lock that serialises the three threads that reach them
// (the UI thread, the MIDI input thread and the tick thread). They are reached only through
// a Guard, which holds the lock; held only for microseconds: one input message, one tick,
// one copy of values in or out. Texts are built, files parsed, dialogs shown and widgets
// painted outside it.
class Engine {
public:
    class Guard;

    // Runs under the lock just before a guard gives it up, on whichever thread held it:
    // the input router plays what its inbox collected while the lock was busy.
    class ReleaseHook {
    public:
        virtual void BeforeRelease(Guard& engine) noexcept = 0;

    protected:
        ReleaseHook() = default;
        ~ReleaseHook() = default;
        ReleaseHook(const ReleaseHook&) = default;
        ReleaseHook& operator=(const ReleaseHook&) = default;
    };

    // The engine lock and what it protects.
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // Plays the inbox, centres wheels that no section hears any more, then unlocks.
        ~Guard();

        MasterKeyboard& keyboard;
        Config& config;
        DelayScheduler& scheduler;
        NoteTracker& notes;

    private:
        friend class Engine;
        Guard(Engine& engine, std::unique_lock<std::mutex> lock) noexcept;

        Engine* engine_;
        std::unique_lock<std::mutex> lock_;
    };

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Waits for the lock. Never on JACK's real-time thread.
    [[nodiscard]] Guard Lock();
    // Takes the lock only if it is free at once.
    [[nodiscard]] std::optional<Guard> TryLock() noexcept;

    // True while the calling thread holds the lock (for checks that it does not, before
    // anything that waits for another thread).
    bool HeldByThisThread() const noexcept
    {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Set once, before any other thread runs; nullptr to remove.
    void SetReleaseHook(ReleaseHook* hook) noexcept { hook_ = hook; }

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
    void Release(Guard& guard) noexcept;
    static void AfterTick(void* engine) noexcept;

    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
    ReleaseHook* hook_ = nullptr;
    MasterKeyboard keyboard_;
    Config config_;
    NoteTracker notes_;
    DelayScheduler scheduler_{ mutex_ };
};

// The records are about to be replaced by another state (a set-list switch, a file loaded,
// Clear): what the old one still had waiting in the timing wheel is dropped but for its
// note-offs and the releases of pedal and wheel, and every wheel held off neutral is put back
// at once on the channels it reached. Notes held go on sounding and end where they started;
// a pedal held ends where it was pressed when it is let go. Allocates nothing, constant time
// but for the wheels it releases.
void LeaveState(Engine::Guard& engine) noexcept;

} // namespace velkor
