#pragma once

// JACK runs the clients of a graph one after the other in every cycle and hands the port
// buffers from one to the next through semaphores in the server's shared memory, which
// ThreadSanitizer cannot see. Every process callback of this program and of its tests
// brackets its work with these two calls (a JackCycle), so that under TSan a client's writes to its port
// buffers happen before the next client reads them, as they do. Races between a process
// callback and the program's other threads stay visible: those threads never take part.
// Without TSan both calls are empty.

#if defined(__SANITIZE_THREAD__)
#define VELKOR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELKOR_TSAN 1
#endif
#endif

#ifdef VELKOR_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace velkor {

#ifdef VELKOR_TSAN
inline char jackCycleOrder = 0; // one address for every client in the process
inline void JackCycleBegins() noexcept { __tsan_acquire(&jackCycleOrder); }
inline void JackCycleEnds() noexcept { __tsan_release(&jackCycleOrder); }
#else
inline void JackCycleBegins() noexcept { }
inline void JackCycleEnds() noexcept { }
#endif

// Brackets one process callback: constructed first in it, destroyed last.
class JackCycle {
public:
    JackCycle() noexcept { JackCycleBegins(); }
    ~JackCycle() { JackCycleEnds(); }
    JackCycle(const JackCycle&) = delete;
    JackCycle& operator=(const JackCycle&) = delete;
};

} // namespace velkor
