#include "DelayScheduler.h"
#include "PlainLock.h"
#include "RecordingMidiPort.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

using namespace velkor;

namespace {

using test::PlainLock;

// A scheduler driven tick by tick from the test, sending into a recording port.
class Wheel : public testing::Test {
protected:
    void SetUp() override { scheduler.SetOutput(out.get()); }

    ShortMsg Note(int n) { return MakeMsg(0x90, n, 100); }
    std::vector<int> Notes()
    {
        std::vector<int> notes;
        for (const auto& bytes : ports.Bytes())
            notes.push_back(bytes[1]);
        return notes;
    }
    void AdvanceTo(int slot)
    {
        while (scheduler.CurrentSlot() != slot)
            scheduler.Tick();
    }
    // Ticks until the port has received a message; returns how many ticks that took.
    int TicksUntilSent(int limit = 2000)
    {
        const std::size_t before = ports.MessageCount();
        for (int t = 1; t <= limit; ++t) {
            scheduler.Tick();
            if (ports.MessageCount() > before)
                return t;
        }
        return -1;
    }

    PlainLock lock; // a test drives every call itself, so nothing contends for it
    RecordingMidiService ports;
    std::unique_ptr<MidiOut> out = ports.OpenOutput(0);
    DelayScheduler scheduler{ lock };
};

TEST_F(Wheel, DelayZeroLeavesAtOnceAndDelayDWithTheTickAfterD)
{
    AdvanceTo(5);
    scheduler.SendOrSchedule(Note(1), 0);
    EXPECT_EQ(Notes(), std::vector<int>{ 1 });
    const struct {
        int start, delay, ticks;
    } cases[] = { { 5, 1, 2 }, { 0, 50, 51 }, { 500, 1000, 1001 }, { 1000, 1, 2 }, { 1000, 1000, 1001 } };
    for (const auto& c : cases) {
        AdvanceTo(c.start);
        scheduler.SendOrSchedule(Note(2), c.delay);
        EXPECT_EQ(TicksUntilSent(), c.ticks) << "slot " << c.start << " delay " << c.delay;
    }
}

TEST_F(Wheel, ASlotSendsInSchedulingOrder)
{
    scheduler.SendOrSchedule(Note(10), 3);
    scheduler.SendOrSchedule(Note(11), 2);
    scheduler.SendOrSchedule(Note(12), 3);
    scheduler.Tick();
    scheduler.SendOrSchedule(Note(13), 2);
    for (int i = 0; i < 4; ++i)
        scheduler.Tick();
    EXPECT_EQ(Notes(), (std::vector<int>{ 11, 10, 12, 13 }));
    EXPECT_EQ(scheduler.Pending(), 0);
}

// A switch to another state: what was pending leaves only if it ends or puts back something;
// what is scheduled after the switch leaves as usual.
TEST_F(Wheel, CancelPendingDropsAllButNoteOffsAndReleases)
{
    const ShortMsg before[] = { MakeMsg(0x90, 60, 100), MakeMsg(0x90, 61, 0), MakeMsg(0x80, 62, 0),
        MakeMsg(0xC0, 5, 0), MakeMsg(0xB0, 7, 90), MakeMsg(0xB0, 64, 127), MakeMsg(0xB0, 64, 0),
        MakeMsg(0xE0, 0, 64), MakeMsg(0xD0, 30, 0) };
    for (const ShortMsg msg : before)
        scheduler.SendOrSchedule(msg, 5);
    ASSERT_TRUE(scheduler.ScheduleNoteOn(MakeMsg(0x91, 60, 100), 5));
    scheduler.ScheduleNoteOff(MakeMsg(0x91, 60, 0), 6);
    scheduler.ScheduleRelease(MakeMsg(0xB1, 1, 0), 5);
    scheduler.CancelPending();
    scheduler.SendOrSchedule(MakeMsg(0xC2, 9, 0), 3); // the new state's
    scheduler.Flush();
    EXPECT_EQ(ports.Bytes(),
        (std::vector<std::vector<int>>{ { 0xC2, 9 }, { 0x90, 61, 0 }, { 0x80, 62, 0 }, { 0xB0, 64, 0 },
            { 0xB1, 1, 0 }, { 0x91, 60, 0 } }));
    EXPECT_EQ(scheduler.Pending(), 0);
    EXPECT_EQ(scheduler.Reserved(), 0);
}

TEST_F(Wheel, DelaysOutsideTheWheelAreBroughtIntoIt)
{
    scheduler.SendOrSchedule(Note(1), -5);
    EXPECT_EQ(Notes(), std::vector<int>{ 1 }) << "a negative delay sends at once";
    scheduler.SendOrSchedule(Note(2), 5000);
    EXPECT_EQ(TicksUntilSent(), 1001);
}

TEST_F(Wheel, PoolEntriesAreHandedOutCyclicallyAndNeverEntryZero)
{
    EXPECT_EQ(scheduler.NextFreeEvent(), 1);
    for (int i = 0; i < DelayScheduler::kPoolSize - 1; ++i) {
        scheduler.SendOrSchedule(Note(i % 128), 1 + i % 1000);
        if (i % 30 == 29) // keep the pool from filling up
            scheduler.Tick();
    }
    for (int i = 0; i < DelayScheduler::kSlotCount; ++i)
        scheduler.Tick();
    EXPECT_EQ(scheduler.Pending(), 0);
    EXPECT_EQ(ports.MessageCount(), static_cast<std::size_t>(DelayScheduler::kPoolSize - 1));
    EXPECT_EQ(scheduler.NextFreeEvent(), 1);
}

TEST_F(Wheel, AFullPoolDropsTheNewMessageAndKeepsEverySlotIntact)
{
    // One long-waiting event first: handing entries out cyclically without a check would
    // reuse its entry and cut the other slot's list.
    scheduler.SendOrSchedule(Note(127), 1000);
    for (int i = 0; i < DelayScheduler::kPoolSize - 2; ++i)
        scheduler.SendOrSchedule(Note(i % 100), 1);
    EXPECT_EQ(scheduler.NextFreeEvent(), 0);
    scheduler.SendOrSchedule(Note(126), 2);
    EXPECT_EQ(scheduler.Dropped(), 1u);

    scheduler.Tick();
    scheduler.Tick(); // slot 1: 31998 events
    EXPECT_EQ(ports.MessageCount(), static_cast<std::size_t>(DelayScheduler::kPoolSize - 2));
    // The freed entries are reused while entry 1 still waits in its slot.
    for (int i = 0; i < 5000; ++i)
        scheduler.SendOrSchedule(Note(1), 1 + i % 900);
    ports.Clear();
    AdvanceTo(1000);
    scheduler.Tick();
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 5001u);
    EXPECT_EQ(notes.back(), 127);
    EXPECT_EQ(scheduler.Pending(), 0);
}

