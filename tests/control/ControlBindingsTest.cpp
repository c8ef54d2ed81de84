// Controls of the window driven by the keyboard's faders, knobs, buttons and pads: what a
// bound message does and sends, soft takeover, the press rule, learning, and that a bound
// message goes nowhere else.
#include "ControlFixture.h"

#include <ControlBindings.h>
#include <SetListPlayer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

namespace {

using Type = ControlSource::Type;

// Section i plays output channel i * 4 with layers 1 and 2 on; section 1 is active.
struct BoundRig : ControlRig {
    // The router is given this object's address in the constructor, so the tests bind, learn and
    // query on the very bindings that the played messages meet.
    ControlBindings controls;

    // The fields are written straight into the records, with no setter and so no message. Channels
    // become 0, 4 and 8, and with two layers on, section 2 answers on channels 4 and 5. Volume 64
    // gives the fader tests a known value to cross.
    BoundRig()
    {
        router.AttachControls(&controls);
        Engine::Guard locked = engine->Lock();
        for (int i = 0; i < 3; ++i) {
            Section& s = locked.Keyboard().sections[static_cast<std::size_t>(i)];
            s.channel = i * 4;
            s.active = i == 0 ? 1 : 0;
            s.volume = 64;
            s.instrument.layers[0].active = 1;
            s.instrument.layers[1].active = 1;
        }
    }
    // Takes the engine lock for the one call, as SectionRecord and Learn do. The tests call these
    // helpers with no guard of their own in scope; keep it so when adding steps.
    void Bind(int control, ControlSource source)
    {
        Engine::Guard locked = engine->Lock();
        controls.Bind(locked, control, source);
    }
    // Returns a copy made under the lock, so a test can read the fields after the lock is
    // released.
    Section SectionRecord(int index)
    {
        Engine::Guard locked = engine->Lock();
        return locked.Keyboard().sections[static_cast<std::size_t>(index)];
    }
    void Learn(int control)
    {
        Engine::Guard locked = engine->Lock();
        controls.Learn(locked, control);
    }
};

// Channels are written 1 to 16 here but stored from 0, ready to be joined with a status byte:
// Cc(16, 20) holds channel 15 and matches a message that starts with 0xBF.
constexpr ControlSource Cc(int channel1, int number) { return { Type::Controller, channel1 - 1, number }; }
constexpr ControlSource Note(int channel1, int number) { return { Type::Note, channel1 - 1, number }; }

struct EffectCase {
    const char* what;
    int control;
    ControlSource source;
    // Status and two data bytes. The test reads all three by index, so a row needs three even
    // where the last one hardly matters.
    std::vector<int> played;
    // Compared whole and in order, once any takeover move has been made; an empty list demands
    // silence.
    ByteList sent;
    int field; // the record's field after it
};

// The layers of section s play on output channels s*4 and s*4 + 1. A fader is first moved
// to the record's value (64 for volume and transposition, 0 for reverb and chorus), where
// it takes over without sending anything.
const EffectCase kEffects[] = {
    { "volume sends controller 7 on the section's channels", ControlOf(0, BindableKind::Volume), Cc(1, 7),
        { 0xB0, 7, 65 }, { { 0xB0, 7, 65 }, { 0xB1, 7, 65 } }, 65 },
    { "reverb from another input channel", ControlOf(1, BindableKind::Reverb), Cc(16, 20), { 0xBF, 20, 64 },
        { { 0xB4, 91, 64 }, { 0xB5, 91, 64 } }, 64 },
    { "chorus of section 3 from a pass-through channel", ControlOf(2, BindableKind::Chorus), Cc(10, 93),
        { 0xB9, 93, 127 }, { { 0xB8, 93, 127 }, { 0xB9, 93, 127 } }, 127 },
    { "transposition: 127 is +36, and sends nothing", ControlOf(0, BindableKind::Transpose), Cc(1, 1),
        { 0xB0, 1, 127 }, {}, 36 },
    { "section 2 on: sends its program and mix", ControlOf(1, BindableKind::On), Cc(1, 80), { 0xB0, 80, 127 },
        { { 0xC4, 0 }, { 0xC5, 0 }, { 0xE4, 0, 64 }, { 0xE5, 0, 64 }, { 0xB4, 7, 64 }, { 0xB5, 7, 64 },
            { 0xB4, 91, 0 }, { 0xB5, 91, 0 }, { 0xB4, 93, 0 }, { 0xB5, 93, 0 } },
        1 },
    { "section 1 off by a pad", ControlOf(0, BindableKind::On), Note(10, 36), { 0x99, 36, 100 }, {}, 0 },
    { "SUS off", ControlOf(0, BindableKind::Sustain), Cc(1, 81), { 0xB0, 81, 127 }, {}, 0 },
    { "PB off by a note of the master keyboard", ControlOf(2, BindableKind::PitchBend), Note(1, 60),
        { 0x90, 60, 1 }, {}, 0 },
    { "controllers through on", ControlOf(1, BindableKind::Controllers), Cc(2, 82), { 0xB1, 82, 64 }, {}, 1 },
};

int Field(const Section& s, BindableKind kind)
{
    switch (kind) {
    case BindableKind::Volume:
        return s.volume;
    case BindableKind::Reverb:
        return s.reverb;
    case BindableKind::Chorus:
        return s.chorus;
    case BindableKind::Transpose:
        return s.transpose;
    case BindableKind::On:
        return s.active;
    case BindableKind::Sustain:
        return s.sustainEnabled;
    case BindableKind::PitchBend:
        return s.pitchBendEnabled;
    // Meant for Controllers. Select and reset have no field of their own and would land here as
    // well, so kEffects must not hold them; SelectAndResetActAsTheirButtons covers those two.
    default:
        return s.controllersThrough;
    }
}

} // namespace

