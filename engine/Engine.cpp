/*
 * Owns the locking around the engine's shared records and keeps in holder_ the id of the thread
 * that has the lock. Lock, TryLock and WithLock all go through a Guard, whose constructor stores
 * that id and whose destructor clears it. PlayWaiting plays the waiting input first and only then
 * lets the note tracker settle.
 */
#include "Engine.h"

namespace velkor {

namespace {

// The records are handed out by a named guard only, never by one that ends with its
// statement.
template <class G>
concept HandsOutRecords = requires(G&& guard)
{
    static_cast<G&&>(guard).Keyboard();
};
static_assert(HandsOutRecords<Engine::Guard&> && HandsOutRecords<const Engine::Guard&>);
static_assert(!HandsOutRecords<Engine::Guard> && !HandsOutRecords<const Engine::Guard>);

} // namespace

Engine::Guard::Guard(Engine& engine, std::unique_lock<std::mutex> lock) noexcept
    : engine_(&engine)
    , lock_(std::move(lock))
{
    engine.holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

Engine::Guard::~Guard()
{
    // TryLock moves its guard into the optional it returns; the emptied one must neither clear
    // holder_ nor unlock.
    if (!lock_.owns_lock())
        return; // moved from
    // Cleared before the unlock: afterwards, this store could wipe out the id of the next holder.
    engine_->holder_.store(std::thread::id{}, std::memory_order_relaxed);
    lock_.unlock();
}

void Engine::Guard::PlayWaiting() noexcept
{
    if (engine_->waiting_ != nullptr)
        engine_->waiting_->PlayWaiting(*this);
    engine_->notes_.Settle(engine_->scheduler_, engine_->keyboard_);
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
    engine.Notes().ReleaseWheels(engine.Scheduler());
    engine.Scheduler().CancelPending();
}

} // namespace velkor
