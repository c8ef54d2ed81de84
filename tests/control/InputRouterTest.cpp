/*
 * Feeds MIDI messages into the router of a test rig and checks what reaches the output port, the
 * editor's fields, the stored layers and the owner. A test prepares the keyboard or configuration
 * under the engine lock, releases the lock by ending its scope, opens the devices and then plays.
 * The input channel decides whether a message plays through the master keyboard, goes straight to
 * one section or passes through. Program, volume and bank messages can instead be captured into
 * editor fields, and controller 121 makes further input wait for the owner's reset. The last tests
 * play computer keys through the same router.
 */
#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

namespace {

// Played velocity 40 with touch response and offset 64 is 104; through layer velocity 127
// that plays at 103 (0x67). A direct channel plays the raw 64 as 63 (0x3F).
struct RouteCase {
    const char* what;
    // One to three bytes, status first; data bytes left out are played as 0.
    std::vector<int> in;
    // The complete expected output, so an empty list means the message must be swallowed.
    ByteList out;
    // Runs before the devices open; null keeps the rig's default settings.
    void (*setup)(Engine&) = nullptr;
};

// With the flag at 0 the table expects controller 10 on a direct channel to be dropped, while
// reverb (91) and volume (7) still go out.
void ControllersBlocked(Engine& e)
{
    Engine::Guard locked = e.Lock();
    locked.Configuration().allControllersThrough = 0;
}
// Index 0 is section 1. Two rows share this setup to show that the switch stops the wheel on
// master channel 0 but not on direct channel 4.
void Section1WheelOff(Engine& e)
{
    Engine::Guard locked = e.Lock();
    locked.Keyboard().sections[0].pitchBendEnabled = 0;
}

// The low nibble of the status byte picks the route, counted from 0. In these rows 0, 1 and 12
// play as master keyboard; 4, 5 and 6 go straight to sections 1, 2 and 3, which send on 0, 5 and
// 10; 7, 8, 9 and 10 pass through to 4, 14, 9 and 15. So 0x96 comes out as 0x9A. Status bytes from
// 0xF0 up carry no channel and go out unchanged.
const RouteCase kRoutes[] = {
    { "master note on", { 0x90, 60, 40 }, { { 0x90, 60, 0x67 } } },
    { "channel 12 is master keyboard too", { 0x9C, 60, 40 }, { { 0x90, 60, 0x67 } } },
    { "note on velocity 0 is a note-off", { 0x90, 60, 0 }, { { 0x90, 60, 0 } } },
    { "note-off", { 0x80, 60, 40 }, { { 0x90, 60, 0 } } },
    { "sustain", { 0xB0, 64, 127 }, { { 0xB0, 64, 127 } } },
    { "other controller", { 0xB1, 1, 50 }, { { 0xB0, 1, 50 } } },
    { "bank MSB without bank selection is a controller", { 0xB0, 0, 10 }, { { 0xB0, 0, 10 } } },
    { "channel pressure", { 0xD0, 100 }, { { 0xD0, 100 } } },
    { "pitch bend drops the LSB", { 0xE0, 0x12, 0x50 }, { { 0xE0, 0, 0x50 } } },
    { "polyphonic pressure on master keyboard ignored", { 0xA0, 60, 40 }, {} },
    { "direct note to inactive section 2, no range or touch", { 0x95, 60, 64 }, { { 0x95, 60, 0x3F } } },
    { "direct note-off", { 0x85, 60, 64 }, { { 0x95, 60, 0 } } },
    { "direct section 3", { 0x96, 127, 64 }, { { 0x9A, 127, 0x3F } } },
    { "direct program change ignored", { 0xC4, 5 }, {} },
    { "direct polyphonic pressure ignored", { 0xA4, 60, 40 }, {} },
    { "direct controller let through", { 0xB5, 10, 64 }, { { 0xB5, 10, 64 } } },
    { "direct controller blocked", { 0xB5, 10, 64 }, {}, ControllersBlocked },
    { "direct reverb always", { 0xB5, 91, 64 }, { { 0xB5, 91, 64 } }, ControllersBlocked },
    { "direct volume always", { 0xB6, 7, 90 }, { { 0xBA, 7, 90 } }, ControllersBlocked },
    { "direct pressure", { 0xD6, 100 }, { { 0xDA, 100 } } },
    { "direct wheel ignores the PB switch", { 0xE4, 1, 0x50 }, { { 0xE0, 0, 0x50 } }, Section1WheelOff },
    { "master wheel obeys the PB switch", { 0xE0, 1, 0x50 }, {}, Section1WheelOff },
    { "pass-through 9 to 9", { 0x99, 36, 100 }, { { 0x99, 36, 100 } } },
    { "pass-through 8 to 14", { 0x98, 36, 100 }, { { 0x9E, 36, 100 } } },
    { "pass-through 7 to 4, polyphonic pressure too", { 0xA7, 60, 40 }, { { 0xA4, 60, 40 } } },
    { "pass-through program change", { 0xC7, 5 }, { { 0xC4, 5 } } },
    { "pass-through 10 to 15", { 0xBA, 7, 100 }, { { 0xBF, 7, 100 } } },
    { "pass-through keeps both bend bytes", { 0xE8, 1, 2 }, { { 0xEE, 1, 2 } } },
    { "timing clock", { 0xF8 }, { { 0xF8 } } },
    { "active sensing", { 0xFE }, { { 0xFE } } },
    { "start", { 0xFA }, { { 0xFA } } },
    { "song position", { 0xF2, 0x10, 0x20 }, { { 0xF2, 0x10, 0x20 } } },
};

} // namespace