TEST(ControlBindings, NamesAndSourcesRoundTrip)
{
    // Running through every index catches two controls that share a name, since the second would
    // come back as the first.
    for (int control = 0; control < kBindableCount; ++control) {
        SCOPED_TRACE(control);
        EXPECT_EQ(ControlFromName(ControlName(control)), control);
    }
    EXPECT_EQ(ControlName(ControlOf(1, BindableKind::Volume)), "section2.volume");
    EXPECT_EQ(ControlName(ControlOf(2, BindableKind::Controllers)), "section3.controllers");
    EXPECT_EQ(ControlName(kResetControl), "reset");
    // Section numbers in names run from 1 to 3, the dot is required, and case matters.
    for (const char* bad : { "section4.volume", "section0.on", "section1.", "section1volume", "Reset", "" })
        EXPECT_FALSE(ControlFromName(bad)) << bad;

    // Extra blanks are accepted around and between the words. The rejected list below pins the
    // limits: channels 1 to 16, numbers 0 to 127, exactly three words in lower case, and nothing
    // after the last digit.
    EXPECT_EQ(ParseControlSource(" cc  1 7 "), Cc(1, 7));
    EXPECT_EQ(ParseControlSource("note 16 127"), Note(16, 127));
    for (const char* bad :
        { "cc 0 7", "cc 17 7", "cc 1 128", "cc 1 -1", "cc 1", "cc 1 7 8", "CC 1 7", "pc 1 7", "cc 1 7x" })
        EXPECT_FALSE(ParseControlSource(bad)) << bad;
    EXPECT_EQ(ControlSourceText(Note(10, 36)), "note 10 36");
    EXPECT_EQ(DescribeControlSource(Cc(1, 7)), "CC 7 on channel 1");
}

