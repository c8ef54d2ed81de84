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
    engine_->holder_.store(std::thread::id{}, std::memory_order_relaxed);
    lock_.unlock();
}

void Engine::Guard::PlayWaiting() noexcept
{
    if (engine_->waiting_ != nullptr)
        engine_->waiting_->PlayWaiting(*this);
    notes.Settle(scheduler, keyboard);
}

Engine::Guard Engine::Lock() { return Guard(*this, std::unique_lock(mutex_)); }

std::optional<Engine::Guard> Engine::TryLock() noexcept
{
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    return Guard(*this, std::move(lock));
}

void Engine::WithLock(void (*work)(void* context), void* context) noexcept
{
    Guard guard = Lock();
    work(context);
    guard.PlayWaiting();
}

void LeaveState(Engine::Guard& engine) noexcept
{
    engine.notes.ReleaseWheels(engine.scheduler);
    engine.scheduler.CancelPending();
}

} // namespace velkor