TEST(InputRouter, RoutesByInputChannel)
{
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.what);
        // A new rig for each row keeps held notes and changed settings from leaking into the next
        // one.
        ControlRig rig;
        if (c.setup != nullptr)
            c.setup(*rig.engine);
        rig.Open();
        // Play takes two data bytes, so shorter messages are padded with 0; the expected output
        // keeps the message's real length.
        const int d1 = c.in.size() > 1 ? c.in[1] : 0;
        const int d2 = c.in.size() > 2 ? c.in[2] : 0;
        rig.Play(c.in[0], d1, d2);
        EXPECT_EQ(rig.Sent(), c.out);
    }
}

TEST(InputRouter, PassThroughIsNotDelayed)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        for (Layer& l : locked.Keyboard().sections[0].instrument.layers)
            l.delay = 100;
    }
    rig.Open();
    rig.Play(0x90, 60, 40); // delayed
    rig.Play(0x99, 36, 100);
    // The note on channel 0 is still waiting, since the test neither ticks nor flushes the
    // scheduler; the pass-through note must not queue behind it.
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x99, 36, 100 } }));
}

// Direct volume and reverb are passed to the module without being stored. Section 2 (index 1)
// therefore keeps 64 and 0, the values a later resend of its settings would start from.
TEST(InputRouter, DirectVolumeLeavesStoredMixValues)
{
    ControlRig rig;
    rig.Open();
    rig.Play(0xB5, 7, 90);
    rig.Play(0xB5, 91, 20);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Keyboard().sections[1].volume, 64);
        EXPECT_EQ(locked.Keyboard().sections[1].reverb, 0);
    }
}

TEST(InputRouter, IgnoresEverythingWhileNoOutputIsOpen)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        // A device of -1 means no output is chosen.
        locked.Configuration().midiOutDevice = -1;
    }
    // Opening throws for the output but leaves the input open, which is the state this test needs:
    // messages arrive and have nowhere to go.
    EXPECT_THROW(rig.devices.OpenDevices(), DeviceError);
    ASSERT_TRUE(rig.devices.InputOpen());
    rig.Play(0x90, 60, 40);
    rig.Play(0xC0, 5);
    rig.Play(0xB0, 7, 90);
    rig.Play(0xF8);
    rig.Play(0x99, 36, 100);
    rig.Play(0xB0, 121, 0);
    EXPECT_TRUE(rig.Sent().empty());
    // Neither the fields nor the layer may take over the 5 and the 90 just played, and the 121
    // must not leave a reset pending that would hold back later input.
    EXPECT_EQ(rig.Text(1044), "0");
    EXPECT_EQ(rig.Text(1046), "127");
    EXPECT_EQ(rig.CurrentLayer(0).program, 0);
    EXPECT_TRUE(rig.owner.Redrawn().empty());
    EXPECT_EQ(rig.owner.resetRequests, 0);
    EXPECT_FALSE(rig.router.ResetPending());
}