TEST_F(Wheel, WithoutAnOutputTicksNeitherSendNorAdvance)
{
    scheduler.SendOrSchedule(Note(1), 3);
    scheduler.SetOutput(nullptr);
    scheduler.SendOrSchedule(Note(2), 0);
    scheduler.SendOrSchedule(Note(3), 1);
    for (int i = 0; i < 10; ++i)
        scheduler.Tick();
    EXPECT_EQ(scheduler.CurrentSlot(), 0);
    EXPECT_EQ(ports.MessageCount(), 0u);
    scheduler.SetOutput(out.get());
    EXPECT_EQ(TicksUntilSent(), 2);
    EXPECT_EQ(TicksUntilSent(), 2);
    EXPECT_EQ(Notes(), (std::vector<int>{ 3, 1 }));
}

TEST_F(Wheel, FlushSendsEverythingInDueOrderAndKeepsTheCurrentSlot)
{
    AdvanceTo(700);
    scheduler.SendOrSchedule(Note(3), 1000); // slot 699: last
    scheduler.SendOrSchedule(Note(2), 400); // slot 99
    scheduler.SendOrSchedule(Note(1), 1);
    scheduler.SendOrSchedule(Note(4), 400);
    scheduler.Flush();
    EXPECT_FALSE(scheduler.Running());
    EXPECT_EQ(Notes(), (std::vector<int>{ 1, 2, 4, 3 }));
    EXPECT_EQ(scheduler.CurrentSlot(), 700);
    EXPECT_EQ(scheduler.Pending(), 0);
}

