#include "Engine.h"
#include "RecordingMidiPort.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velkor;
using namespace std::chrono_literals;
using velkor::test::WaitFor;

// The input thread plays while the UI thread edits the records and the tick thread drains
// the wheel, all under the engine lock; run under ThreadSanitizer.
TEST(EngineThreads, PlayingEditingAndTickingShareTheRecordsSafely)
{
    auto engine = std::make_unique<Engine>();
    RecordingMidiService ports({}, { "Out" }, 1 << 20);
    auto out = ports.OpenOutput(0);
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(out.get());
        for (Section& s : locked.Keyboard().sections) {
            s.active = 1;
            for (Layer& l : s.instrument.layers) {
                l.active = 1;
                l.delay = 1;
            }
        }
    }
    engine->StartTicking();

    std::atomic<bool> done{ false };
    std::atomic<int> rounds{ 0 };
    std::thread player([&] {
        for (int i = 0; i < 300; ++i, ++rounds) {
            {
                Engine::Guard locked = engine->Lock();
                const MasterKeyboard& kb = locked.Keyboard();
                kb.NoteOn(locked.Scheduler(), 36 + i % 60, 100);
                kb.PitchBend(locked.Scheduler(), i % 128);
                kb.NoteOff(locked.Scheduler(), 36 + i % 60, 0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        done = true;
    });
    std::thread editor([&] {
        for (int i = 0; !done; ++i) {
            // At most two edits a round, so that where sleeps are coarse (wine) the edits'
            // delayed messages cannot fill the pool and crowd out the player's.
            while (!done && i > 2 * rounds.load())
                std::this_thread::yield();
            Engine::Guard locked = engine->Lock();
            Section& s = locked.Keyboard().sections[i % 3];
            s.instrument.layers[i % 4].delay = i % 5;
            s.instrument.layers[i % 4].transpose = i % 25 - 12;
            s.SetVolume(locked.Scheduler(), i % 128);
            ApplySection(locked.Scheduler(), s, locked.Configuration());
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    player.join();
    editor.join();
    engine->Flush();
    engine->StopTicking();

    Engine::Guard locked = engine->Lock();
    EXPECT_EQ(locked.Scheduler().Pending(), 0);
    EXPECT_EQ(locked.Scheduler().Dropped(), 0u);
    // Every note message the player made (12 note-ons and 12 note-offs a round) left; the
    // editor sends no notes, so it cannot make up for a lost one.
    std::size_t notes = 0;
    for (const RecordingMidiService::Entry& e : ports.Entries())
        if (e.kind == RecordingMidiService::Kind::Message && (MsgStatus(e.msg) & 0xF0) == 0x90)
            ++notes;
    EXPECT_EQ(notes, 300u * 2 * 12);
}

// Closing the output while the tick thread runs: the pointer is cleared under the lock
// first, so no tick sends on a port being closed.
TEST(EngineThreads, OutputCanBeSwappedWhileTheTickThreadRuns)
{
    auto engine = std::make_unique<Engine>();
    RecordingMidiService ports({}, { "Out" }, 1 << 20);
    engine->StartTicking();
    for (int round = 0; round < 50; ++round) {
        auto out = ports.OpenOutput(0);
        {
            Engine::Guard locked = engine->Lock();
            locked.Scheduler().SetOutput(out.get());
            for (int i = 0; i < 20; ++i)
                locked.Scheduler().SendOrSchedule(MakeMsg(0x90, i, 1), 1 + i % 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            Engine::Guard locked = engine->Lock();
            locked.Scheduler().SetOutput(nullptr);
        }
        out->Reset();
        out->Close();
    }
    engine->StopTicking();
    // Nothing was lost or sent twice: what did not leave is still waiting (ticks stand
    // still while no output is set).
    Engine::Guard locked = engine->Lock();
    EXPECT_EQ(ports.MessageCount() + static_cast<std::size_t>(locked.Scheduler().Pending()), 50u * 20);
}

// With nothing pending the tick thread sleeps; whatever is scheduled, or an output that
// opens while something waits, wakes it.
TEST(EngineThreads, TheTickThreadSleepsUntilSomethingIsScheduled)
{
    auto engine = std::make_unique<Engine>();
    RecordingMidiService ports({}, { "Out" });
    auto out = ports.OpenOutput(0);
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(out.get());
    }
    engine->StartTicking();
    const DelayScheduler& scheduler = engine->Scheduler();
    ASSERT_TRUE(WaitFor([&] { return scheduler.Sleeping(); }, 10s)) << "the tick thread never slept";

    for (int round = 1; round <= 3; ++round) {
        const std::uint64_t sleeps = scheduler.Sleeps();
        {
            Engine::Guard locked = engine->Lock();
            locked.Scheduler().SendOrSchedule(MakeMsg(0x90, 60, 100), round);
        }
        ASSERT_TRUE(WaitFor([&] { return ports.MessageCount() == static_cast<std::size_t>(round); }, 10s))
            << "round " << round;
        ASSERT_TRUE(WaitFor([&] { return scheduler.Sleeping() && scheduler.Sleeps() > sleeps; }, 10s))
            << "asleep again once the wheel is empty, round " << round;
    }

    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(nullptr);
        locked.Scheduler().SendOrSchedule(MakeMsg(0x90, 61, 100), 1);
    }
    const std::uint64_t sleeps = scheduler.Sleeps();
    ASSERT_TRUE(WaitFor([&] { return scheduler.Sleeping() && scheduler.Sleeps() > sleeps; }, 10s))
        << "without an output it sleeps with the message pending";
    EXPECT_EQ(ports.MessageCount(), 3u);
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(out.get());
    }
    ASSERT_TRUE(WaitFor([&] { return ports.MessageCount() == 4u; }, 10s))
        << "the output that opened got nothing";
    engine->StopTicking();
}
