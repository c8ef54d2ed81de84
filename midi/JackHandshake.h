#pragma once

// The request/acknowledge handshake between the threads that open, close and flush the
// JACK client's ports and its process callback. A waiting thread asks (Request), the
// process callback acknowledges at the end of its cycle every request it finds, and the
// waiter sleeps on a semaphore until its request is acknowledged or its deadline passes.
//
// Threads: Request, Wait and Wake from any thread but the process thread; Acknowledge
// from the process thread only, where it neither locks nor allocates: it reads two
// atomics, and posts the semaphore only when a request is outstanding and someone waits.

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__linux__)
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#else
#include <semaphore>
#endif

namespace velkor {

class JackHandshake {
public:
    using Clock = std::chrono::steady_clock;

    JackHandshake() noexcept
    {
#if defined(__linux__)
        sem_init(&wake_, 0, 0);
#endif
    }
    ~JackHandshake()
    {
#if defined(__linux__)
        sem_destroy(&wake_);
#endif
    }
    JackHandshake(const JackHandshake&) = delete;
    JackHandshake& operator=(const JackHandshake&) = delete;

    // Asks the process callback to acknowledge; the ticket tells this request apart.
    std::uint32_t Request() noexcept { return requested_.fetch_add(1, std::memory_order_seq_cst) + 1; }
    // Whether a cycle ended after the request was made.
    bool Acknowledged(std::uint32_t ticket) const noexcept
    {
        return static_cast<std::int32_t>(acknowledged_.load(std::memory_order_seq_cst) - ticket) >= 0;
    }

    // Sleeps until done() holds, looked at again at every acknowledgement and Wake; false
    // when the deadline passed first.
    template <class Done> bool Wait(Clock::time_point deadline, Done&& done) noexcept
    {
        // Counted before done() is looked at: an acknowledgement that comes in between
        // sees the waiter and posts for it (both sides seq_cst).
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        bool met = true;
        while (!done()) {
            if (!Sleep(deadline)) {
                met = done();
                break;
            }
        }
        waiters_.fetch_sub(1, std::memory_order_seq_cst);
        return met;
    }

    // Process thread, at the end of a cycle: acknowledges every request made so far.
    void Acknowledge() noexcept
    {
        const std::uint32_t requested = requested_.load(std::memory_order_seq_cst);
        if (requested == acknowledged_.load(std::memory_order_relaxed))
            return;
        acknowledged_.store(requested, std::memory_order_seq_cst);
        Wake();
    }

    // Any thread: waiters look at their condition again (news from JACK, the server gone).
    void Wake() noexcept
    {
        for (int n = waiters_.load(std::memory_order_seq_cst); n > 0; --n)
            Post();
    }

private:
    // One wake; a post for a waiter that left meanwhile only makes a later Wait look once
    // more. False at the deadline.
    bool Sleep(Clock::time_point deadline) noexcept
    {
#if defined(__linux__)
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // sem_clockwait measures on CLOCK_MONOTONIC, the clock steady_clock reads.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()
            + static_cast<long long>(now.tv_nsec);
        timespec until{};
        until.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) != 0)
            if (errno != EINTR)
                return false;
        return true;
#else
        return wake_.try_acquire_until(deadline);
#endif
    }
    void Post() noexcept
    {
#if defined(__linux__)
        sem_post(&wake_);
#else
        wake_.release();
#endif
    }

    std::atomic<std::uint32_t> requested_{ 0 };
    std::atomic<std::uint32_t> acknowledged_{ 0 };
    std::atomic<int> waiters_{ 0 };
#if defined(__linux__)
    sem_t wake_{};
#else
    std::counting_semaphore<> wake_{ 0 };
#endif
};

} // namespace velkor
