#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace velkor {

// What RtMidi reports about the ports after they opened, for the status strip and the
// log: the latest text, and the messages a failed send lost, counted as the JACK outputs
// count theirs. RtMidi reports through an error callback on the thread that met the error
// (a sender, or RtMidi's input thread); nothing of it is thrown to the caller.
class RtMidiErrors {
public:
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    void CountDrop() noexcept { dropped_.fetch_add(1, std::memory_order_relaxed); }

    std::string Last() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }
    // Any thread. A text that cannot be stored (no memory) leaves the one before.
    void Keep(const std::string& text) noexcept
    {
        try {
            std::lock_guard lock(mutex_);
            last_ = text;
        } catch (const std::exception&) {
            CountDrop(); // the text is lost; the counter still shows something went wrong
        }
    }

private:
    std::atomic<std::uint64_t> dropped_{ 0 };
    mutable std::mutex mutex_;
    std::string last_; // mutex_
};

// One open port's reports, the user data of its RtMidi error callback: counted, so that a
// send can tell whether it failed, and kept with the service's.
class RtMidiPortErrors {
public:
    explicit RtMidiPortErrors(std::shared_ptr<RtMidiErrors> errors) noexcept
        : errors_(std::move(errors))
    {
    }
    void Report(const std::string& text) noexcept
    {
        reported_.fetch_add(1, std::memory_order_relaxed);
        errors_->Keep(text);
    }
    std::uint64_t Reported() const noexcept { return reported_.load(std::memory_order_relaxed); }
    RtMidiErrors& Service() const noexcept { return *errors_; }

private:
    std::shared_ptr<RtMidiErrors> errors_;
    std::atomic<std::uint64_t> reported_{ 0 };
};

} // namespace velkor
