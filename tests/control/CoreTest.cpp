// The core on its own: what it wires without being told, and what the owner thread runs.
#include "ControlFixture.h"

#include <ChangingMidiService.h>
#include <ControlBindings.h>
#include <SetListPlayer.h>

#include <gtest/gtest.h>

#include <vector>

using namespace velkor;
using velkor::test::ControlRig;

// Nothing but the core is built: the set list's controller and a control bound to the
// keyboard take their messages out of the master keyboard's input, and the reset the
// control asks for runs on the owner thread, then plays what waited.
TEST(Core, SetListAndBoundControlsPlayWithNoFurtherWiring)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        std::vector<SetListEntry> songs(2);
        songs[1].state.sections[0].instrument.layers[0].program = 7;
        rig.core.SetList().Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        rig.core.SetList().SetControls(locked, { 80, SetListControls::kOff, 0 });
        rig.core.SetList().Select(locked, 0);
        rig.core.Controls().Bind(locked, kResetControl, { ControlSource::Type::Controller, 0, 85 });
    }
    rig.Open();

    rig.Play(0xB0, 80, 127);
    EXPECT_EQ(rig.core.SetList().Position(), 1);
    EXPECT_EQ(rig.owner.setListChanges.load(), 1);
    EXPECT_EQ(rig.Text(1044), "7"); // the editor shows the new song

    rig.Play(0xB0, 85, 127);
    rig.Play(0x90, 60, 40);
    EXPECT_EQ(rig.owner.resetRequests.load(), 1);
    EXPECT_TRUE(rig.router.ResetPending());
    rig.ports.Clear();
    rig.core.RunReset(); // the owner thread's part
    EXPECT_FALSE(rig.router.ResetPending());
    ASSERT_FALSE(rig.Sent().empty());
    EXPECT_EQ(rig.Sent().back(), (std::vector<int>{ 0x90, 60, 0x67 }));
}

// Once the core has closed its devices for good (the window has ended), a port that comes
// back opens nothing, though the news of it still reaches the owner.
TEST(Core, DevicesClosedForGoodStayClosedWhenTheirPortsComeBack)
{
    test::ChangingMidiService ports{ { "Keys" }, { "Module" } };
    test::RecordingOwner owner;
    Core core{ ports, owner };
    {
        Engine::Guard locked = core.GetEngine().Lock();
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
    }
    core.Start();
    core.OpenDevices();
    core.Watch();

    ports.Remove("Keys");
    ASSERT_TRUE(core.Reconnect());
    EXPECT_FALSE(core.Devices().InputOpen());
    EXPECT_TRUE(core.Devices().OutputOpen());

    core.CloseDevices();
    ports.Add("Keys", true);
    EXPECT_EQ(owner.deviceChanges.load(), 2);
    EXPECT_FALSE(core.Reconnect());
    EXPECT_FALSE(core.Devices().InputOpen());
    EXPECT_FALSE(core.Devices().OutputOpen());
}
