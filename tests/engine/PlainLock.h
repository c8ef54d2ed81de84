#pragma once

#include "DelayScheduler.h"

#include <mutex>

namespace velkor::test {

// The lock a scheduler's thread and flush hold, without an engine: nothing waits for it.
struct PlainLock final : DelayScheduler::LockHolder {
    void WithLock(void (*work)(void* context), void* context) noexcept override
    {
        const std::lock_guard held(mutex);
        work(context);
    }
    std::mutex mutex;
};

} // namespace velkor::test
