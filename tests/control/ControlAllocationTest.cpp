// Counts every heap allocation of the process while bound controls are driven from MIDI.
#include "ControlBindings.h"
#include "Core.h"
#include "CoreRig.h"
#include "EditorModel.h"
#include "Engine.h"
#include "OwnerRequests.h"
#include "RecordingMidiPort.h"

#include <gtest/gtest.h>

#include "CountingNew.h"

using namespace velkor;

namespace {

// Binds every control of three sections and sweeps them over MIDI input while heap allocations are
// counted, expecting none. The owner does no more than count the calls it receives, so it adds no
// allocation of its own, and its counters prove afterwards that the bindings really acted. Setup,
// the counted stretch and the checks must stay in that order, since building the rig and binding
// the controls lie outside the promise being tested.
class CountingOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { ++resets; }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { ++editors; }
    void DevicesChanged() noexcept override { }
    void ShowError(std::string_view) override { }
    void ControlsChanged() noexcept override { ++changes; }
    int resets = 0;
    int editors = 0;
    int changes = 0;
};

} // namespace

TEST(ControlAllocations, BoundControlsAndLearningAllocateNothing)
{
    test::CoreRig<RecordingMidiService, CountingOwner> rig(
        std::vector<std::string>{ "In" }, std::vector<std::string>{ "Out" }, 1 << 18);
    ControlBindings& controls = rig.core.Controls();
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().midiInSelection = 1;
        locked.Configuration().midiOutDevice = 0;
        for (Section& s : locked.Keyboard().sections)
            for (Layer& layer : s.instrument.layers)
                layer.active = 1;
        rig.editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        rig.editor.ShowInstrument(locked);
        using Type = ControlSource::Type;
        for (int section = 0; section < 3; ++section) {
            for (int k = 0; k < kControlsPerSection; ++k) {
                const int control = ControlOf(section, static_cast<BindableKind>(k));
                // Controllers and notes alternate by k, and each section listens on its own
                // channel, so no two controls share a source: section 1 with k = 3 gets note 13 on
                // channel index 1.
                controls.Bind(
                    locked, control, { k % 2 == 0 ? Type::Controller : Type::Note, section, 10 + k });
            }
        }
    }
    rig.devices.OpenDevices();

    test::CountEverywhere(true);
    for (int i = 0; i < 300; ++i) {
        const int v = i % 128;
        for (int section = 0; section < 3; ++section) {
            for (int k = 0; k < kControlsPerSection; ++k) {
                const int status = (k % 2 == 0 ? 0xB0 : 0x90) | section;
                rig.router.OnMidiInput(MakeMsg(status, 10 + k, v));
                // The two values add up to 127, so exactly one of them is 64 or more: v = 10 is
                // followed by 117, v = 100 by 27. Switches thus see both halves of their range.
                rig.router.OnMidiInput(MakeMsg(status, 10 + k, 127 - v));
            }
            rig.router.OnMidiInput(MakeMsg(0xB0 | section, 42, v)); // the low half of a pair
        }
        if (i % 50 == 0) {
            Engine::Guard locked = rig.engine->Lock();
            controls.Learn(locked, ControlOf(2, BindableKind::Volume));
        }
    }
    test::CountEverywhere(false);

    // Counting is already off here, so whatever the checks allocate is left out. The counts below
    // keep the zero from passing merely because nothing happened.
    EXPECT_EQ(test::Allocations(), 0);
    EXPECT_GT(rig.owner.changes, 1000); // the controls did change
    EXPECT_GT(rig.owner.editors, 10); // sections were selected
    EXPECT_GT(rig.service.MessageCount(), 1000u);
}
