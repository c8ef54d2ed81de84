// The input thread, the owner thread and the tick thread on one engine.
#include "ControlFixture.h"

#include <ChangingMidiService.h>
#include <WaitFor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

using velkor::test::WaitFor;
using namespace std::chrono_literals;

TEST(ControlThreads, InputThreadNeverWaitsForARequestedReset)
{
    ControlRig rig;
    rig.Open();
    std::thread input([&] {
        rig.Play(0xB0, 121, 0);
        for (int i = 0; i < 1000; ++i)
            rig.Play(0x90, 60, 40);
    });
    input.join(); // returns although the owner has not run the reset yet
    EXPECT_EQ(rig.owner.resetRequests, 1);
    EXPECT_TRUE(rig.Sent().empty());

    // What waited is played after the reset, nothing lost.
    rig.ports.Clear();
    rig.devices.ResetAll();
    const auto sent = rig.Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::vector<int>{ 0x90, 60, 0x67 }), 1000);
    EXPECT_EQ(rig.router.Dropped(), 0u);
}

TEST(ControlThreads, ResetDuringAFloodIsNotInterleavedWithInput)
{
    ControlRig rig;
    rig.Open();
    std::atomic<bool> stop{ false };
    std::thread input([&] {
        for (int i = 0; i < 40000 && !stop.load(); ++i) {
            if (i == 2000)
                rig.Play(0xB0, 121, 0);
            rig.Play(i % 2 == 0 ? 0x90 : 0x80, 60, 40);
            rig.Play(0xF8);
        }
    });
    const bool requested = WaitFor([&] { return rig.owner.resetRequests.load() >= 1; }, 20s);
    if (requested)
        rig.devices.ResetAll(); // keeps the input the flood plays into, and the output
    stop = true;
    input.join();
    ASSERT_TRUE(requested);

    // Between the output's reset and the last section message nothing else was sent.
    const std::vector<std::string> log = rig.Log();
    const auto reset = std::find(log.begin(), log.end(), "reset");
    ASSERT_NE(reset, log.end());
    ASSERT_GE(log.end() - reset, 1 + 48 + 15);
    EXPECT_EQ(reset[1], "B0 7B 00");
    EXPECT_EQ(reset[48], "BF 79 00");
    EXPECT_EQ(reset[49], "C0 00");
    EXPECT_EQ(reset[63], "BA 5D 00");
    EXPECT_EQ(std::count(log.begin(), log.end(), "reset"), 1);
    EXPECT_FALSE(rig.router.ResetPending());
}

TEST(ControlThreads, CapturesShareTheEditorWithTheUiThread)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].instrument.layers[1].delay = 2; // the tick thread sends too
        locked.Keyboard().sections[0].instrument.layers[1].active = 1;
    }
    rig.Show();
    rig.engine->StartTicking();
    rig.Open();
    std::atomic<bool> done{ false };
    std::thread input([&] {
        for (int i = 0; i < 1000; ++i) {
            rig.Play(0xC0 | (i & 1), i % 128);
            rig.Play(0xB0, 7, i % 128);
            rig.Play(0x90, 40 + i % 40, 100);
            rig.Play(0x80, 40 + i % 40, 0);
        }
        done = true;
    });
    int rounds = 0;
    while (!done.load() || rounds < 10) {
        Engine::Guard locked = rig.engine->Lock();
        rig.editor.SetText(editor::kName, rounds % 2 == 0 ? "Piano" : "Electric piano with a long name");
        rig.editor.SetText(1045, std::to_string(rounds % 25));
        rig.editor.CommitAndApply(locked, true);
        ++rounds;
        std::this_thread::yield();
    }
    input.join();
    rig.engine->StopTicking();
    const Layer layer = rig.CurrentLayer(0);
    EXPECT_GE(layer.program, 0);
    EXPECT_LE(layer.program, 127);
    EXPECT_GT(rig.ports.MessageCount(), 4000u);
}

// The play path counts what goes in and out and the scheduler mirrors its pending count,
// while a reader that stands for the window's timer reads them without the engine lock,
// and the owner thread closes and reopens the devices as they go and come back.
TEST(ControlThreads, ActivityCountersAreReadWhileDevicesComeAndGo)
{
    Engine engine;
    test::ChangingMidiService ports{ { "Keys" }, { "Module" } };
    test::RecordingOwner owner;
    Core core{ engine, ports, owner };
    EditorModel& editor = core.Editor();
    DeviceControl& devices = core.Devices();
    {
        Engine::Guard locked = engine.Lock();
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
        locked.Keyboard().sections[0].instrument.layers[1].active = 1;
        locked.Keyboard().sections[0].instrument.layers[1].delay = 50; // half a second: stays pending
        editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        editor.ShowInstrument(locked);
    }
    devices.OpenDevices();
    devices.Watch();

    constexpr int kNotes = 2000;
    std::atomic<bool> done{ false };
    std::thread input([&] {
        for (int i = 0; i < kNotes; ++i)
            ports.Play(MakeMsg(0x90, 60, 40));
        done = true;
    });
    std::uint64_t seenIn = 0;
    int seenPending = 0;
    std::thread window([&] {
        bool last = false;
        do {
            last = done.load();
            const std::uint64_t in = devices.Activity().in.load(std::memory_order_relaxed);
            EXPECT_GE(in, seenIn); // counters only grow
            seenIn = in;
            seenPending = std::max(seenPending, engine.Scheduler().PendingNow());
            std::this_thread::yield();
        } while (!last);
    });
    for (int round = 0; round < 20 && !done.load(); ++round) {
        ports.Remove("Module");
        devices.Reconnect();
        ports.Add("Module", false);
        devices.Reconnect();
    }
    input.join();
    window.join();
    EXPECT_EQ(devices.Activity().in.load(), static_cast<std::uint64_t>(kNotes));
    // Sends between a device's loss and its port's close are counted, and go nowhere.
    EXPECT_GE(devices.Activity().out.load(), ports.Sent().size());
    EXPECT_GT(seenPending, 0);
    const Engine::Guard locked = engine.Lock();
    EXPECT_EQ(locked.Scheduler().PendingNow(), locked.Scheduler().Pending());
}

TEST(ControlThreads, RealTimeInputNeverWaitsForTheLockAndKeepsItsOrder)
{
    ControlRig rig;
    rig.Open();
    {
        Engine::Guard busy = rig.engine->Lock(); // the UI thread in the middle of a change
        auto played = std::async(std::launch::async, [&] {
            for (int key = 0; key < 100; ++key)
                rig.router.OnRealtimeInput(MakeMsg(0x90, key, 100), 0);
            rig.router.OnCycle();
        });
        ASSERT_EQ(played.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(rig.Sent().empty());
        busy.PlayWaiting(); // what waited is played before the lock is let go
    }
    ByteList expected;
    for (int key = 0; key < 100; ++key)
        expected.push_back({ 0x90, key, 0x7E });
    EXPECT_EQ(rig.Sent(), expected);
}
