// Stepping through a set list from MIDI: the footswitch press rule, program-change select,
// what is consumed, and what a switch sends and keeps.
#include "ControlFixture.h"

#include <SetListPlayer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

namespace {

constexpr int kNext = 80;
constexpr int kPrevious = 81;

// Entry i plays section 1 on output channel i with program 10 + i; entry 2 failed to load.
std::vector<SetListEntry> Entries(int count, int failed = -1)
{
    std::vector<SetListEntry> entries;
    for (int i = 0; i < count; ++i) {
        SetListEntry e;
        e.file = "/show/song" + std::to_string(i + 1) + ".vka";
        e.state.sections[0].channel = i;
        e.state.sections[0].instrument.layers[0].program = 10 + i;
        SetText(e.state.allInOneFileName, e.file);
        if (i == failed)
            e.error = "Bad version of 'all in one' file.";
        e.saved = e.state;
        entries.push_back(std::move(e));
    }
    return entries;
}

// A rig playing a set list that stands at its first entry.
struct SetListRig : ControlRig {
    SetListPlayer setList;

    explicit SetListRig(int count = 4, SetListControls controls = { kNext, kPrevious, 0 }, int failed = -1)
    {
        router.AttachSetList(&setList);
        std::vector<SetListEntry> entries = Entries(count, failed);
        Engine::Guard locked = engine->Lock();
        setList.Replace(locked, entries, SetListPlayer::kNone, SetListPlayer::kNone);
        setList.SetControls(locked, controls);
        setList.Select(locked, 0);
    }
    int Position()
    {
        const Engine::Guard locked = engine->Lock();
        return setList.Position();
    }
    int Program() { return CurrentLayer(0).program; }
};

struct PressCase {
    const char* what;
    std::vector<std::vector<int>> played;
    int position; // after all of them
};

const PressCase kPresses[] = {
    { "a press steps on", { { 0xB0, kNext, 127 } }, 1 },
    { "press and release is one step", { { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 } }, 1 },
    { "repeated 127s are one press", { { 0xB0, kNext, 127 }, { 0xB0, kNext, 127 }, { 0xB0, kNext, 100 } },
        1 },
    { "two presses", { { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 }, { 0xB0, kNext, 127 } }, 2 },
    { "63 to 64 is a press", { { 0xB0, kNext, 63 }, { 0xB0, kNext, 64 } }, 1 },
    { "a release alone does nothing", { { 0xB0, kNext, 0 } }, 0 },
    { "below 64 does nothing", { { 0xB0, kNext, 63 } }, 0 },
    { "previous at the first entry stays", { { 0xB0, kPrevious, 127 } }, 0 },
    { "next then previous", { { 0xB0, kNext, 127 }, { 0xB0, kPrevious, 127 } }, 0 },
    { "past the last entry stays",
        { { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 }, { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 },
            { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 }, { 0xB0, kNext, 127 } },
        3 },
    { "two master channels at once are one press", { { 0xB0, kNext, 127 }, { 0xBC, kNext, 127 } }, 1 },
    { "and each channel's next press is one too",
        { { 0xB0, kNext, 127 }, { 0xBC, kNext, 127 }, { 0xB0, kNext, 0 }, { 0xBC, kNext, 0 },
            { 0xB0, kNext, 127 }, { 0xBC, kNext, 127 } },
        2 },
    { "a pass-through channel is not the master keyboard", { { 0xB9, kNext, 127 } }, 0 },
    { "a direct section channel is not either", { { 0xB4, kNext, 127 } }, 0 },
};

} // namespace

TEST(SetListMidi, ControllerPressesStepOncePerPress)
{
    for (const PressCase& c : kPresses) {
        SCOPED_TRACE(c.what);
        SetListRig rig;
        rig.Open();
        for (const std::vector<int>& m : c.played)
            rig.Play(m[0], m[1], m[2]);
        EXPECT_EQ(rig.Position(), c.position);
        EXPECT_EQ(rig.Program(), 10 + c.position);
    }
}

TEST(SetListMidi, BoundControllersAreConsumedNeitherForwardedNorCaptured)
{
    SetListRig rig(4, { kNext, 7, 0 }); // previous on the volume controller, which captures
    rig.Open();
    rig.Play(0xB0, kNext, 0); // a release: nothing at all
    rig.Play(0xB0, 7, 100); // previous at the first entry: nothing either
    EXPECT_EQ(rig.Sent(), ByteList{});
    EXPECT_EQ(rig.CurrentLayer(0).velocity, 127);
    EXPECT_TRUE(rig.owner.Redrawn().empty());
    EXPECT_EQ(rig.owner.setListChanges.load(), 0);

    // A press sends only the new state: every section, the new program on channel 1 first.
    rig.Play(0xB0, kNext, 127);
    const ByteList sent = rig.Sent();
    ASSERT_EQ(sent.size(), 15u);
    EXPECT_EQ(sent[0], (std::vector<int>{ 0xC1, 11 }));
    EXPECT_EQ(rig.owner.setListChanges.load(), 1);
    EXPECT_EQ(rig.Text(1044), "11"); // the editor's texts follow the switch at once
}

TEST(SetListMidi, ProgramChangeOnTheSelectChannelSelectsEntryPPlusOne)
{
    SetListRig rig(4, { SetListControls::kOff, SetListControls::kOff, 16 });
    rig.Open();
    rig.Play(0xCF, 2); // entry 3
    EXPECT_EQ(rig.Position(), 2);
    EXPECT_EQ(rig.Program(), 12);
    rig.Play(0xCF, 9); // no entry 10: consumed, nothing changes
    EXPECT_EQ(rig.Position(), 2);
    rig.ports.Clear();
    rig.Play(0xC0, 5); // channel 1 keeps its capture
    EXPECT_EQ(rig.Program(), 5);
    EXPECT_EQ(rig.Position(), 2);
    EXPECT_EQ(rig.Sent().front(), (std::vector<int>{ 0xC2, 5 }));
}

