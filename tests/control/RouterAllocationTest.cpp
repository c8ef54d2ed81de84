// Counts every heap allocation of the process while input is routed.
#include "Core.h"
#include "CoreRig.h"
#include "EditorModel.h"
#include "Engine.h"
#include "OwnerRequests.h"
#include "RecordingMidiPort.h"
#include "SetListPlayer.h"

#include <gtest/gtest.h>

#include "CountingNew.h"

using namespace velkor;

namespace {

// Three tests feed MIDI messages to the router while allocation counting is on, and expect a count
// of zero. They share a shape: set the configuration under the engine lock, open the devices, turn
// counting on, play a loop, turn it off, then check. The order matters, because building strings,
// vectors and rigs allocates and has to be over before counting starts. The owner below only adds
// to integers, so its callbacks add nothing to the count, and its totals show that the captures
// and song switches really took place.
class CountingOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { ++resets; }
    void RedrawField(int) noexcept override { ++redraws; }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override { }
    void ShowError(std::string_view) override { }
    void SetListChanged() noexcept override { ++switches; }
    int resets = 0;
    int redraws = 0;
    int switches = 0;
};

} // namespace

// Mixes notes, controllers, wheel, clock, captures and computer keys in one loop, so a zero at the
// end covers them together.
TEST(RouterAllocations, PlayingAndCapturingAllocateNothing)
{
    test::CoreRig<RecordingMidiService, CountingOwner> rig(
        std::vector<std::string>{ "In" }, std::vector<std::string>{ "Out" }, 1 << 18);
    {
        Engine::Guard locked = rig.engine->Lock();
        // The input selection counts from one and the output device from zero, so 1 and 0 both
        // name the first port.
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
        locked.Configuration().bankSelect = 1;
        locked.Configuration().lastDigitOnly = 1;
        for (Section& s : locked.Keyboard().sections) {
            s.active = 1;
            for (int i = 0; i < kLayerCount; ++i) {
                s.instrument.layers[static_cast<std::size_t>(i)].active = 1;
                // Delays grow by 3 per layer: layer 0 gets 0 and layer 3 gets 9. Delayed layers
                // leave work for the scheduler, so the Tick in the loop is measured too.
                s.instrument.layers[static_cast<std::size_t>(i)].delay = i * 3;
            }
        }
        rig.editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        rig.editor.ShowInstrument(locked);
    }
    rig.devices.OpenDevices();
    // Through the input port's handler, as a backend plays it: the activity counters too.
    const std::vector<MidiInputHandler*> handlers = rig.service.StartedHandlers();
    // Must be fatal: front() on an empty vector is undefined.
    ASSERT_EQ(handlers.size(), 1u);
    MidiInputHandler& input = *handlers.front();

    test::CountEverywhere(true);
    for (int i = 0; i < 500; ++i) {
        // Keeps the value in MIDI's data range 0 to 127. It includes 0, which makes a 0x90 message
        // a note-off.
        const int v = i % 128;
        for (int status : { 0x90, 0x80, 0x95, 0x85, 0xA0, 0xD0, 0xD4 })
            input.OnMidiInput(MakeMsg(status, 30 + i % 70, v));
        input.OnMidiInput(MakeMsg(0xB0, 1, v));
        input.OnMidiInput(MakeMsg(0xB0, 64, v));
        input.OnMidiInput(MakeMsg(0xB5, 10, v));
        input.OnMidiInput(MakeMsg(0xE0, 0, v));
        input.OnMidiInput(MakeMsg(0xE6, 0, v));
        input.OnMidiInput(MakeMsg(0x99, 36, v));
        input.OnMidiInput(MakeMsg(0xF8, 0));
        // Captures: program digit by digit, both bank halves, velocity.
        input.OnMidiInput(MakeMsg(0xC0 | (i & 3), v));
        // The status picks the channel: 0xB1 is channel 2, 0xB2 channel 3 and 0xB3 channel 4.
        input.OnMidiInput(MakeMsg(0xB1, 0, v));
        input.OnMidiInput(MakeMsg(0xB2, 32, v));
        input.OnMidiInput(MakeMsg(0xB3, 7, v));
        rig.pc.KeyDown(44);
        rig.pc.KeyUp(44);
        rig.pc.KeyDown(57);
        rig.pc.KeyUp(57);
        // Taken last and released at the end of the pass, so the next pass's messages find the
        // lock free.
        Engine::Guard locked = rig.engine->Lock();
        locked.Scheduler().Tick();
    }
    test::CountEverywhere(false);

    EXPECT_EQ(test::Allocations(), 0);
    // Per pass: 7 from the status list, 7 single messages and 4 captures make 18. The computer
    // keys do not pass through this handler and are not in the sum.
    EXPECT_EQ(rig.devices.Activity().in.load(), 500u * 18); // every message played above
    // One redraw for each of the 4 captures in 500 passes; the other messages ask for none.
    EXPECT_EQ(rig.owner.redraws, 2000);
    EXPECT_GT(rig.service.MessageCount(), 10000u);
}

