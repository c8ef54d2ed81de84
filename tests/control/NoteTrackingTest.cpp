// Every note ends where it started: changes made while keys, pedal or wheel are held.
#include "ControlFixture.h"
#include "SoundingNotes.h"

#include <gtest/gtest.h>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;
using velkor::test::SoundingNotes;

namespace {

using Change = void (*)(ControlRig&);

// Section 1 plays layer 1 at once and layer 2 an octave up 20 ticks later.
void TwoLayers(ControlRig& rig)
{
    Engine::Guard e = rig.engine->Lock();
    auto& layers = e.Keyboard().sections[0].instrument.layers;
    layers[1].active = 1;
    layers[1].transpose = 12;
    // Layer 2's note-on is still queued when a test changes something or lets the key go, so both
    // sounding and waiting notes are covered.
    layers[1].delay = 20;
    // The fields must show these values, or a later commit from the editor would undo them.
    rig.editor.ShowInstrument(e);
}

// Turns a lambda that takes the guard into a plain function pointer. The argument serves just for
// its type, and F{} makes a new object inside, so the lambda must not capture anything. The guard
// is passed by value and the lock ends with the change.
template <typename F> Change Records(F)
{
    return [](ControlRig& rig) { F{}(rig.engine->Lock()); };
}

struct HeldCase {
    const char* what;
    ByteList press; // played before the change
    Change change;
    // Empty in the wheel cases: nothing is played after the change, and still nothing may be left.
    ByteList release;
};

const ByteList kKey = { { 0x90, 60, 100 } };
const ByteList kKeyUp = { { 0x80, 60, 0 } };

// The changes alter the route a new message would take. After a transposition by 5, key 60 leads
// to 65, so a note-off that followed the current settings would miss the 60 that sounds.
const HeldCase kHeld[] = {
    { "section switched off", kKey, Records([](Engine::Guard e) { e.Keyboard().sections[0].active = 0; }),
        kKeyUp },
    { "range moved away from the key", kKey,
        Records([](Engine::Guard e) { e.Keyboard().sections[0].lowKey = 70; }), kKeyUp },
    { "section transposed", kKey, Records([](Engine::Guard e) { e.Keyboard().sections[0].transpose = 5; }),
        kKeyUp },
    { "section moved to other channels", kKey,
        Records([](Engine::Guard e) { e.Keyboard().sections[0].channel = 3; }), kKeyUp },
    { "layer unticked", kKey,
        Records([](Engine::Guard e) { e.Keyboard().sections[0].instrument.layers[1].active = 0; }), kKeyUp },
    { "layer transposed", kKey,
        Records([](Engine::Guard e) { e.Keyboard().sections[0].instrument.layers[1].transpose = -7; }),
        kKeyUp },
    { "shorter delay would let the note-off overtake its note-on", kKey,
        Records([](Engine::Guard e) { e.Keyboard().sections[0].instrument.layers[1].delay = 1; }), kKeyUp },
    { "instrument cleared", kKey,
        Records([](Engine::Guard e) { ClearInstrument(e.Keyboard().sections[0].instrument); }), kKeyUp },
    { "keyboard loaded", kKey, Records([](Engine::Guard e) {
         // The section the key was played through is replaced as a whole, so the note-off cannot
         // depend on what the keyboard holds now.
         MasterKeyboard loaded;
         loaded.sections[0].channel = 7;
         e.Keyboard() = loaded;
     }),
        kKeyUp },
    { "editor commits a new transposition", kKey,
        [](ControlRig& rig) {
            // Layer 2 goes from 12 to 3 by way of its field, as when the user types it.
            rig.SetText(editor::kLayers[1].transpose, "3");
            Engine::Guard e = rig.engine->Lock();
            rig.editor.CommitAndApply(e, false);
        },
        kKeyUp },
    { "devices reopened", kKey, [](ControlRig& rig) { rig.devices.ReopenDevices(); }, kKeyUp },
    { "direct channel, layer transposed", { { 0x94, 60, 100 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].instrument.layers[1].transpose = 1; }),
        { { 0x84, 60, 0 } } },
    { "key pressed again after a transposition", kKey,
        [](ControlRig& rig) {
            {
                // The inner scope releases the lock before the key is played again.
                Engine::Guard locked = rig.engine->Lock();
                locked.Keyboard().sections[0].transpose = 2;
            }
            // The first press sounds 60 and 72, this one 62 and 74; a single release has to end
            // them.
            rig.Play(0x90, 60, 90);
        },
        kKeyUp },
    { "pedal down, SUS unticked", { { 0x90, 60, 100 }, { 0xB0, 64, 127 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].sustainEnabled = 0; }),
        { { 0x80, 60, 0 }, { 0xB0, 64, 0 } } },
    { "pedal down, section switched off", { { 0x90, 60, 100 }, { 0xB0, 64, 127 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].active = 0; }),
        { { 0x80, 60, 0 }, { 0xB0, 64, 0 } } },
    { "pedal down on a direct channel, layer unticked", { { 0xB4, 64, 127 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].instrument.layers[1].active = 0; }),
        { { 0xB4, 64, 0 } } },
    { "wheel bent, PB unticked", { { 0xE0, 0, 100 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].pitchBendEnabled = 0; }), {} },
    { "wheel bent, section switched off", { { 0xE0, 0, 20 } },
        Records([](Engine::Guard e) { e.Keyboard().sections[0].active = 0; }), {} },
};

