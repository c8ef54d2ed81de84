#pragma once

#include "MidiRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velkor {

// Delayed messages on their way to one JACK output, each with the frame time it must leave
// at. Any thread pushes; the process callback takes each in the cycle that holds its frame
// and writes it at that frame. Pushed messages wait in a lock-free ring; the process thread
// moves them into a binary heap ordered by time, where messages of the same time keep the
// order they were pushed in. All storage is allocated by the constructor.
//
// A message pushed as cancellable is dropped, wherever it waits, once CancelQueued is
// called after its push: each carries the cancel count it was pushed under, and the process
// thread drops those of an older count when they come up. Kept messages (note-offs, a
// pedal's or a wheel's release) leave at their time regardless.
class JackTimedQueue {
public:
    struct Item {
        ShortMsg msg = 0;
        std::uint32_t time = 0; // frame time; wraps, compared by signed difference
        std::uint32_t cancel = 0; // the cancel count at the push
        bool cancellable = false;
    };

    explicit JackTimedQueue(std::size_t capacity)
        : ring_(capacity)
        , heap_(std::make_unique<Entry[]>(ring_.Capacity()))
        , heapCapacity_(ring_.Capacity())
    {
    }
    JackTimedQueue(const JackTimedQueue&) = delete;
    JackTimedQueue& operator=(const JackTimedQueue&) = delete;

    // Any thread (one at a time with CancelQueued: callers hold the engine lock). False when
    // full: the message is not queued.
    bool Push(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept
    {
        return ring_.TryPush({ msg, time, cancel_.load(std::memory_order_relaxed), cancellable });
    }

    // Any thread: every cancellable message pushed so far is dropped instead of leaving.
    void CancelQueued() noexcept { cancel_.fetch_add(1, std::memory_order_release); }

    // Any thread: asks the process thread to let everything queued so far leave at once,
    // and returns a ticket for Released.
    std::uint32_t RequestRelease() noexcept
    {
        return releaseRequested_.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    bool Released(std::uint32_t ticket) const noexcept
    {
        return static_cast<std::int32_t>(releaseDone_.load(std::memory_order_acquire) - ticket) >= 0;
    }

    // Process thread. Moves what was pushed into the heap (as much as it holds) and tells
    // whether a release was asked for since the last AckRelease.
    bool Collect() noexcept
    {
        Item item;
        while (size_ < heapCapacity_ && ring_.TryPop(item))
            HeapPush({ item, seq_++ });
        // Read after the pops: a message pushed after a cancel never counts as older.
        liveCancel_ = cancel_.load(std::memory_order_acquire);
        return releaseRequested_.load(std::memory_order_acquire)
            != releaseDone_.load(std::memory_order_relaxed);
    }
    void AckRelease() noexcept
    {
        releaseDone_.store(releaseRequested_.load(std::memory_order_acquire), std::memory_order_release);
    }

    // Process thread: the earliest message, if any; cancelled ones are dropped on the way
    // (as of the last Collect).
    bool Earliest(Item& item) noexcept
    {
        while (size_ > 0 && Cancelled(heap_[0].item))
            PopEarliest();
        if (size_ == 0)
            return false;
        item = heap_[0].item;
        return true;
    }
    void PopEarliest() noexcept; // after Earliest returned true

    bool Empty() const noexcept { return size_ == 0 && ring_.Empty(); } // process thread

    // Only while no producer and no consumer runs.
    void Clear() noexcept
    {
        ring_.Clear();
        size_ = 0;
        liveCancel_ = cancel_.load(std::memory_order_relaxed);
        releaseDone_.store(releaseRequested_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }

private:
    struct Entry {
        Item item;
        std::uint32_t seq = 0; // push order among equal times
    };
    static bool Before(const Entry& a, const Entry& b) noexcept
    {
        const auto dt = static_cast<std::int32_t>(a.item.time - b.item.time);
        return dt != 0 ? dt < 0 : static_cast<std::int32_t>(a.seq - b.seq) < 0;
    }
    bool Cancelled(const Item& item) const noexcept
    {
        return item.cancellable && static_cast<std::int32_t>(item.cancel - liveCancel_) < 0;
    }
    void HeapPush(const Entry& entry) noexcept;

    LockFreeRing<Item> ring_;
    std::unique_ptr<Entry[]> heap_; // process thread only
    std::size_t heapCapacity_;
    std::size_t size_ = 0;
    std::uint32_t seq_ = 0;
    std::uint32_t liveCancel_ = 0; // process thread: cancel_ as of the last Collect
    std::atomic<std::uint32_t> cancel_{ 0 };
    std::atomic<std::uint32_t> releaseRequested_{ 0 };
    std::atomic<std::uint32_t> releaseDone_{ 0 };
};

inline void JackTimedQueue::HeapPush(const Entry& entry) noexcept
{
    std::size_t i = size_++;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!Before(entry, heap_[parent]))
            break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = entry;
}

inline void JackTimedQueue::PopEarliest() noexcept
{
    const Entry last = heap_[--size_];
    std::size_t i = 0;
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= size_)
            break;
        if (child + 1 < size_ && Before(heap_[child + 1], heap_[child]))
            ++child;
        if (!Before(heap_[child], last))
            break;
        heap_[i] = heap_[child];
        i = child;
    }
    if (size_ > 0)
        heap_[i] = last;
}

} // namespace velkor
