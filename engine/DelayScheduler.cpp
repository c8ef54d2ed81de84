#include "DelayScheduler.h"

#include "MidiBytes.h"

// std::atomic::wait is a futex on Linux and the system's wait on an address with MSVC and on
// macOS. libstdc++ elsewhere (MinGW) falls back to a table of waiters that can miss a notify,
// and the tick thread would sleep through a scheduled note: there the idle sleep waits on a
// condition variable instead.
#if defined(__linux__) || defined(_MSC_VER) || defined(__APPLE__)
#define VELKOR_FUTEX_WAIT 1
#else
#define VELKOR_FUTEX_WAIT 0
#endif

namespace velkor {

DelayScheduler::DelayScheduler(std::mutex& engineLock)
    : engineLock_(engineLock)
{
    for (std::int32_t i = 0; i < kPoolSize - 1; ++i)
        freeRing_[i] = i + 1;
}

DelayScheduler::~DelayScheduler() { Stop(); }

int DelayScheduler::NextFreeEvent() const noexcept { return freeCount_ > 0 ? freeRing_[freeHead_] : 0; }

void DelayScheduler::SendNow(ShortMsg msg) noexcept
{
    if (output_ != nullptr)
        output_->Send(msg);
}

namespace {

int ClampDelay(int delay) noexcept
{
    return delay > DelayScheduler::kMaxDelay ? DelayScheduler::kMaxDelay : delay;
}

// What a switch to another state keeps of its own accord: note-offs and pedal-ups, which
// only end something. Everything else the old state scheduled is its sound and is dropped
// (a wheel's release is marked by its sender: ScheduleRelease).
bool KeptAcrossSwitch(ShortMsg msg) noexcept
{
    const int kind = midi::KindOf(MsgStatus(msg));
    switch (kind) {
    case midi::kNoteOff:
        return true;
    case midi::kNoteOn:
        return MsgData2(msg) == 0;
    case midi::kControlChange:
        return MsgData1(msg) == midi::kSustain && MsgData2(msg) < midi::kPedalDown;
    default:
        return false;
    }
}

} // namespace

void DelayScheduler::SetOutput(MidiOut* output) noexcept
{
    if (output != output_) {
        output_ = output;
        handedAhead_ = 0; // nothing is handed to the new one yet
    }
    if (output != nullptr)
        Wake(); // pending events may leave now
}

void DelayScheduler::SendOrSchedule(ShortMsg msg, int delay) noexcept
{
    if (delay <= 0) {
        SendNow(msg);
        return;
    }
    if (freeCount_ - reserved_ < 1) {
        ++dropped_;
        return;
    }
    Place(msg, ClampDelay(delay), KeptAcrossSwitch(msg));
}

void DelayScheduler::ScheduleRelease(ShortMsg msg, int delay) noexcept
{
    if (delay <= 0) {
        SendNow(msg);
        return;
    }
    if (freeCount_ - reserved_ < 1) {
        ++dropped_;
        return;
    }
    Place(msg, ClampDelay(delay), true);
}

bool DelayScheduler::ScheduleNoteOn(ShortMsg msg, int delay) noexcept
{
    if (delay <= 0) {
        SendNow(msg);
        return true;
    }
    if (freeCount_ - reserved_ < 2) { // its own entry and the one its note-off will take
        ++dropped_;
        return false;
    }
    Place(msg, ClampDelay(delay), false);
    ++reserved_;
    return true;
}

void DelayScheduler::ScheduleNoteOff(ShortMsg msg, int delay) noexcept
{
    if (delay <= 0) {
        SendNow(msg);
        return;
    }
    if (reserved_ > 0) {
        --reserved_;
        Place(msg, ClampDelay(delay), true);
        return;
    }
    SendOrSchedule(msg, delay);
}

void DelayScheduler::Place(ShortMsg msg, int delay, bool keep) noexcept
{
    TimedOutput* timed = output_ != nullptr ? output_->Timed() : nullptr;
    if (timed == nullptr) {
        Insert(msg, delay, 0, false, keep);
        return;
    }
    const std::uint32_t cause = causeSet_ ? cause_ : timed->CauseTime();
    const std::uint32_t due = cause + timed->TicksToTime(delay);
    if (delay < handedAhead_) {
        timed->SendAt(msg, due, !keep); // its slot went to the output already
        return;
    }
    Insert(msg, delay, due, true, keep);
}

void DelayScheduler::Insert(ShortMsg msg, int delay, std::uint32_t due, bool stamped, bool keep) noexcept
{
    const std::int32_t e = freeRing_[freeHead_];
    freeHead_ = freeHead_ + 1 == kPoolSize - 1 ? 0 : freeHead_ + 1;
    --freeCount_;
    pendingNow_.store(kPoolSize - 1 - freeCount_, std::memory_order_relaxed);

    eventPool_[e] = { msg, 0, due, generation_, stamped, keep };
    WheelSlot& slot = wheel_[(delay + currentSlot_) % kSlotCount];
    if (slot.head == 0)
        slot.head = e;
    else
        eventPool_[slot.tail].next = e;
    slot.tail = e;
    Wake();
}

void DelayScheduler::Wake() noexcept
{
    wake_.fetch_add(1, std::memory_order_seq_cst);
    if (!sleeping_.load(std::memory_order_seq_cst))
        return;
#if VELKOR_FUTEX_WAIT
    wake_.notify_one(); // a futex wake; never waits
#else
    // The sleeper tests the count under stopMutex_: passing through it once puts this
    // notify after the sleeper's test or into its wait, never between the two.
    {
        std::lock_guard lock(stopMutex_);
    }
    stopEvent_.notify_one();
#endif
}

void DelayScheduler::FreeEvent(std::int32_t e) noexcept
{
    std::int32_t tail = freeHead_ + freeCount_;
    if (tail >= kPoolSize - 1)
        tail -= kPoolSize - 1;
    freeRing_[tail] = e;
    ++freeCount_;
    pendingNow_.store(kPoolSize - 1 - freeCount_, std::memory_order_relaxed);
}

void DelayScheduler::SendSlot(int index, TimedOutput* timed) noexcept
{
    WheelSlot& slot = wheel_[index];
    for (std::int32_t e = slot.head; e != 0;) {
        const ScheduledEvent& event = eventPool_[e];
        const std::int32_t next = event.next;
        // What a state scheduled before it was replaced is dropped here (CancelPending).
        if (event.keep || event.generation == generation_) {
            if (timed != nullptr && event.stamped)
                timed->SendAt(event.msg, event.due, !event.keep);
            else
                output_->Send(event.msg);
        }
        FreeEvent(e);
        e = next;
    }
    slot.head = 0;
}

void DelayScheduler::CancelPending() noexcept
{
    ++generation_;
    if (output_ != nullptr)
        if (TimedOutput* timed = output_->Timed())
            timed->CancelQueued();
}

void DelayScheduler::Tick() noexcept
{
    if (output_ == nullptr)
        return; // pending events keep their remaining delays
    TimedOutput* timed = flushing_ ? nullptr : output_->Timed();
    if (timed != nullptr) {
        // Every slot up to the lead goes to the output now; each message waits there for
        // its own time, which lies inside the tick of its slot.
        int lead = timed->LeadTicks();
        lead = lead < 1 ? 1 : (lead > kMaxDelay ? kMaxDelay : lead);
        for (; handedAhead_ <= lead; ++handedAhead_)
            SendSlot((currentSlot_ + handedAhead_) % kSlotCount, timed);
    } else {
        SendSlot(currentSlot_, nullptr);
    }
    currentSlot_ = currentSlot_ + 1 == kSlotCount ? 0 : currentSlot_ + 1;
    if (handedAhead_ > 0)
        --handedAhead_;
}

bool DelayScheduler::LockedTick(std::uint32_t& wakeSeen) noexcept
{
    std::lock_guard lock(engineLock_);
    Tick();
    if (afterTick_ != nullptr)
        afterTick_(afterTickContext_);
    wakeSeen = wake_.load(std::memory_order_seq_cst);
    return Idle();
}

void DelayScheduler::Start()
{
    if (running_)
        return;
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_.store(false, std::memory_order_seq_cst);
    }
    thread_ = std::thread([this] { ThreadProc(); });
    running_ = true;
}

