#pragma once

#include "MessageSink.h"
#include "MidiPort.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velkor {

// Timing wheel of 1001 slots of 10 ms over a fixed pool of events, drained by a tick
// thread. Every member marked "engine lock" expects the caller to hold the engine lock;
// the tick thread holds it around each tick through its LockHolder (the engine), and
// sleeps while nothing is pending or no output is open.
//
// On an output with a clock of its own (MidiOut::Timed, JACK) every delayed message is
// stamped with its exact time, the cause's time plus its delay, and the tick thread hands
// each slot to the output LeadTicks() ticks before the slot falls due; the output then
// places each message at its time. A delay shorter than that lead goes to the output at
// once. Order within a slot, the pool and its reservations are the same either way.
class DelayScheduler final : public MessageSink {
public:
    static constexpr int kPoolSize = 32000; // entry 0 means "none"; 1..31999 are handed out
    static constexpr int kSlotCount = 1001; // delay 1000 lands just behind the current slot
    static constexpr int kMaxDelay = 1000;
    static constexpr std::chrono::milliseconds kTickPeriod{ 10 };

    // How the tick thread and Flush hold the engine lock: WithLock runs work(context)
    // under it, then plays what waited for the lock, then lets go. Waits for the lock.
    class LockHolder {
    public:
        virtual void WithLock(void (*work)(void* context), void* context) noexcept = 0;

    protected:
        LockHolder() = default;
        ~LockHolder() = default;
        LockHolder(const LockHolder&) = default;
        LockHolder& operator=(const LockHolder&) = default;
    };

    explicit DelayScheduler(LockHolder& engine);
    ~DelayScheduler() override;
    DelayScheduler(const DelayScheduler&) = delete;
    DelayScheduler& operator=(const DelayScheduler&) = delete;

    // The open MIDI OUT port or nullptr (engine lock). Immediate messages are dropped and
    // ticks stand still while there is none.
    void SetOutput(MidiOut* output) noexcept;
    MidiOut* Output() const noexcept { return output_; }
    bool OutputOpen() const noexcept { return output_ != nullptr; }

    // Engine lock. A delay outside 0..1000 is brought into it; while the pool is full
    // (every free entry reserved for a note-off) the new message is dropped and counted.
    void SendOrSchedule(ShortMsg msg, int delay) noexcept override
    {
        if (delay <= 0)
            SendNow(msg);
        else
            ScheduleLater(msg, delay);
    }
    // Until ClearCause, what is scheduled is caused at time on a timed output's clock, not
    // at the time of the call: input played later than it arrived keeps its own time.
    void SetCause(std::uint32_t time) noexcept
    {
        cause_ = time;
        causeSet_ = true;
    }
    void ClearCause() noexcept { causeSet_ = false; }
    // Engine lock. A note-on that will need a note-off with the same delay: scheduled only
    // when an entry for that note-off can be kept in reserve as well. False when dropped.
    bool ScheduleNoteOn(ShortMsg msg, int delay) noexcept
    {
        if (delay > 0)
            return ScheduleNoteOnLater(msg, delay);
        SendNow(msg);
        return true;
    }
    // Engine lock. The note-off of a note-on that ScheduleNoteOn took: uses its reserved
    // entry, so it is never dropped.
    void ScheduleNoteOff(ShortMsg msg, int delay) noexcept
    {
        if (delay > 0)
            ScheduleNoteOffLater(msg, delay);
        else
            SendNow(msg);
    }
    // Engine lock. count note-ons in order, item(i) giving one with .msg and .delay: as
    // count ScheduleNoteOn calls, sounds(i) told of each one that was taken; every run of
    // undelayed ones goes to the output in one send.
    template <class Item, class Sounds> void ScheduleNoteOns(int count, Item&& item, Sounds&& sounds) noexcept
    {
        Run run;
        for (int i = 0; i < count; ++i) {
            const auto played = item(i);
            if (played.delay > 0) {
                SendRun(run);
                if (!ScheduleNoteOnLater(played.msg, played.delay))
                    continue;
            } else {
                AddToRun(run, played.msg);
            }
            sounds(i);
        }
        SendRun(run);
    }
    // Engine lock. count note-offs in order, as count ScheduleNoteOff calls; every run of
    // undelayed ones goes to the output in one send.
    template <class Item> void ScheduleNoteOffs(int count, Item&& item) noexcept
    {
        Run run;
        for (int i = 0; i < count; ++i) {
            const auto played = item(i);
            if (played.delay > 0) {
                SendRun(run);
                ScheduleNoteOffLater(played.msg, played.delay);
            } else {
                AddToRun(run, played.msg);
            }
        }
        SendRun(run);
    }
    // Engine lock. A message that puts something back (a pedal-up, a wheel's neutral value):
    // scheduled like SendOrSchedule, and kept when a switch cancels what was pending.
    void ScheduleRelease(ShortMsg msg, int delay) noexcept;
    // Engine lock. The records were replaced by another state: everything pending so far
    // (notes, program changes, controllers, wheel, pressure) is dropped when its slot falls
    // due, constant time; only note-offs and releases (pedal-ups, a wheel's neutral values)
    // stay and leave at their time. What was handed to a timed output already (less than
    // LeadTicks ahead) is cancelled there alike.
    void CancelPending() noexcept;
    // The note-offs that were reserved will never be sent (Reset).
    void ForgetReservations() noexcept { reserved_ = 0; }
    int Reserved() const noexcept { return reserved_; } // engine lock
    // Engine lock. Sends at once when an output is open, else drops. Inline: every
    // undelayed message of a key goes this way.
    void SendNow(ShortMsg msg) noexcept
    {
        if (output_ != nullptr)
            output_->Send(msg);
    }
    // Engine lock. Sends the current slot and advances, unless no output is open.
    void Tick() noexcept;