TEST(InputRouterCapture, ProgramChangeIsAppliedBeforeTheNextNote)
{
    ControlRig rig;
    rig.Open();
    rig.Play(0xC0, 5);
    rig.Play(0x90, 60, 40);
    EXPECT_EQ(rig.Text(1044), "5");
    EXPECT_EQ(rig.CurrentLayer(0).program, 5);
    // A capture resends the section's settings ahead of the note: program, centred wheel, volume,
    // reverb and chorus. The note must come last, or it would sound with the old program.
    EXPECT_EQ(rig.Sent(),
        (ByteList{ { 0xC0, 5 }, { 0xE0, 0, 64 }, { 0xB0, 7, 64 }, { 0xB0, 91, 0 }, { 0xB0, 93, 0 },
            { 0x90, 60, 0x67 } }));
    EXPECT_EQ(rig.owner.Redrawn(), std::vector<int>{ 1044 });
}

TEST(InputRouterCapture, ProgramChangeOnDelayedLayerStillPrecedesTheNote)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].instrument.layers[0].delay = 5;
    }
    // A capture commits the editor's other fields too, so they must first show the changed layer;
    // otherwise the old delay could be written back over the 5.
    rig.Show();
    rig.Open();
    rig.Play(0xC0, 9);
    rig.Play(0x90, 60, 40);
    // The program change waits in the delay along with the note. Sending it at once would change
    // the sound ahead of notes still queued.
    EXPECT_TRUE(rig.Sent().empty());
    {
        Engine::Guard locked = rig.engine->Lock();
        // Six ticks for a delay of 5, so that everything queued has gone out.
        for (int i = 0; i <= 5; ++i)
            locked.Scheduler().Tick();
    }
    const ByteList sent = rig.Sent();
    // Five messages of settings and the note.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent.front(), (std::vector<int>{ 0xC0, 9 }));
    EXPECT_EQ(sent.back(), (std::vector<int>{ 0x90, 60, 0x67 }));
}

// The last digit of the arriving number is appended to the number in the field, and the result is
// cut to two digits. A field above 99 starts again with the new digit alone.
TEST(InputRouterCapture, LastDigitOnlyTypesTheProgramDigitByDigit)
{
    struct Case {
        const char* field;
        // The data byte as played, counted from 0 whatever fromOne says.
        int program;
        bool fromOne;
        const char* text;
        // What the layer holds and the module receives, counted from 0: one less than the text
        // when fromOne is set, so text 19 is stored as 18.
        int stored;
    };
    const Case cases[] = {
        { "0", 5, false, "5", 5 }, { "5", 3, false, "53", 53 },
        { "53", 7, false, "37", 37 }, // 537 is cut to its last two digits
        { "12", 8, false, "28", 28 }, // 128
        { "125", 3, false, "3", 3 }, // more than 99 starts again
        { "", 4, false, "4", 4 }, { "7 x", 2, false, "72", 72 },
        { "1234", 6, false, "6", 6 }, // only the first three characters count: 123
        { "1", 8, true, "19", 18 }, // counted from 1: 8 arrives as 9
        { "13", 126, true, "37", 36 }, // 127 gives its 7: 137, cut to 37
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " + " + std::to_string(c.program));
        ControlRig rig;
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().lastDigitOnly = 1;
            locked.Configuration().programFromOne = c.fromOne ? 1 : 0;
        }
        rig.Open();
        // Set after opening, as if the user had left this text in the field; the capture reads it
        // as the digits typed so far.
        rig.SetText(1044, c.field);
        rig.Play(0xC0, c.program);
        EXPECT_EQ(rig.Text(1044), c.text);
        EXPECT_EQ(rig.CurrentLayer(0).program, c.stored);
        // The resend starts with the program change, which must carry the stored number and not
        // the one shown.
        EXPECT_EQ(rig.Sent().front(), (std::vector<int>{ 0xC0, c.stored }));
    }
}

