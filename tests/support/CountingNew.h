#pragma once

// Counts the heap allocations a test program makes while counting is on. Linking
// test_counting_new replaces the global operator new and delete of the program.

namespace velkor::test {

// Counting for the calling thread only (for example the thread of a port's callback).
void CountOnThisThread(bool on) noexcept;
// Counting on every thread.
void CountEverywhere(bool on) noexcept;
long Allocations() noexcept;
void ResetAllocations() noexcept;

} // namespace velkor::test
