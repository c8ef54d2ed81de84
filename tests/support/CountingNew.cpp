/*
 * Routes the program's global operator new through one malloc wrapper, which adds to a shared
 * total while counting is on for the calling thread or for the whole process. Frees are not
 * counted, so the total is of requests, not of live blocks.
 */
#include "CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool tCountHere = false;
std::atomic<bool> gCountEverywhere{ false };
std::atomic<long> gAllocations{ 0 };

void* Allocate(std::size_t size)
{
    if (tCountHere || gCountEverywhere.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhausted memory here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace velkor::test {
void CountOnThisThread(bool on) noexcept { tCountHere = on; }
void CountEverywhere(bool on) noexcept { gCountEverywhere.store(on); }
long Allocations() noexcept { return gAllocations.load(); }
void ResetAllocations() noexcept { gAllocations.store(0); }
} // namespace velkor::test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
