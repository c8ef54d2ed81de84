#include "DelayScheduler.h"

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

} // namespace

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
    Insert(msg, ClampDelay(delay));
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
    Insert(msg, ClampDelay(delay));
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
        Insert(msg, ClampDelay(delay));
        return;
    }
    SendOrSchedule(msg, delay);
}

void DelayScheduler::Insert(ShortMsg msg, int delay) noexcept
{
    const std::int32_t e = freeRing_[freeHead_];
    freeHead_ = freeHead_ + 1 == kPoolSize - 1 ? 0 : freeHead_ + 1;
    --freeCount_;
    pendingNow_.store(kPoolSize - 1 - freeCount_, std::memory_order_relaxed);

    eventPool_[e] = { msg, 0 };
    WheelSlot& slot = wheel_[(delay + currentSlot_) % kSlotCount];
    if (slot.head == 0)
        slot.head = e;
    else
        eventPool_[slot.tail].next = e;
    slot.tail = e;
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

void DelayScheduler::Tick() noexcept
{
    if (output_ == nullptr)
        return; // pending events keep their remaining delays
    WheelSlot& slot = wheel_[currentSlot_];
    for (std::int32_t e = slot.head; e != 0;) {
        const std::int32_t next = eventPool_[e].next;
        output_->Send(eventPool_[e].msg);
        FreeEvent(e);
        e = next;
    }
    slot.head = 0;
    currentSlot_ = currentSlot_ + 1 == kSlotCount ? 0 : currentSlot_ + 1;
}

void DelayScheduler::LockedTick() noexcept
{
    std::lock_guard lock(engineLock_);
    Tick();
    if (afterTick_ != nullptr)
        afterTick_(afterTickContext_);
}

void DelayScheduler::Start()
{
    if (running_)
        return;
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = false;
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
        stopRequested_ = true;
    }
    stopEvent_.notify_one();
    thread_.join();
    running_ = false;
}

void DelayScheduler::Flush()
{
    const bool wasRunning = running_;
    Stop();
    for (int i = 0; i < kSlotCount; ++i)
        LockedTick();
    // A scheduler that was not ticking (tests drive it by hand) stays that way.
    if (wasRunning)
        Start();
}

void DelayScheduler::ThreadProc()
{
    using Clock = std::chrono::steady_clock;
    // Ticks fall due at start + n x 10 ms, so the time a tick takes and the lateness of
    // each wake-up never add up over a long delay.
    Clock::time_point due = Clock::now() + kTickPeriod;
    std::unique_lock stopLock(stopMutex_);
    for (;;) {
        if (stopEvent_.wait_until(stopLock, due, [this] { return stopRequested_; }))
            return;
        stopLock.unlock();
        LockedTick();
        due += kTickPeriod;
        const Clock::time_point now = Clock::now();
        if (now > due) {
            // Stalled for more than a tick: count again from now rather than fire a burst.
            due = now;
            restarts_.fetch_add(1, std::memory_order_relaxed);
        }
        stopLock.lock();
    }
}

} // namespace velkor