void PlayAll(ControlRig& rig, const ByteList& messages)
{
    for (const std::vector<int>& m : messages)
        rig.Play(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0);
}

} // namespace

TEST(NoteTracking, NothingIsLeftSoundingWhateverChangedWhileHeld)
{
    for (const HeldCase& c : kHeld) {
        SCOPED_TRACE(c.what);
        ControlRig rig;
        TwoLayers(rig);
        rig.Open();
        PlayAll(rig, c.press);
        c.change(rig);
        PlayAll(rig, c.release);
        // Layer 2's messages are still waiting for their 20 ticks and must be part of what is
        // checked.
        rig.engine->Flush(); // every delayed message, in the order the wheel holds them
        SoundingNotes module;
        module.Feed(rig.Sent());
        EXPECT_EQ(module.Left(), "");
    }
}

TEST(NoteTracking, WithNothingChangedTheNoteOffTakesTheRouteItAlwaysTook)
{
    ControlRig rig;
    TwoLayers(rig);
    rig.Open();
    rig.Play(0x90, 60, 100);
    rig.Play(0x80, 60, 0);
    rig.engine->Flush();
    // Velocity 100 plus offset 64 is held at 127 and plays at 126 (0x7E). Layer 1's pair goes out
    // at once and layer 2's follows, an octave up on the next channel, with each note-on ahead of
    // its note-off.
    EXPECT_EQ(
        rig.Sent(), (ByteList{ { 0x90, 60, 0x7E }, { 0x90, 60, 0 }, { 0x91, 72, 0x7E }, { 0x91, 72, 0 } }));
}

TEST(NoteTracking, PcKeyboardAndMasterKeyboardHoldTheirKeysApart)
{
    ControlRig rig;
    rig.Open();
    // Held keys are remembered by source as well as by number. The master keyboard's note-off for
    // 48 must not use up this key's record, which still leads to 48 after the transposition.
    rig.pc.KeyDown(0x2C); // Z plays note 48
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].transpose = 12;
    }
    rig.Play(0x80, 48, 0); // the master keyboard's key 48 was never down: today's route
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 60, 0 }));
    rig.pc.KeyUp(0x2C);
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 48, 0 }));
}

TEST(NoteTracking, AFullPoolDropsOtherMessagesButNeverANoteOff)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        // Long enough to keep the note-on and the pressure messages queued throughout the test.
        locked.Keyboard().sections[0].instrument.layers[0].delay = 1000;
    }
    rig.Open();
    rig.Play(0x90, 60, 100);
    // The note-on already waits in the scheduler, so this many further messages are more than the
    // pool takes. The mask keeps the data byte within 0 to 127.
    for (int i = 0; i < DelayScheduler::kPoolSize; ++i)
        rig.Play(0xD0, i & 0x7F);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_GT(locked.Scheduler().Dropped(), 0u);
    }
    rig.Play(0x80, 60, 0);
    rig.engine->Flush();
    SoundingNotes module;
    module.Feed(rig.Sent());
    EXPECT_EQ(module.Left(), "");
    // The note-off got in although the pool was full, and it still comes after its note-on.
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 60, 0 }));
}

TEST(NoteTracking, ResetForgetsWhatItSilenced)
{
    ControlRig rig;
    TwoLayers(rig);
    rig.Open();
    rig.Play(0x90, 60, 100);
    rig.Play(0xB0, 64, 127);
    rig.devices.ResetAll();
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Notes().SoundingCount(), 0);
        // Nothing sounds any more, so no room may stay reserved for note-offs that will not come.
        EXPECT_EQ(locked.Scheduler().Reserved(), 0);
        locked.Keyboard().sections[0].transpose = 5;
    }
    // Empties the queue before the port is cleared, so that the check below sees just the note-off
    // played next.
    rig.engine->Flush();
    rig.ports.Clear();
    rig.Play(0x80, 60, 0); // no longer sounding: today's route
    rig.engine->Flush();
    // With the old notes forgotten the current settings apply: 60 + 5 is 65, and layer 2 adds 12
    // for 77.
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 65, 0 }, { 0x91, 77, 0 } }));
}
