#include "JackTimedQueue.h"
#include "MidiRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velkor {
namespace {

TEST(MidiRing, FullRingRefusesUntilTheConsumerTakes)
{
    MidiRing ring(5);
    ASSERT_EQ(ring.Capacity(), 8u);
    EXPECT_TRUE(ring.Empty());
    for (ShortMsg m = 1; m <= 8; ++m)
        ASSERT_TRUE(ring.TryPush(m));
    EXPECT_FALSE(ring.TryPush(9));
    ShortMsg m = 0;
    ASSERT_TRUE(ring.Front(m));
    EXPECT_EQ(m, 1u);
    ASSERT_TRUE(ring.Front(m)); // Front does not take
    EXPECT_EQ(m, 1u);
    ring.Pop();
    EXPECT_TRUE(ring.TryPush(9));
    for (ShortMsg expected = 2; expected <= 9; ++expected) {
        ASSERT_TRUE(ring.TryPop(m));
        EXPECT_EQ(m, expected);
    }
    EXPECT_FALSE(ring.TryPop(m));
    EXPECT_TRUE(ring.Empty());
}

// Three producers against one consumer through a small ring: every message that was
// accepted arrives exactly once, each producer's in its order; refused ones are counted
// by the producer and never arrive.
TEST(MidiRing, ProducersAndConsumerLoseNothingAccepted)
{
    constexpr int kProducers = 3;
    constexpr ShortMsg kPerProducer = 200000;
    MidiRing ring(64);
    std::atomic<int> running{ kProducers };
    std::vector<std::uint64_t> accepted(kProducers, 0);
    std::vector<std::thread> producers;
    producers.reserve(kProducers);
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (ShortMsg i = 1; i <= kPerProducer; ++i)
                if (ring.TryPush((static_cast<ShortMsg>(p) << 24) | i))
                    ++accepted[static_cast<std::size_t>(p)];
            running.fetch_sub(1);
        });
    }
    std::vector<ShortMsg> last(kProducers, 0);
    std::vector<std::uint64_t> received(kProducers, 0);
    bool ordered = true;
    for (;;) {
        const bool done = running.load() == 0;
        ShortMsg m = 0;
        while (ring.TryPop(m)) {
            const auto p = static_cast<std::size_t>(m >> 24);
            const ShortMsg i = m & 0xFFFFFF;
            ordered = ordered && i > last[p];
            last[p] = i;
            ++received[p];
        }
        if (done)
            break;
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, accepted);
}

// Takes what the queue lets leave, in order.
std::vector<ShortMsg> Drain(JackTimedQueue& queue)
{
    std::vector<ShortMsg> out;
    queue.Collect();
    JackTimedQueue::Item item;
    while (queue.Earliest(item)) {
        out.push_back(item.msg);
        queue.PopEarliest();
    }
    return out;
}

// A cancel drops the cancellable messages pushed before it, whether the process thread had
// moved them into its heap already or not, and nothing pushed after it nor anything kept.
TEST(JackTimedQueue, ACancelDropsCancellableMessagesQueuedBeforeItWhereverTheyWait)
{
    struct Case {
        const char* name;
        bool collectBeforeCancel; // moved into the heap before the cancel
    };
    for (const Case c : { Case{ "in the ring", false }, Case{ "in the heap", true } }) {
        JackTimedQueue queue(16);
        ASSERT_TRUE(queue.Push(1, 100, true));
        ASSERT_TRUE(queue.Push(2, 110, false)); // a note-off: kept
        ASSERT_TRUE(queue.Push(3, 90, true));
        if (c.collectBeforeCancel)
            queue.Collect();
        queue.CancelQueued();
        ASSERT_TRUE(queue.Push(4, 95, true)); // the new state's
        ASSERT_TRUE(queue.Push(5, 80, false));
        EXPECT_EQ(Drain(queue), (std::vector<ShortMsg>{ 5, 4, 2 })) << c.name;
        EXPECT_TRUE(queue.Empty()) << c.name;
        // Two cancels later, a message pushed in between is gone, a new one is not.
        ASSERT_TRUE(queue.Push(6, 10, true));
        queue.CancelQueued();
        queue.CancelQueued();
        ASSERT_TRUE(queue.Push(7, 20, true));
        EXPECT_EQ(Drain(queue), std::vector<ShortMsg>{ 7 }) << c.name;
    }
}

} // namespace
} // namespace velkor