    // Without the engine lock, never on the tick thread.
    void Start();
    void Stop();
    // Without the engine lock: stop, 1001 ticks on the calling thread, start again if it ran.
    // The lock is taken for each tick, so input is played between them.
    void Flush();

    bool Running() const noexcept { return running_; }
    int CurrentSlot() const noexcept { return currentSlot_; } // engine lock
    int NextFreeEvent() const noexcept; // engine lock; 0 while full
    int Pending() const noexcept { return kPoolSize - 1 - freeCount_; } // engine lock
    // Any thread, without the engine lock: Pending as of its latest change (for display).
    int PendingNow() const noexcept { return pendingNow_.load(std::memory_order_relaxed); }
    std::uint64_t Dropped() const noexcept { return dropped_; } // engine lock
    // Ticks that the thread started counting again after a stall (for measuring).
    std::uint64_t Restarts() const noexcept { return restarts_.load(std::memory_order_relaxed); }
    // How often the tick thread fell asleep with nothing to do, and whether it sleeps now.
    std::uint64_t Sleeps() const noexcept { return sleeps_.load(std::memory_order_acquire); }
    bool Sleeping() const noexcept { return sleeping_.load(std::memory_order_acquire); }

private:
    struct ScheduledEvent {
        ShortMsg msg = 0;
        std::int32_t next = 0;
        std::uint32_t due = 0; // exact time on a timed output, when stamped
        // generation_ when it was scheduled. 16 bits keep the entry at 16 bytes; 65,536
        // switches never fall within the 10 s an entry can wait.
        std::uint16_t generation = 0;
        bool stamped = false; // scheduled while a timed output was open
        bool keep = false; // survives CancelPending: a note-off or a release
    };
    struct WheelSlot {
        std::int32_t head = 0;
        std::int32_t tail = 0;
    };

    // Undelayed messages gathered to leave in one send, in order.
    struct Run {
        static constexpr int kCapacity = 16;
        std::array<ShortMsg, kCapacity> msgs;
        int count = 0;
    };
    void SendRun(Run& run) noexcept
    {
        if (run.count > 0 && output_ != nullptr)
            output_->SendAll(run.msgs.data(), run.count);
        run.count = 0;
    }
    void AddToRun(Run& run, ShortMsg msg) noexcept
    {
        if (run.count == Run::kCapacity)
            SendRun(run);
        run.msgs[static_cast<std::size_t>(run.count++)] = msg;
    }
    // The delayed halves of SendOrSchedule, ScheduleNoteOn and ScheduleNoteOff (delay > 0);
    // the undelayed ones are inline, as every undelayed layer of a key goes that way.
    void ScheduleLater(ShortMsg msg, int delay) noexcept;
    bool ScheduleNoteOnLater(ShortMsg msg, int delay) noexcept;
    void ScheduleNoteOffLater(ShortMsg msg, int delay) noexcept;
    void ThreadProc();
    // Runs work() under the engine lock (LockHolder::WithLock).
    template <class Work> void Locked(Work&& work) noexcept
    {
        engine_.WithLock([](void* context) { (*static_cast<Work*>(context))(); }, &work);
    }
    void WaitForWake(std::uint32_t seen) noexcept; // until wake_ is no longer seen, or Stop
    // Schedules one message; a free entry must exist unless it goes to the output at once.
    void Place(ShortMsg msg, int delay, bool keep) noexcept;
    void Insert(ShortMsg msg, int delay, std::uint32_t due, bool stamped, bool keep) noexcept;
    void FreeEvent(std::int32_t e) noexcept;
    void SendSlot(int slot, TimedOutput* timed) noexcept; // sends and empties one slot
    void Wake() noexcept; // engine lock: something is pending now

    // Ticks and tells whether the thread may sleep until woken; wakeSeen is the wake count
    // read under the same lock.
    bool LockedTick(std::uint32_t& wakeSeen) noexcept;
    bool Idle() const noexcept { return output_ == nullptr || Pending() == 0; } // engine lock

    LockHolder& engine_;
    MidiOut* output_ = nullptr;

    std::array<ScheduledEvent, kPoolSize> eventPool_{};
    std::array<WheelSlot, kSlotCount> wheel_{};
    // Free entries in the order they are handed out: first 1..31999, then in the order
    // they were sent, so an entry still waiting in a slot is never handed out again.
    std::array<std::int32_t, kPoolSize - 1> freeRing_{};
    std::int32_t freeHead_ = 0;
    std::int32_t freeCount_ = kPoolSize - 1;
    std::int32_t currentSlot_ = 0;
    // On a timed output: how many slots from currentSlot_ on were handed to it already.
    std::int32_t handedAhead_ = 0;
    bool flushing_ = false; // a flush sends every slot at once
    std::uint32_t cause_ = 0; // see SetCause
    bool causeSet_ = false;
    // Free entries kept for the note-offs of delayed note-ons that are still sounding;
    // never more than freeCount_.
    std::int32_t reserved_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint16_t generation_ = 0; // see CancelPending

    std::thread thread_;
    bool running_ = false;
    std::mutex stopMutex_;
    std::condition_variable stopEvent_;
    std::atomic<bool> stopRequested_{ false };
    // Counts what may end the idle sleep (a schedule, an output, a stop); the tick thread
    // waits for it to change while sleeping is set. Changed under the engine lock or by Stop.
    std::atomic<std::uint32_t> wake_{ 0 };
    std::atomic<bool> sleeping_{ false };
    std::atomic<std::uint64_t> sleeps_{ 0 };
    std::atomic<std::uint64_t> restarts_{ 0 };
    std::atomic<int> pendingNow_{ 0 }; // mirrors Pending() wherever freeCount_ changes
};

} // namespace velkor