TEST_F(Wheel, FlushWithoutAnOutputKeepsTheEvents)
{
    scheduler.SendOrSchedule(Note(1), 10);
    scheduler.SetOutput(nullptr);
    scheduler.Flush();
    EXPECT_EQ(scheduler.Pending(), 1);
    EXPECT_EQ(scheduler.CurrentSlot(), 0);
}

TEST_F(Wheel, StartTwiceRunsOneThreadAndStopWhenStoppedDoesNothing)
{
    scheduler.Stop();
    EXPECT_FALSE(scheduler.Running());
    scheduler.Start();
    scheduler.Start();
    EXPECT_TRUE(scheduler.Running());
    scheduler.Flush();
    EXPECT_TRUE(scheduler.Running()) << "a running scheduler runs again after a flush";
    scheduler.Stop();
    EXPECT_FALSE(scheduler.Running());
    scheduler.Stop();
}

// An output with a clock of its own, driven by the test: 480 units per tick, a lead of
// three ticks. Records each message with how it came and the tick it came in.
class ClockedOut final : public MidiOut, public TimedOutput {
public:
    struct Got {
        ShortMsg msg;
        bool timed; // SendAt, with its time; otherwise Send
        std::uint32_t time;
        int tick;
        bool cancellable = false; // SendAt only
    };
    void Send(ShortMsg msg) noexcept override { got.push_back({ msg, false, 0, tick }); }
    void Reset() noexcept override { }
    void Close() noexcept override { }
    TimedOutput* Timed() noexcept override { return this; }
    std::uint32_t CauseTime() noexcept override { return now; }
    std::uint32_t TicksToTime(int ticks) noexcept override { return static_cast<std::uint32_t>(ticks) * 480; }
    int LeadTicks() noexcept override { return 3; }
    void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept override
    {
        got.push_back({ msg, true, time, tick, cancellable });
    }
    void CancelQueued() noexcept override { ++cancels; }
    void ReleaseAll() noexcept override { ++releases; }

    std::vector<Got> got;
    std::uint32_t now = 100000;
    int tick = 0;
    int releases = 0;
    int cancels = 0;
};

class TimedWheel : public testing::Test {
protected:
    void SetUp() override { scheduler.SetOutput(&out); }
    void Tick()
    {
        ++out.tick;
        out.now += 480;
        scheduler.Tick();
    }

    PlainLock lock;
    ClockedOut out;
    DelayScheduler scheduler{ lock };
};

TEST_F(TimedWheel, EachMessageIsStampedWithItsExactTimeAndHandedOverTheLeadAheadOfItsTick)
{
    Tick(); // steady state: the next three slots are with the output already
    const int delays[] = { 1, 2, 3, 4, 10, 1000 };
    for (int d : delays) {
        out.got.clear();
        out.now += 123; // anywhere inside the tick
        const std::uint32_t cause = out.now;
        const int scheduledAt = out.tick;
        scheduler.SendOrSchedule(MakeMsg(0x90, d % 128, 1), d);
        for (int t = 0; t < 1001 && out.got.empty(); ++t)
            Tick();
        ASSERT_EQ(out.got.size(), 1u) << "delay " << d;
        EXPECT_TRUE(out.got[0].timed) << "delay " << d;
        EXPECT_EQ(out.got[0].time, cause + 480u * static_cast<std::uint32_t>(d)) << "delay " << d;
        // Without a clock it would leave with tick d + 1; here three ticks before that,
        // or at once when that has passed.
        EXPECT_EQ(out.got[0].tick - scheduledAt, std::max(0, d + 1 - 3)) << "delay " << d;
    }
    EXPECT_EQ(scheduler.Pending(), 0);
}

