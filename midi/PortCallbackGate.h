#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace velkor {

// Lets a port's callback thread in while the port is open, and lets Shut wait until no
// callback is inside any more, so nothing is delivered after a close returns. Entering
// and leaving are two atomic operations and never wait.
class PortCallbackGate {
public:
    // Callback thread. Deliver only when Enter returns true, then call Leave.
    bool Enter() noexcept
    {
        busy_.fetch_add(1, std::memory_order_seq_cst);
        if (open_.load(std::memory_order_seq_cst))
            return true;
        busy_.fetch_sub(1, std::memory_order_release);
        return false;
    }
    void Leave() noexcept { busy_.fetch_sub(1, std::memory_order_release); }

    void Open() noexcept { open_.store(true, std::memory_order_seq_cst); }

    // Closes the gate and waits for a callback that is inside. Never from the callback.
    void Shut() noexcept
    {
        open_.store(false, std::memory_order_seq_cst);
        while (busy_.load(std::memory_order_seq_cst) != 0)
            std::this_thread::sleep_for(kPoll);
    }

private:
    // A callback delivers one message, which takes microseconds: looked at this often,
    // its end is seen at once without spinning.
    static constexpr std::chrono::microseconds kPoll{ 50 };

    std::atomic<bool> open_{ false };
    std::atomic<int> busy_{ 0 };
};

} // namespace velkor