TEST(RouterAllocations, SwitchingSongsFromMidiAllocatesNothing)
{
    test::CoreRig<RecordingMidiService, CountingOwner> rig(
        std::vector<std::string>{ "In" }, std::vector<std::string>{ "Out" }, 1 << 18);
    SetListPlayer& setList = rig.core.SetList();
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
    }
    {
        // Songs whose names are too long for any small-string buffer, one that failed.
        std::vector<SetListEntry> songs(8);
        for (std::size_t i = 0; i < songs.size(); ++i) {
            songs[i].file = "/a folder with a long name/song number " + std::to_string(i) + ".vka";
            Instrument& instrument = songs[i].state.sections[0].instrument;
            // A different program per song, so that a switch changes what is sent.
            instrument.layers[0].program = static_cast<int>(i);
            // A delayed layer with the wheel on vibrato: pending settings and a held wheel
            // for every switch to drop and release.
            instrument.layers[1].active = 1;
            instrument.layers[1].delay = 5 + static_cast<int>(i);
            instrument.layers[1].bendUp = static_cast<std::int32_t>(BendAssignment::Vibrato);
            SetText(songs[i].state.sections[0].instrument.name, "Instrument of song " + std::to_string(i));
        }
        songs[5].error = "Bad version of 'all in one' file.";
        // Declared after songs, so the lock is released before the vector is destroyed, and both
        // happen before counting starts.
        Engine::Guard locked = rig.engine->Lock();
        setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        // Next on controller 80, previous on 81, and select by program change on channel 16, whose
        // status byte is 0xCF.
        setList.SetControls(locked, { 80, 81, 16 });
        // Comes before Bind and ShowInstrument, so the editor starts on the first song's
        // instrument.
        setList.Select(locked, 0);
        rig.editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        rig.editor.ShowInstrument(locked);
    }
    rig.router.AttachSetList(&setList);
    rig.devices.OpenDevices();

    test::CountEverywhere(true);
    for (int i = 0; i < 200; ++i) {
        rig.router.OnMidiInput(MakeMsg(0x90, 60, 100)); // held across the switch
        rig.router.OnMidiInput(MakeMsg(0x93, 60, 100)); // and on another master channel
        rig.router.OnMidiInput(MakeMsg(0xE0, 0, 0x70)); // the wheel, and through section 1's channel
        rig.router.OnMidiInput(MakeMsg(0xE4, 0, 0x10));
        // Eight passes step forward, then eight step back. Pass 4 ends by selecting index 4, so
        // the press in pass 5 steps onto index 5, the failed song.
        rig.router.OnMidiInput(MakeMsg(0xB0, i % 16 < 8 ? 80 : 81, 127));
        rig.router.OnMidiInput(MakeMsg(0xB1, i % 16 < 8 ? 80 : 81, 127)); // the same press, another zone
        rig.router.OnMidiInput(MakeMsg(0xB0, i % 16 < 8 ? 80 : 81, 127)); // a repeat
        rig.router.OnMidiInput(MakeMsg(0xB0, i % 16 < 8 ? 80 : 81, 0));
        rig.router.OnMidiInput(MakeMsg(0xB1, i % 16 < 8 ? 80 : 81, 0));
        rig.router.OnMidiInput(MakeMsg(0x80, 60, 0));
        rig.router.OnMidiInput(MakeMsg(0x83, 60, 0));
        // Indexes run from 0 to 8 and the list ends at 7, so 8 matches no entry and leaves the
        // position alone.
        rig.router.OnMidiInput(MakeMsg(0xCF, i % 9)); // select, also past the end
        Engine::Guard locked = rig.engine->Lock();
        locked.Scheduler().Tick();
        LeaveState(locked); // as a file load or Clear does
    }
    test::CountEverywhere(false);

    EXPECT_EQ(test::Allocations(), 0);
    // There is one select per pass, 200 at most, so a higher count needs the controller presses to
    // have switched songs as well.
    EXPECT_GT(rig.owner.switches, 200); // the switches did happen
    EXPECT_GT(rig.service.MessageCount(), 3000u);
}