TEST_F(TimedWheel, ASlotKeepsItsOrderAndAFlushLetsEverythingGoAtOnce)
{
    scheduler.SendOrSchedule(MakeMsg(0x90, 1, 1), 50);
    scheduler.SendOrSchedule(MakeMsg(0x90, 2, 1), 50);
    scheduler.SendOrSchedule(MakeMsg(0x90, 3, 1), 20);
    for (int t = 0; t < 48; ++t)
        Tick();
    ASSERT_EQ(out.got.size(), 3u);
    EXPECT_EQ(MsgData1(out.got[1].msg), 1);
    EXPECT_EQ(MsgData1(out.got[2].msg), 2);

    out.got.clear();
    scheduler.SendOrSchedule(MakeMsg(0x90, 4, 1), 500);
    scheduler.SendOrSchedule(MakeMsg(0x90, 5, 1), 1);
    scheduler.Flush();
    EXPECT_EQ(out.releases, 1) << "what the output holds goes first";
    ASSERT_EQ(out.got.size(), 2u);
    EXPECT_TRUE(out.got[0].timed) << "delay 1 went to the output at once";
    EXPECT_FALSE(out.got[1].timed) << "a flush sends without waiting for the time";
    EXPECT_EQ(scheduler.Pending(), 0);
}

// A switch reaches into the output too: what the wheel handed over already is marked
// cancellable unless it is a note-off or a release, and CancelPending cancels it there.
TEST_F(TimedWheel, HandedOverMessagesAreCancellableButNoteOffsAndReleasesAndASwitchCancelsThem)
{
    Tick();
    ASSERT_TRUE(scheduler.ScheduleNoteOn(MakeMsg(0x90, 60, 100), 1));
    scheduler.ScheduleNoteOff(MakeMsg(0x90, 60, 0), 2);
    scheduler.ScheduleRelease(MakeMsg(0xB0, 64, 0), 2);
    scheduler.SendOrSchedule(MakeMsg(0xC0, 5, 0), 1);
    scheduler.SendOrSchedule(MakeMsg(0xC0, 6, 0), 5); // handed over by a later tick
    for (int t = 0; t < 3; ++t)
        Tick();
    struct Expected {
        ShortMsg msg;
        bool cancellable;
    };
    const Expected expected[] = { { MakeMsg(0x90, 60, 100), true }, { MakeMsg(0x90, 60, 0), false },
        { MakeMsg(0xB0, 64, 0), false }, { MakeMsg(0xC0, 5, 0), true }, { MakeMsg(0xC0, 6, 0), true } };
    ASSERT_EQ(out.got.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        bool found = false;
        for (const ClockedOut::Got& g : out.got)
            if (g.msg == expected[i].msg) {
                found = true;
                EXPECT_TRUE(g.timed) << i;
                EXPECT_EQ(g.cancellable, expected[i].cancellable) << i;
            }
        EXPECT_TRUE(found) << i;
    }
    EXPECT_EQ(out.cancels, 0);
    scheduler.CancelPending();
    EXPECT_EQ(out.cancels, 1);
    scheduler.SetOutput(nullptr);
    scheduler.CancelPending(); // without an output: nothing to tell
    EXPECT_EQ(out.cancels, 1);
}