TEST(ControlBindings, EachKindOfControlChangesItsRecordAndSendsWhatTheWindowSends)
{
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.what);
        // A new rig for each row, so that neither a caught fader nor a changed record carries over
        // to the next one.
        BoundRig rig;
        rig.Bind(c.control, c.source);
        rig.Open();
        if (IsContinuous(c.control)) {
            // The position that matches the untouched record. Volume stands at 64, and for
            // transposition position 64 means 0 semitones; reverb and chorus start at 0.
            const int at
                = KindOf(c.control) == BindableKind::Volume || KindOf(c.control) == BindableKind::Transpose
                ? 64
                : 0;
            // Every continuous row in the table has a controller as its source, so 0xB0 is right
            // for all of them. A source's channel already counts from 0 and needs no adjustment.
            rig.Play(0xB0 | c.source.channel, c.source.number, at);
            // Catching must be silent. A message sent here would also stay in the log and spoil
            // the comparison after the real move.
            ASSERT_EQ(rig.Sent(), ByteList{});
        }
        rig.Play(c.played[0], c.played[1], c.played[2]);
        EXPECT_EQ(rig.Sent(), c.sent);
        EXPECT_EQ(Field(rig.SectionRecord(SectionOf(c.control)), KindOf(c.control)), c.field);
    }
}

TEST(ControlBindings, SelectAndResetActAsTheirButtons)
{
    BoundRig rig;
    rig.Bind(ControlOf(2, BindableKind::Select), Note(10, 40));
    rig.Bind(kResetControl, Cc(1, 85));
    {
        Engine::Guard locked = rig.engine->Lock();
        // Marks section 3's first layer, so that the editor text read after the pad is pressed
        // tells which instrument is shown.
        locked.Keyboard().sections[2].instrument.layers[0].program = 33;
    }
    rig.Open();
    rig.Play(0x99, 40, 90);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Keyboard().currentSection, 2);
    }
    EXPECT_EQ(rig.Text(1044), "33"); // the editor shows section 3's instrument
    EXPECT_EQ(rig.owner.editorRedraws.load(), 1);
    EXPECT_EQ(rig.owner.resetRequests.load(), 0);
    rig.Play(0xB0, 85, 127);
    EXPECT_EQ(rig.owner.resetRequests.load(), 1);
    // The control only asks for a reset: the owner counts the request, the router keeps it
    // pending, and no message has gone out by the end of the test.
    EXPECT_TRUE(rig.router.ResetPending());
    EXPECT_EQ(rig.Sent(), ByteList{});
}