void DelayScheduler::Stop()
{
    if (!running_)
        return;
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_.store(true, std::memory_order_seq_cst);
    }
    stopEvent_.notify_all();
    wake_.fetch_add(1, std::memory_order_seq_cst);
#if VELKOR_FUTEX_WAIT
    wake_.notify_all();
#endif
    thread_.join();
    running_ = false;
}

void DelayScheduler::Flush()
{
    const bool wasRunning = running_;
    Stop();
    {
        std::lock_guard lock(engineLock_);
        flushing_ = true;
        // What the output holds already is due before anything still in the wheel.
        if (output_ != nullptr)
            if (TimedOutput* timed = output_->Timed())
                timed->ReleaseAll();
    }
    std::uint32_t seen = 0;
    for (int i = 0; i < kSlotCount; ++i)
        LockedTick(seen);
    {
        std::lock_guard lock(engineLock_);
        flushing_ = false;
    }
    // A scheduler that was not ticking (tests drive it by hand) stays that way.
    if (wasRunning)
        Start();
}

void DelayScheduler::WaitForWake(std::uint32_t seen) noexcept
{
    const auto woken = [&] {
        return wake_.load(std::memory_order_seq_cst) != seen
            || stopRequested_.load(std::memory_order_seq_cst);
    };
#if VELKOR_FUTEX_WAIT
    while (!woken())
        wake_.wait(seen, std::memory_order_seq_cst);
#else
    std::unique_lock lock(stopMutex_);
    stopEvent_.wait(lock, woken);
#endif
}

void DelayScheduler::ThreadProc()
{
    using Clock = std::chrono::steady_clock;
    // Ticks fall due at start + n x 10 ms, so the time a tick takes and the lateness of
    // each wake-up never add up over a long delay.
    Clock::time_point due = Clock::now() + kTickPeriod;
    std::uint32_t seen = 0;
    bool idle = false;
    {
        std::lock_guard lock(engineLock_);
        seen = wake_.load(std::memory_order_seq_cst);
        idle = Idle();
    }
    for (;;) {
        if (idle) {
            // Nothing to send: sleep until something is scheduled, an output opens or
            // Stop. A wake counted after `seen` was read under the engine lock ends the
            // wait at once, so none is lost.
            sleeping_.store(true, std::memory_order_seq_cst);
            sleeps_.fetch_add(1, std::memory_order_release);
            WaitForWake(seen);
            sleeping_.store(false, std::memory_order_seq_cst);
            if (stopRequested_.load(std::memory_order_seq_cst))
                return;
            // Back onto the grid of ticks: the first deadline after now.
            const Clock::time_point now = Clock::now();
            if (due <= now)
                due += kTickPeriod * ((now - due) / kTickPeriod + 1);
        }
        {
            std::unique_lock stopLock(stopMutex_);
            if (stopEvent_.wait_until(
                    stopLock, due, [this] { return stopRequested_.load(std::memory_order_seq_cst); }))
                return;
        }
        idle = LockedTick(seen);
        due += kTickPeriod;
        const Clock::time_point now = Clock::now();
        if (now > due) {
            // Stalled for more than a tick: count again from now rather than fire a burst.
            due = now;
            restarts_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

} // namespace velkor
