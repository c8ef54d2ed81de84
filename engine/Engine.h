#pragma once

#include "DelayScheduler.h"
#include "Records.h"

#include <mutex>

namespace velkor {

// The one process-wide performance state: the records, the configuration, the timing
// wheel and the lock that serialises the UI thread, the MIDI input thread and the tick
// thread. Held only for microseconds: one input message, one tick, one change of the
// records. File parsing, dialogs and painting happen outside it.
class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::mutex& Mutex() noexcept { return mutex_; }

    // Engine lock for all three.
    MasterKeyboard keyboard;
    Config config;
    DelayScheduler& Scheduler() noexcept { return scheduler_; }

private:
    std::mutex mutex_;
    DelayScheduler scheduler_{ mutex_ };
};

} // namespace velkor
