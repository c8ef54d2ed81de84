#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velkor {

// A thread of its own that runs a job once per period, and at once when woken, until
// stopped: how the backends look for a MIDI server or a port list again without the UI
// thread or the play path. The job must not call Stop.
class PeriodicTask {
public:
    PeriodicTask() = default;
    ~PeriodicTask() { Stop(); }
    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

    // The first run comes one period after the start. The job is told whether a Wake
    // (rather than the period) brought it.
    void Start(std::chrono::milliseconds period, std::function<void(bool woken)> job)
    {
        Stop();
        {
            std::lock_guard lock(mutex_);
            stop_ = false;
        }
        thread_ = std::thread([this, period, job = std::move(job)] {
            std::unique_lock lock(mutex_);
            auto due = std::chrono::steady_clock::now() + period;
            for (;;) {
                wake_.wait_until(lock, due, [this] { return stop_ || woken_; });
                if (stop_)
                    return;
                const bool woken = woken_;
                woken_ = false;
                // The next run is a period after this one started, woken or not: never a
                // burst after a stall, never two runs closer than a period but for a wake.
                due = std::chrono::steady_clock::now() + period;
                lock.unlock();
                job(woken);
                lock.lock();
            }
        });
    }

    // Returns once the thread has ended (after a job that was running).
    void Stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    bool Running() const noexcept { return thread_.joinable(); }

    // Any thread but the task's own: run the job soon, and count the period from then.
    void Wake()
    {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace velkor