TEST(InputRouterCapture, ProgramFromOneCountsTheCaptureFromOne)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().programFromOne = 1;
    }
    rig.Open();
    // The two ends of the range: 0 shows as 1 and 127 as 128, while the stored and sent numbers
    // stay within 0 to 127.
    rig.Play(0xC0, 0);
    EXPECT_EQ(rig.Text(1044), "1");
    EXPECT_EQ(rig.CurrentLayer(0).program, 0);
    rig.Play(0xC0, 127);
    EXPECT_EQ(rig.Text(1044), "128");
    EXPECT_EQ(rig.CurrentLayer(0).program, 127);
    // The first capture sent five messages, at 0 to 4, so index 5 is the second one's program
    // change.
    EXPECT_EQ(rig.Sent()[5], (std::vector<int>{ 0xC0, 127 }));
}

TEST(InputRouterCapture, VolumeControllerSetsTheLayerVelocityNotTheVolume)
{
    ControlRig rig;
    rig.Open();
    rig.Play(0xBD, 7, 90); // channel 13: layer 2, inactive
    EXPECT_EQ(rig.Text(1052), "90");
    EXPECT_EQ(rig.CurrentLayer(1).velocity, 90);
    // Section 1 is resent with its own volume of 64; the 90 went into layer 2's velocity. Being
    // inactive, layer 2 adds no messages on its channel.
    EXPECT_EQ(rig.Sent(),
        (ByteList{ { 0xC0, 0 }, { 0xE0, 0, 64 }, { 0xB0, 7, 64 }, { 0xB0, 91, 0 }, { 0xB0, 93, 0 } }));
    EXPECT_EQ(rig.owner.Redrawn(), std::vector<int>{ 1052 });
}

TEST(InputRouterCapture, BankControllersReplaceOneHalfOfTheStoredBank)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().bankSelect = 1;
        // The low byte holds controller 0's half and the high byte controller 32's, so 0x0305
        // shows as 5,3. Playing 10 on controller 0 gives 0x030A, and 7 on controller 32 then gives
        // 0x070A.
        locked.Keyboard().sections[0].instrument.layers[0].bank = 0x0305;
    }
    rig.Show();
    rig.Open();
    rig.Play(0xB0, 0, 10);
    EXPECT_EQ(rig.Text(1090), "10,3");
    EXPECT_EQ(rig.CurrentLayer(0).bank, 0x030A);
    const ByteList sent = rig.Sent();
    ASSERT_GE(sent.size(), 3u);
    // Both bank halves must precede the program change, because a MIDI module applies a bank with
    // the next program change.
    EXPECT_EQ(ByteList(sent.begin(), sent.begin() + 3),
        (ByteList{ { 0xB0, 0, 10 }, { 0xB0, 32, 3 }, { 0xC0, 0 } }));

    rig.SetText(1090, "99,99"); // the capture starts from the stored bank, not the text
    rig.Play(0xB0, 32, 7);
    EXPECT_EQ(rig.Text(1090), "10,7");
    EXPECT_EQ(rig.CurrentLayer(0).bank, 0x070A);
    EXPECT_EQ(rig.owner.Redrawn(), (std::vector<int>{ 1090, 1090 }));
}

TEST(InputRouterCapture, ChangesTheCurrentSectionsLayerChosenByChannel)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        // Index 2 is section 3. The input channel picks just the layer; the section comes from
        // this setting, so section 1's layer 4 must stay at 0.
        locked.Keyboard().currentSection = 2;
    }
    rig.Show();
    rig.Open();
    rig.Play(0xC3, 9); // channel 3: layer 4, inactive
    EXPECT_EQ(rig.Text(1063), "9");
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Keyboard().sections[2].instrument.layers[3].program, 9);
        EXPECT_EQ(locked.Keyboard().sections[0].instrument.layers[3].program, 0);
    }
    // Section 3 (channel 10) is re-sent although it is switched off.
    EXPECT_EQ(rig.Sent(),
        (ByteList{ { 0xCA, 0 }, { 0xEA, 0, 64 }, { 0xBA, 7, 64 }, { 0xBA, 91, 0 }, { 0xBA, 93, 0 } }));
}