// A fader has no effect until it lands on the record's value or passes it. With volume at 64, the
// moves 50, 70, 72 skip the 50, take over at 70 because 64 lies between, and then follow to 72.
// Landing exactly on 64 takes over too, but sends nothing because the value is unchanged.
TEST(ControlBindings, FadersTakeOverSoftly)
{
    struct Case {
        const char* what;
        std::vector<int> moves; // controller 7 values, in order
        int volume; // section 1's volume after them (it starts at 64)
        ByteList sent; // on output channel 1 only
    };
    const Case cases[] = {
        { "above the value: nothing", { 100, 90, 80 }, 64, {} },
        { "below the value: nothing", { 10, 20, 30 }, 64, {} },
        { "crossing from below takes over at once", { 50, 70, 72 }, 64 + 8,
            { { 0xB0, 7, 70 }, { 0xB0, 7, 72 } } },
        { "crossing from above", { 90, 60 }, 60, { { 0xB0, 7, 60 } } },
        { "landing on the value", { 30, 64, 65 }, 65, { { 0xB0, 7, 65 } } },
        { "the first message on the value", { 64, 10 }, 10, { { 0xB0, 7, 10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoundRig rig;
        rig.Bind(ControlOf(0, BindableKind::Volume), Cc(1, 7));
        rig.Open();
        for (int v : c.moves)
            rig.Play(0xB0, 7, v);
        EXPECT_EQ(rig.SectionRecord(0).volume, c.volume);
        ByteList first;
        // Both layers of section 1 send each change, on channels 1 and 2. Keeping only status 0xB0
        // lets the table list each change once.
        for (const std::vector<int>& m : rig.Sent())
            if (m[0] == 0xB0)
                first.push_back(m);
        EXPECT_EQ(first, c.sent);
    }
}

// Once caught, a fader must be caught again if something else moves the value. The same steps run
// twice, with the value set to 100 by a setter or by a set-list entry, because the two changes
// reach the record by different ways.
TEST(ControlBindings, AFaderLetsGoAfterTheRecordChangesElsewhere)
{
    for (const bool setListSwitch : { false, true }) {
        SCOPED_TRACE(setListSwitch ? "after a set-list switch" : "after a mouse edit");
        BoundRig rig;
        SetListPlayer setList;
        rig.router.AttachSetList(&setList);
        rig.Bind(ControlOf(0, BindableKind::Volume), Cc(1, 7));
        if (setListSwitch) {
            std::vector<SetListEntry> entries(2);
            for (SetListEntry& e : entries) {
                Engine::Guard locked = rig.engine->Lock();
                // Both entries start as copies of the rig's sections, so the volume changed below
                // is the only difference between them and the only thing the switch alters.
                e.state.sections = locked.Keyboard().sections;
            }
            entries[1].state.sections[0].volume = 100;
            Engine::Guard locked = rig.engine->Lock();
            setList.Replace(locked, entries, SetListPlayer::kNone, SetListPlayer::kNone);
            // Controller 80 on channel 1 is what moves the set list from entry 0 to entry 1
            // further down. It differs from the fader's controller 7, so the two do not meet.
            setList.SetControls(locked, { 80, SetListControls::kOff, 0 });
            setList.Select(locked, 0);
        }
        rig.Open();
        rig.Play(0xB0, 7, 64);
        rig.Play(0xB0, 7, 40); // caught: follows
        ASSERT_EQ(rig.SectionRecord(0).volume, 40);
        if (setListSwitch) {
            rig.Play(0xB0, 80, 127);
        } else {
            // The edit goes to the section without any call on controls, yet the fader must still
            // let go of the value.
            Engine::Guard locked = rig.engine->Lock(); // as the slider's handler does
            locked.Keyboard().sections[0].SetVolume(locked.Scheduler(), 100);
        }
        ASSERT_EQ(rig.SectionRecord(0).volume, 100);
        {
            // The window shows where the fader was left.
            Engine::Guard locked = rig.engine->Lock();
            EXPECT_EQ(rig.controls.PendingPosition(locked, ControlOf(0, BindableKind::Volume)), 40);
        }
        // Drops what the fader's move to 40 and the change to 100 sent, so that the empty list
        // below speaks only of the move to 41.
        rig.ports.Clear();
        rig.Play(0xB0, 7, 41); // no jump back to the fader
        EXPECT_EQ(rig.SectionRecord(0).volume, 100);
        EXPECT_EQ(rig.Sent(), ByteList{});
        {
            Engine::Guard locked = rig.engine->Lock();
            EXPECT_EQ(rig.controls.PendingPosition(locked, ControlOf(0, BindableKind::Volume)), 41);
        }
        // From 41 to 101 the fader passes 100, so it takes over at once and the record gets 101,
        // the fader's position, not 100.
        rig.Play(0xB0, 7, 101); // passed through 100
        EXPECT_EQ(rig.SectionRecord(0).volume, 101);
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_FALSE(rig.controls.PendingPosition(locked, ControlOf(0, BindableKind::Volume)).has_value());
    }
}

// A switch toggles when its value rises from below 64 to 64 or more, and stays put while it is
// held or released. In the list, 64 turns sustain off, 127 and 100 are still the same press, 63
// and 0 release it, and the next 127 turns it on again.
TEST(ControlBindings, SwitchesToggleOnPressOnly)
{
    BoundRig rig;
    rig.Bind(ControlOf(0, BindableKind::Sustain), Cc(1, 81));
    rig.Open();
    const std::vector<int> values = { 0, 63, 64, 127, 100, 63, 0, 127, 64, 10, 90 };
    const std::vector<int> after = { 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0 };
    for (std::size_t i = 0; i < values.size(); ++i) {
        rig.Play(0xB0, 81, values[i]);
        EXPECT_EQ(rig.SectionRecord(0).sustainEnabled, after[i]) << "after value " << values[i];
    }
    EXPECT_EQ(rig.Sent(), ByteList{});
}

TEST(ControlBindings, BoundMessagesAreNeitherForwardedNorCapturedNorPlayed)
{
    BoundRig rig;
    rig.Bind(ControlOf(1, BindableKind::Volume), Cc(1, 7)); // volume would capture
    rig.Bind(ControlOf(0, BindableKind::Reverb), Cc(10, 12)); // channel 10 passes through
    rig.Bind(ControlOf(0, BindableKind::On), Note(1, 60)); // a note of the master keyboard
    rig.Bind(ControlOf(0, BindableKind::Chorus), Cc(5, 93)); // a direct section channel
    rig.Open();
    rig.Play(0xB0, 7, 20); // not caught (section 2 stands at 64)
    // This fader and the next start at 90 while their records stand at 0, so neither is caught. A
    // bound message must be swallowed even when it changes nothing.
    rig.Play(0xB9, 12, 90);
    rig.Play(0xB4, 93, 90);
    rig.Play(0x90, 60, 100);
    // The release of a bound note has to be swallowed along with its press, or a note-off would
    // leave for a note that was never sent.
    rig.Play(0x80, 60, 0);
    EXPECT_EQ(rig.Sent(), ByteList{});
    EXPECT_EQ(rig.CurrentLayer(0).velocity, 127);
    EXPECT_TRUE(rig.owner.Redrawn().empty());
    EXPECT_EQ(rig.SectionRecord(0).active, 0);
    // The same controller on another channel plays as usual.
    rig.Play(0xB9, 7, 90);
    // A binding covers one channel only. Controller 7 is bound on channel 1, so on channel 10 it
    // passes through unchanged.
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0xB9, 7, 90 } }));
}

