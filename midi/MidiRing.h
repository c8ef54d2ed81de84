#pragma once

#include "ShortMsg.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velkor {

// A bounded lock-free queue of values (short messages, or messages with their time): any
// number of producers, and one consumer at a time. Front, Pop and TryPop are never called
// by two threads at once; the owner of each ring says who consumes: a JACK port's ring and
// the timed queue are taken by the process thread, a take's events by its writer thread,
// and the input router's inbox by whichever thread holds the engine lock (the lock
// serialises them). Every cell carries a sequence number, so a producer claims a cell with
// one compare-and-swap and a full queue is seen at once: TryPush then fails and never
// waits. The storage is allocated by the constructor and never again.
template <class T> class LockFreeRing {
public:
    // The capacity is rounded up to a power of two, at least 2.
    explicit LockFreeRing(std::size_t capacity)
    {
        std::uint32_t size = 2;
        while (size < capacity && size < (1u << 30))
            size <<= 1;
        mask_ = size - 1;
        cells_ = std::make_unique<Cell[]>(size);
        Clear();
    }

    LockFreeRing(const LockFreeRing&) = delete;
    LockFreeRing& operator=(const LockFreeRing&) = delete;

    std::size_t Capacity() const noexcept { return static_cast<std::size_t>(mask_) + 1; }

    // Any thread. False when the queue is full: the message is not queued.
    bool TryPush(T msg) noexcept
    {
        std::uint32_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::uint32_t seq = cell.seq.load(std::memory_order_acquire);
            const auto diff = static_cast<std::int32_t>(seq - pos);
            if (diff == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (diff < 0) {
                return false; // the consumer has not freed this cell yet
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = cells_[pos & mask_];
        cell.value = msg;
        cell.seq.store(pos + 1, std::memory_order_release);
        return true;
    }

    // The consumer. The oldest message without taking it; false when there is none.
    bool Front(T& msg) const noexcept
    {
        const std::uint32_t pos = tail_.load(std::memory_order_relaxed);
        const Cell& cell = cells_[pos & mask_];
        if (cell.seq.load(std::memory_order_acquire) != pos + 1)
            return false;
        msg = cell.value;
        return true;
    }

    // The consumer, after Front returned true: takes the oldest message.
    void Pop() noexcept
    {
        const std::uint32_t pos = tail_.load(std::memory_order_relaxed);
        cells_[pos & mask_].seq.store(pos + mask_ + 1, std::memory_order_release);
        tail_.store(pos + 1, std::memory_order_release);
    }

    bool TryPop(T& msg) noexcept
    {
        if (!Front(msg))
            return false;
        Pop();
        return true;
    }

    // Any thread: true once the consumer has taken everything pushed before the call.
    bool Empty() const noexcept
    {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

    // Only while no producer and no consumer runs.
    void Clear() noexcept
    {
        for (std::uint32_t i = 0; i <= mask_; ++i)
            cells_[i].seq.store(i, std::memory_order_relaxed);
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_release);
    }

private:
    struct Cell {
        std::atomic<std::uint32_t> seq{ 0 };
        T value{};
    };

    std::unique_ptr<Cell[]> cells_;
    std::uint32_t mask_ = 0;
    alignas(64) std::atomic<std::uint32_t> head_{ 0 };
    alignas(64) std::atomic<std::uint32_t> tail_{ 0 };
};

using MidiRing = LockFreeRing<ShortMsg>;

// A LockFreeRing whose consumer is whichever thread holds a lock: taking asks for the lock's
// guard, so a take without the lock does not compile.
template <class T, class Guard> class LockedConsumerRing {
public:
    explicit LockedConsumerRing(std::size_t capacity)
        : ring_(capacity)
    {
    }

    // Any thread. False when the queue is full: the value is not queued.
    bool TryPush(T value) noexcept { return ring_.TryPush(value); }
    // The holder of the lock: takes the oldest value; false when there is none.
    bool TryPop(const Guard& /*locked*/, T& value) noexcept { return ring_.TryPop(value); }
    // Any thread: true once everything pushed before the call has been taken.
    bool Empty() const noexcept { return ring_.Empty(); }

private:
    LockFreeRing<T> ring_;
};

} // namespace velkor