TEST(SetListMidi, WithEveryBindingOffEveryByteIsAsWithoutASetList)
{
    const std::vector<std::vector<int>> played = { { 0xB0, kNext, 127 }, { 0xB0, kNext, 0 }, { 0xC0, 3 },
        { 0xCF, 1 }, { 0xB0, 7, 90 }, { 0x90, 60, 40 }, { 0xB9, kNext, 127 }, { 0x80, 60, 0 } };
    ControlRig plain;
    plain.Open();
    SetListRig rig(4, {});
    {
        // The same records as the plain rig: the set list's first state is the default one
        // but for its channel and program.
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard() = MasterKeyboard();
    }
    rig.Show();
    rig.Open();
    for (const std::vector<int>& m : played) {
        const int data2 = m.size() > 2 ? m[2] : 0; // program changes have one data byte
        plain.Play(m[0], m[1], data2);
        rig.Play(m[0], m[1], data2);
    }
    EXPECT_EQ(rig.Sent(), plain.Sent());
    EXPECT_EQ(rig.Position(), 0);
}

TEST(SetListMidi, ANoteHeldAcrossASwitchEndsOnItsOldRoute)
{
    SetListRig rig;
    rig.Open();
    rig.Play(0x90, 60, 40);
    rig.Play(0xB0, kNext, 127);
    rig.ports.Clear();
    rig.Play(0x80, 60, 0); // ends where it started: channel 0
    rig.Play(0x90, 62, 40); // the new state: channel 1
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 60, 0 }, { 0x91, 62, 0x67 } }));
}

TEST(SetListMidi, EditsStayWithTheirEntryAndMarkItModified)
{
    SetListRig rig;
    rig.Open();
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].volume = 99; // edited in the window
        EXPECT_TRUE(rig.setList.Modified(locked, 0));
        EXPECT_FALSE(rig.setList.Modified(locked, 1));
    }
    rig.Play(0xB0, kNext, 127);
    rig.Play(0xB0, kNext, 0);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Keyboard().sections[0].volume, 64);
        EXPECT_TRUE(rig.setList.Modified(locked, 0));
        locked.Keyboard().currentSection = 2; // the window's choice, not an edit of the song
        EXPECT_FALSE(rig.setList.Modified(locked, 1));
    }
    rig.Play(0xB0, kPrevious, 127);
    Engine::Guard locked = rig.engine->Lock();
    EXPECT_EQ(locked.Keyboard().sections[0].volume, 99);
    EXPECT_EQ(locked.Keyboard().currentSection, 2); // kept across the switch, as a load keeps it
    rig.setList.MarkSaved(locked, locked.Keyboard(), rig.setList.At(0).file);
    EXPECT_FALSE(rig.setList.Modified(locked, 0));
}

TEST(SetListMidi, SteppingOntoAFailedEntryKeepsTheStateAndTellsTheOwner)
{
    SetListRig rig(4, { kNext, kPrevious, 0 }, 1);
    rig.Open();
    rig.Play(0xB0, kNext, 127);
    rig.Play(0xB0, kNext, 0);
    EXPECT_EQ(rig.Position(), 1);
    EXPECT_EQ(rig.setList.LastStep(), SetListPlayer::Step::Failed);
    EXPECT_EQ(rig.Program(), 10); // still entry 1's state
    EXPECT_EQ(rig.Sent(), ByteList{});
    EXPECT_EQ(rig.owner.setListChanges.load(), 1);
    rig.Play(0xB0, kNext, 127); // and on past it
    EXPECT_EQ(rig.Position(), 2);
    EXPECT_EQ(rig.Program(), 12);
}

// A keyboard that sends its pedal on two zones: on another channel, a press within the window
// of the last one counted is the same press; on JACK the window is the cycle.
TEST(SetListMidi, APressOnAnotherChannelWithinTheWindowIsTheSamePress)
{
    struct Press {
        int status;
        PressTime time;
    };
    const struct {
        const char* what;
        std::vector<Press> presses; // each followed by its release
        int position;
    } cases[] = {
        { "two zones in one cycle", { { 0xB0, { 7, 1 } }, { 0xB1, { 7, 1 } } }, 1 },
        { "two zones in two cycles", { { 0xB0, { 7, 1 } }, { 0xB1, { 8, 1 } } }, 2 },
        { "one zone twice in one cycle", { { 0xB0, { 7, 1 } }, { 0xB0, { 7, 1 } } }, 2 },
        { "two zones 49 ms apart", { { 0xB0, { 1000, 50 } }, { 0xBC, { 1049, 50 } } }, 1 },
        { "two zones 50 ms apart", { { 0xB0, { 1000, 50 } }, { 0xBC, { 1050, 50 } } }, 2 },
        { "another clock", { { 0xB0, { 1000, 50 } }, { 0xBC, { 1000, 1 } } }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetListRig rig;
        Engine::Guard locked = rig.engine->Lock();
        for (const Press& p : c.presses) {
            rig.setList.OnMidi(locked, p.status, kNext, 127, true, p.time);
            rig.setList.OnMidi(locked, p.status, kNext, 0, true, p.time);
        }
        EXPECT_EQ(rig.setList.Position(), c.position);
    }
}
