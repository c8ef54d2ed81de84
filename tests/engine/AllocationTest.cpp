// Counts every heap allocation of the process while the play path runs.
#include "CountingNew.h"
#include "Engine.h"
#include "RecordingMidiPort.h"

#include <gtest/gtest.h>

using namespace velkor;

TEST(PlayPath, AllocatesNothing)
{
    auto engine = std::make_unique<Engine>();
    RecordingMidiService ports({}, { "Out" }, 1 << 18);
    auto out = ports.OpenOutput(0);
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(out.get());
        // All the sections and layers are switched on, so a single key event fans out to as many
        // messages as the records allow.
        for (Section& s : locked.Keyboard().sections) {
            s.active = 1;
            for (int i = 0; i < kLayerCount; ++i) {
                s.instrument.layers[i].active = 1;
                // Layer 0 sends at once while the later ones wait 3, 6 and 9 ticks, so both the
                // direct route and the wheel are used.
                s.instrument.layers[i].delay = i * 3;
            }
        }
    }

    // Counting starts only now because building the engine and the port allocates, and it stops
    // before the checks below.
    test::CountEverywhere(true);
    for (int i = 0; i < 1000; ++i) {
        Engine::Guard locked = engine->Lock();
        DelayScheduler& sched = locked.Scheduler();
        MasterKeyboard& kb = locked.Keyboard();
        kb.NoteOn(sched, 30 + i % 70, 90);
        kb.ChannelPressure(sched, i % 128);
        kb.Controller(sched, 1, i % 128);
        kb.Sustain(sched, 127);
        kb.PitchBend(sched, i % 128);
        kb.NoteOff(sched, 30 + i % 70, 0);
        kb.sections[1].NoteOn(sched, 60, 100);
        sched.Tick();
    }
    test::CountEverywhere(false);

    EXPECT_EQ(test::Allocations(), 0);
    // Zero allocations would also hold if nothing had been sent, so this shows that the loop
    // really played.
    EXPECT_GT(ports.MessageCount(), 1000u);
}
