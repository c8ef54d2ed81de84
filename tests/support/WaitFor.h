#pragma once

// Waiting in a test for something another thread brings about, never longer than a
// timeout: a wait that ends tells the test whether it happened, and the test fails naming
// what did not.
//
//     ASSERT_TRUE(WaitFor([&] { return ports.MessageCount() == 4u; }, 10s)) << "the fourth message";
//
// QtWaitFor.h has the same for a thread with a Qt event loop.

#include <chrono>
#include <thread>

namespace velkor::test {

// Looks at pred every poll until it holds or timeout has passed; whether it held. pred is
// looked at once more at the deadline, so that a test whose thread was kept off the CPU for
// the whole timeout still sees what happened meanwhile.
template <class Pred>
[[nodiscard]] bool WaitFor(Pred&& pred, std::chrono::milliseconds timeout,
    std::chrono::microseconds poll = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace velkor::test