TEST(InputRouterCapture, CommitsWhatElseWasTyped)
{
    ControlRig rig;
    rig.Open();
    // Velocity and transposition are typed but not committed; the program capture takes them along
    // with its own number.
    rig.SetText(1046, "50");
    rig.SetText(1045, "12");
    rig.Play(0xC0, 2);
    EXPECT_EQ(rig.CurrentLayer(0).program, 2);
    EXPECT_EQ(rig.CurrentLayer(0).velocity, 50);
    EXPECT_EQ(rig.CurrentLayer(0).transpose, 12);
    rig.Play(0x90, 60, 40);
    // Key 60 transposed by 12 is 72. Velocity 40 plus offset 64 is 104, and 104 * 50 = 5200,
    // shifted right by 7, is 40.
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 72, (104 * 50) >> 7 }));
}

TEST(InputRouterCapture, CapturesKeepTheirNumbersUntilTheWindowRedraws)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().lastDigitOnly = 1;
        locked.Configuration().bankSelect = 1;
    }
    rig.Open();
    // Three digits and a bank half, none of them redrawn yet: each digit builds on the
    // number the one before stored, not on the field's old text.
    rig.Play(0xC0, 5);
    // The digits build 5, then 53, then 537, which is cut to 37. Working from the field's old text
    // would give 7 in the end.
    rig.Play(0xC0, 3);
    rig.Play(0xC0, 7);
    rig.Play(0xB0, 0, 10);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_TRUE(rig.editor.Captured(1044));
        EXPECT_EQ(rig.editor.Text(1044), "0"); // the text waits for the window
        // This commit reads fields whose text is still old; the pending captures must win, or
        // program and bank would fall back to 0.
        rig.editor.CommitInstrument(locked); // a commit in between keeps the captures
        const Layer& layer = locked.Keyboard().sections[0].instrument.layers[0];
        EXPECT_EQ(layer.program, 37);
        EXPECT_EQ(layer.bank, 10);
    }
    EXPECT_EQ(rig.Text(1044), "37");
    EXPECT_EQ(rig.Text(1090), "10,0");

    // What the user types after a capture replaces it.
    rig.Play(0xB0, 7, 90);
    // Typing drops the pending 90, so the commit that the next program change brings stores 20.
    rig.SetText(1046, "20");
    rig.Play(0xC1, 4); // commits everything
    EXPECT_EQ(rig.CurrentLayer(0).velocity, 20);
    EXPECT_EQ(rig.Text(1046), "20");
}

TEST(InputRouterReset, Controller121IsHandedToTheOwnerAndInputWaitsForIt)
{
    ControlRig rig;
    rig.Open();
    rig.Play(0xB0, 121, 0);
    // The router does not reset anything itself: it asks the owner once and holds what follows.
    EXPECT_EQ(rig.owner.resetRequests, 1);
    EXPECT_TRUE(rig.router.ResetPending());
    EXPECT_TRUE(rig.Sent().empty()); // not forwarded

    rig.Play(0x90, 60, 40);
    rig.Play(0xB0, 121, 0);
    rig.Play(0xC0, 5);
    EXPECT_TRUE(rig.Sent().empty());
    // The second 121 is waiting in line like the note and the program change, so it has not asked
    // for its own reset yet.
    EXPECT_EQ(rig.owner.resetRequests, 1);
    EXPECT_EQ(rig.Text(1044), "0");

    // The reset plays what waited, in order, up to the next controller 121.
    rig.devices.ResetAll();
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 60, 0x67 }));
    // Playing the waiting input reached the second 121, which asks again and stops the replay
    // there. The program change behind it stays queued, so the field still shows 0.
    EXPECT_EQ(rig.owner.resetRequests, 2);
    EXPECT_TRUE(rig.router.ResetPending());
    EXPECT_EQ(rig.Text(1044), "0");

    // The second reset finds no further 121, plays the program change and ends the wait.
    rig.devices.ResetAll();
    EXPECT_FALSE(rig.router.ResetPending());
    EXPECT_EQ(rig.Text(1044), "5");
    EXPECT_EQ(rig.router.Dropped(), 0u);
    rig.ports.Clear();
    rig.Play(0x90, 62, 40);
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 62, 0x67 } }));
}

