#include "Engine.h"

namespace velkor {

Engine::Guard::Guard(Engine& engine, std::unique_lock<std::mutex> lock) noexcept
    : keyboard(engine.keyboard_)
    , config(engine.config_)
    , scheduler(engine.scheduler_)
    , notes(engine.notes_)
    , engine_(&engine)
    , lock_(std::move(lock))
{
    engine.holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

Engine::Guard::~Guard()
{
    if (!lock_.owns_lock())
        return; // moved from
    engine_->Release(*this);
    engine_->holder_.store(std::thread::id{}, std::memory_order_relaxed);
    lock_.unlock();
}

Engine::Engine() { scheduler_.SetAfterTick(&Engine::AfterTick, this); }

Engine::Guard Engine::Lock() { return Guard(*this, std::unique_lock(mutex_)); }

std::optional<Engine::Guard> Engine::TryLock() noexcept
{
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return Guard(*this, std::move(lock));
}

void Engine::Release(Guard& guard) noexcept
{
    if (hook_ != nullptr)
        hook_->BeforeRelease(guard);
    notes_.Settle(scheduler_, keyboard_);
}

void Engine::AfterTick(void* engine) noexcept
{
    // The tick thread holds the lock already: borrow it for the release work, keep it.
    auto& self = *static_cast<Engine*>(engine);
    Guard guard(self, std::unique_lock(self.mutex_, std::adopt_lock));
    self.Release(guard);
    self.holder_.store(std::thread::id{}, std::memory_order_relaxed);
    guard.lock_.release();
}

void LeaveState(Engine::Guard& engine) noexcept
{
    engine.notes.ReleaseWheels(engine.scheduler);
    engine.scheduler.CancelPending();
}

} // namespace velkor