// Plays the same captures twice per pass, first with the engine lock free and then with it held,
// so both the direct and the deferred path are counted.
TEST(RouterAllocations, CapturesOnTheRealTimePathAllocateNothing)
{
    auto engine = std::make_unique<Engine>();
    RecordingMidiService ports({ "In" }, { "Out" }, 1 << 16);
    CountingOwner owner;
    EditorModel editor;
    InputRouter router(*engine, editor, owner);
    PcKeyboard pc(*engine, router);
    // Built last from the objects above and so destroyed first, while they still exist.
    DeviceControl devices(*engine, ports, router, pc, owner);
    {
        Engine::Guard locked = engine->Lock();
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
        locked.Configuration().bankSelect = 1;
        locked.Configuration().lastDigitOnly = 1;
        locked.Configuration().programFromOne = 1;
        editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        editor.ShowInstrument(locked);
    }
    devices.OpenDevices();

    const auto capture = [&](int i) {
        const int v = i % 128;
        router.OnRealtimeInput(MakeMsg(0xC0 | (i & 3), v), static_cast<std::uint32_t>(i));
        router.OnRealtimeInput(MakeMsg(0xB1, 0, v), 0);
        router.OnRealtimeInput(MakeMsg(0xB2, 32, v), 0);
        router.OnRealtimeInput(MakeMsg(0xB3, 7, v), 0);
        router.OnCycle(); // the end of the cycle's input
    };
    test::CountEverywhere(true);
    for (int i = 0; i < 300; ++i) {
        capture(i); // the real-time thread gets the lock
        // This same thread holds the lock during the second capture, so the router has to put the
        // messages aside; waiting for the lock here would never end.
        Engine::Guard busy = engine->Lock();
        capture(i); // busy: waits in the inbox and is played as the holder lets go
        // Plays the four deferred messages while counting is still on, so their handling is
        // measured and they do not pile up over the passes.
        busy.PlayWaiting();
    }
    test::CountEverywhere(false);

    EXPECT_EQ(test::Allocations(), 0);
    // Only the second capture of a pass is deferred: 300 times 4 messages.
    EXPECT_EQ(router.Deferred(), 300u * 4);
    // Direct and deferred captures both redraw, 4 + 4 per pass, so a lost deferred message would
    // show here.
    EXPECT_EQ(owner.redraws, 300 * 8);
    const Engine::Guard locked = engine->Lock();
    // The last pass has i = 299, and 299 % 128 is 43. Controller 7 on channel 4 sets the layer at
    // index 3.
    EXPECT_EQ(locked.Keyboard().CurrentSection().instrument.layers[3].velocity, 299 % 128);
    EXPECT_TRUE(editor.Captured(editor::kLayers[3].velocity)); // its text is the window's to make
}