// Unlike on a master channel, the module gets the 121 first, on section 1's channel, and the
// request follows.
TEST(InputRouterReset, DirectChannelForwards121ThenAsksForTheReset)
{
    ControlRig rig;
    rig.Open();
    rig.Play(0xB4, 121, 0);
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0xB0, 121, 0 } }));
    EXPECT_EQ(rig.owner.resetRequests, 1);
    EXPECT_TRUE(rig.router.ResetPending());
}

TEST(InputRouterReset, ResetFromTheButtonLeavesAPendingRequestForItsOwnReset)
{
    ControlRig rig;
    rig.Open();
    rig.devices.ResetAll(); // nothing pending: no request is consumed
    EXPECT_FALSE(rig.router.ResetPending());
    rig.Play(0xB0, 121, 0);
    EXPECT_TRUE(rig.router.ResetPending());
    rig.devices.ResetAll();
    EXPECT_FALSE(rig.router.ResetPending());
}

// The table is indexed by scan code: 0 marks a key without a note, and 128, just above the MIDI
// range, marks the sustain key.
TEST(PcKeyboard, NoteTableByScanCode)
{
    ControlRig rig;
    const auto& notes = rig.pc.Notes();
    const std::pair<int, int> keys[] = { { 44, 48 }, { 31, 49 }, { 53, 64 }, { 16, 72 }, { 3, 73 },
        { 13, 90 }, { 27, 91 }, { 57, 128 }, { 1, 0 }, { 15, 0 }, { 30, 0 } };
    for (auto [scan, note] : keys)
        EXPECT_EQ(notes[static_cast<std::size_t>(scan)], note) << "scan code " << scan;
    int playing = 0;
    for (std::uint8_t n : notes)
        playing += (n != 0 && n != PcKeyboard::kSustainKey) ? 1 : 0;
    // This fits the 17 notes from 48 to 64 plus the 20 from 72 to 91, with a gap from 65 to 71.
    EXPECT_EQ(playing, 37);
    for (int n = 65; n <= 71; ++n)
        EXPECT_EQ(std::count(notes.begin(), notes.end(), n), 0);
}

// The return value says whether the key was taken, not whether it played: repeats, Esc and scan
// code 64 return true and send nothing. Tab returns false so that the window can still use it.
TEST(PcKeyboard, KeysPlayThroughTheRouterOncePerPress)
{
    ControlRig rig;
    rig.Open();
    EXPECT_TRUE(rig.pc.KeyDown(44)); // Z
    EXPECT_TRUE(rig.pc.KeyDown(44)); // repeat
    EXPECT_TRUE(rig.pc.KeyUp(44));
    EXPECT_TRUE(rig.pc.KeyDown(57)); // space
    EXPECT_TRUE(rig.pc.KeyDown(57));
    EXPECT_TRUE(rig.pc.KeyUp(57));
    EXPECT_FALSE(rig.pc.KeyDown(15)); // Tab moves the focus on
    EXPECT_TRUE(rig.pc.KeyDown(1)); // Esc is swallowed
    EXPECT_TRUE(rig.pc.KeyDown(64));
    // 96 + offset 64 is 127, through layer velocity 127 plays at 126.
    EXPECT_EQ(
        rig.Sent(), (ByteList{ { 0x90, 48, 126 }, { 0x90, 48, 0 }, { 0xB0, 64, 64 }, { 0xB0, 64, 0 } }));
}