TEST(ControlBindings, WithoutBindingsEveryByteIsAsBefore)
{
    const std::vector<std::vector<int>> stream = { { 0x90, 60, 100 }, { 0xB0, 7, 90 }, { 0xB0, 1, 30 },
        { 0xB9, 12, 5 }, { 0x80, 60, 0 }, { 0xC0, 5 }, { 0xB4, 91, 40 }, { 0xE0, 0, 90 }, { 0x99, 36, 80 },
        { 0xB0, 64, 127 }, { 0xB0, 64, 0 } };
    std::vector<std::string> logs[2];
    // The first pass has no bindings attached; the second has an object whose only binding was
    // made and then forgotten. Equal logs show that such an object leaves no trace in the output.
    for (int attached = 0; attached < 2; ++attached) {
        ControlRig rig;
        ControlBindings controls;
        if (attached == 1) {
            rig.router.AttachControls(&controls);
            Engine::Guard locked = rig.engine->Lock();
            controls.Bind(locked, 0, Cc(1, 7));
            controls.Forget(locked, 0);
            locked.Keyboard().sections[0].active = 1;
        }
        rig.Open();
        // The program change in the stream has only two bytes, so 0 fills the third argument.
        for (const std::vector<int>& m : stream)
            rig.Play(m[0], m[1], m.size() > 2 ? m[2] : 0);
        logs[attached] = rig.Log();
    }
    // Two empty logs would also be equal, so the stream must first be shown to produce something.
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[1], logs[0]);
}