TEST_F(TimedWheel, MessagesScheduledWithoutTheClockLeaveWithTheirSlot)
{
    scheduler.SetOutput(nullptr);
    scheduler.SendOrSchedule(MakeMsg(0x90, 1, 1), 2);
    scheduler.SendOrSchedule(MakeMsg(0x90, 2, 1), 6);
    scheduler.SetOutput(&out);
    Tick(); // hands the slots up to the lead: the first message, without a time
    ASSERT_EQ(out.got.size(), 1u);
    EXPECT_FALSE(out.got[0].timed);
    for (int t = 0; t < 10; ++t)
        Tick();
    ASSERT_EQ(out.got.size(), 2u);
    EXPECT_EQ(out.got[1].tick, 4) << "slot 6 goes three ticks ahead of its tick 7";
}

// A key's note-ons and note-offs sent together leave exactly as sent one by one: the same
// messages, times and order, undelayed runs longer than one send included, and only the
// note-ons that were taken reported (a full pool drops the delayed ones).
struct Played {
    std::vector<ClockedOut::Got> got;
    std::vector<int> taken;
};

Played PlayKey(bool together, int fill)
{
    struct Item {
        ShortMsg msg;
        int delay;
    };
    constexpr int kKeys = 40;
    std::vector<Item> ons;
    ons.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i)
        ons.push_back({ MakeMsg(0x90 | (i % 16), i, 100), i % 7 == 3 ? 1 + i % 5 : 0 });
    const auto off = [&](int i) {
        const Item& on = ons[static_cast<std::size_t>(i)];
        return Item{ MakeMsg(MsgStatus(on.msg), MsgData1(on.msg), 0), on.delay };
    };
    PlainLock lock;
    ClockedOut out;
    auto scheduler = std::make_unique<DelayScheduler>(lock);
    scheduler->SetOutput(&out);
    ++out.tick;
    out.now += 480;
    scheduler->Tick(); // steady state: short delays go to the output at once
    for (int i = 0; i < fill; ++i)
        scheduler->SendOrSchedule(MakeMsg(0xB0, 7, 1), 900);
    Played p;
    const int count = static_cast<int>(ons.size());
    if (together) {
        scheduler->ScheduleNoteOns(
            count, [&](int i) { return ons[static_cast<std::size_t>(i)]; },
            [&](int i) { p.taken.push_back(i); });
        scheduler->ScheduleNoteOffs(static_cast<int>(p.taken.size()),
            [&](int k) { return off(p.taken[static_cast<std::size_t>(k)]); });
    } else {
        for (int i = 0; i < count; ++i)
            if (scheduler->ScheduleNoteOn(
                    ons[static_cast<std::size_t>(i)].msg, ons[static_cast<std::size_t>(i)].delay))
                p.taken.push_back(i);
        for (int i : p.taken)
            scheduler->ScheduleNoteOff(off(i).msg, off(i).delay);
    }
    for (int t = 0; t < 10; ++t) {
        ++out.tick;
        out.now += 480;
        scheduler->Tick();
    }
    p.got = out.got;
    return p;
}

TEST(KeyTogether, NoteOnsAndNoteOffsLeaveAsOneByOne)
{
    for (const int fill : { 0, DelayScheduler::kPoolSize - 1 }) {
        const Played together = PlayKey(true, fill);
        const Played single = PlayKey(false, fill);
        EXPECT_EQ(together.taken, single.taken) << "fill " << fill;
        EXPECT_EQ(together.taken.size(), fill == 0 ? 40u : 34u) << "fill " << fill;
        ASSERT_EQ(together.got.size(), single.got.size()) << "fill " << fill;
        for (std::size_t i = 0; i < single.got.size(); ++i) {
            const auto& a = together.got[i];
            const auto& b = single.got[i];
            EXPECT_TRUE(a.msg == b.msg && a.timed == b.timed && a.time == b.time && a.tick == b.tick
                && a.cancellable == b.cancellable)
                << "message " << i << " fill " << fill;
        }
    }
}

} // namespace