// Learning passes over messages that do not suit the control and over those the set list uses, and
// stays armed until one fits. The message that binds only binds. From then on the source obeys the
// usual rules, including soft takeover for a slider.
TEST(ControlBindings, LearningBindsTheNextControllerOrPress)
{
    BoundRig rig;
    SetListPlayer setList;
    rig.router.AttachSetList(&setList);
    {
        Engine::Guard locked = rig.engine->Lock();
        setList.SetControls(locked, { 80, 81, 0 });
    }
    rig.Open();
    const int volume = ControlOf(1, BindableKind::Volume);
    rig.Learn(volume);
    rig.Play(0x93, 60, 100); // a note does not bind a slider: it plays
    EXPECT_FALSE(rig.Sent().empty());
    rig.Play(0xB9, 81, 127); // the set list's controller on a pass-through channel
    {
        Engine::Guard locked = rig.engine->Lock();
        // Refusing controller 81 does not end the learning: the same control still waits, and the
        // refused number is kept so that it can be reported.
        EXPECT_EQ(rig.controls.Learning(locked), volume);
        EXPECT_EQ(rig.controls.RefusedController(locked), 81);
    }
    rig.ports.Clear();
    rig.Play(0xBB, 7, 30); // learnt, and consumed
    // Matches the record's 64, so the fader is caught in silence. Only the 70 that follows is
    // sent, on the two channels of section 2.
    rig.Play(0xBB, 7, 64);
    rig.Play(0xBB, 7, 70);
    EXPECT_EQ(rig.SectionRecord(1).volume, 70);
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0xB4, 7, 70 }, { 0xB5, 7, 70 } }));

    // A button learns a note; the note that binds it toggles nothing.
    const int on = ControlOf(2, BindableKind::On);
    rig.Learn(on);
    rig.Play(0x99, 38, 100);
    rig.Play(0x89, 38, 0);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(rig.controls.BindingOf(locked, on), Note(10, 38));
        EXPECT_EQ(rig.controls.Learning(locked), ControlBindings::kNone);
    }
    EXPECT_EQ(rig.SectionRecord(2).active, 0);
    // The same pad again, now as an ordinary press: the section turns on, which shows that the
    // first press was used up by learning.
    rig.Play(0x99, 38, 100);
    EXPECT_EQ(rig.SectionRecord(2).active, 1);

    // A source learnt again moves to the new control.
    rig.Learn(ControlOf(0, BindableKind::Volume));
    rig.Play(0xBB, 7, 0);
    Engine::Guard locked = rig.engine->Lock();
    // A source drives one control at a time, so giving controller 7 on channel 12 to section 1's
    // volume leaves section 2's volume with no binding.
    EXPECT_FALSE(rig.controls.BindingOf(locked, volume).has_value());
    EXPECT_EQ(rig.controls.ControlAt(locked, Cc(12, 7)), ControlOf(0, BindableKind::Volume));
}

TEST(ControlBindings, TranspositionTakesA14BitPair)
{
    // The fader's whole travel maps to -36 up to +36 whatever its resolution, with the largest
    // position as the second argument. Position 64 of 127 is just past the middle and still gives
    // 0.
    EXPECT_EQ(ControlBindings::TransposeFor(0, 127), -36);
    EXPECT_EQ(ControlBindings::TransposeFor(64, 127), 0);
    EXPECT_EQ(ControlBindings::TransposeFor(127, 127), 36);
    EXPECT_EQ(ControlBindings::TransposeFor(16383, 16383), 36);

    BoundRig rig;
    rig.Bind(ControlOf(0, BindableKind::Transpose), Cc(1, 16));
    rig.Bind(ControlOf(0, BindableKind::Volume), Cc(1, 7));
    rig.Open();
    rig.Play(0xB0, 16, 64); // 0: caught
    // In MIDI the low half of controllers 0 to 31 comes on the number 32 higher, so 48 completes
    // 16. The pair makes 64 * 128 + 0 = 8192 of 16383, close enough to the middle to stay at 0.
    rig.Play(0xB0, 48, 0); // the pair 64,0 is still 0
    EXPECT_EQ(rig.SectionRecord(0).transpose, 0);
    rig.Play(0xB0, 16, 65);
    rig.Play(0xB0, 48, 127); // 65 * 128 + 127 = 8447 of 16383: +1
    // The expected value comes from TransposeFor itself, so this line checks that the two halves
    // are joined properly; the scale was checked with fixed numbers at the top.
    EXPECT_EQ(rig.SectionRecord(0).transpose, ControlBindings::TransposeFor(8447, 16383));
    // 39 is 7 + 32. Volume is bound to controller 7, so its low half belongs to the binding too
    // and must not leak to the output.
    rig.Play(0xB0, 39, 100); // volume's low half: taken, and 0..127 controls ignore it
    EXPECT_EQ(rig.Sent(), ByteList{});
}
