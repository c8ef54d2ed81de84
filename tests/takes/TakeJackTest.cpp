// A take through the program's real path on a private JACK server: the router's and the
// output's hooks stamp with JACK frames, so the file has the direct layer at the note's
// time and the delayed layer exactly its delay later.
#include "Core.h"
#include "Engine.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "OwnerRequests.h"
#include "TakeRecorder.h"

#include "TakeReader.h"

#include <gtest/gtest.h>

using namespace velkor;
using namespace std::chrono_literals;

namespace {

// Core needs an owner to call back. This one ignores every request, since the test reads its
// results from the recorded file alone.
class QuietOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override { }
    void ShowError(std::string_view) override { }
};

} // namespace

TEST(TakeJack, ADelayedLayerLiesAtItsDelayFromTheNoteThatCausedIt)
{
    VELKOR_NEED_MIDO();
    VELKOR_REQUIRE_JACKD();
    velkor::test::JackTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    velkor::test::JackTestClient client("keys", "synth");
    ASSERT_TRUE(client.Open()) << client.Error();

    velkor::test::TempFolder folder;
    TakeRecorder::Options options;
    options.folder = folder.Path();
    options.silence = 1500ms; // longer than the delayed layer's 250 ms
    options.poll = 1ms;
    options.idlePoll = 1ms;
    // Declared before the Core that is given its address, so it is destroyed after it.
    TakeRecorder recorder(options);
    recorder.Start();

    JackMidiService service;
    QuietOwner owner;
    Core core(service, owner);
    Engine* const engine = &core.GetEngine();
    EditorModel& editor = core.Editor();
    DeviceControl& devices = core.Devices();
    // The recorder is attached before the devices open, so it is in place for the first note.
    core.RecordTakes(&recorder);
    {
        // The guard lives only in this block: the lock is released before ticking starts and the
        // devices are opened.
        Engine::Guard locked = engine->Lock();
        Section& section = locked.Keyboard().sections[0];
        section.active = 1;
        section.lowKey = 0;
        section.highKey = 127;
        section.instrument.layers[0].active = 1;
        section.instrument.layers[1].active = 1;
        // Delay counts in ticks of 10 ms, so 25 of them make 250 ms.
        section.instrument.layers[1].delay = 25; // 250 ms
        editor.Bind(&section.instrument);
        editor.ShowInstrument(locked);
        // The input selection is one-based, hence i + 1, while the output device below is the
        // plain index.
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == client.OutputDevice())
                locked.Configuration().midiInSelection = i + 1;
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == client.InputDevice())
                locked.Configuration().midiOutDevice = i;
    }
    engine->StartTicking();
    ASSERT_NO_THROW(devices.OpenDevices());

    client.Send({ 0x90, 60, 100 }, 100);
    // The note-off waits until the recorder reports a take under way, which shows that the note-on
    // has reached it.
    ASSERT_TRUE(velkor::test::WaitFor([&] { return recorder.Recording(); }));
    client.Send({ 0x80, 60, 0 }, 7);
    // The take is written only after 1500 ms of silence, so the wait has to be much longer than
    // that.
    ASSERT_TRUE(velkor::test::WaitFor([&] { return recorder.TakesWritten() == 1; }, 30s));
    // The devices close first, so no more MIDI comes in while the engine and then the recorder are
    // stopped.
    devices.CloseDevices();
    engine->StopTicking();
    recorder.Stop();

    const auto takes = TakeRecorder::Takes(folder.Path());
    ASSERT_EQ(takes.size(), 1u);
    const velkor::test::ReadTake take = velkor::test::ReadWithMido(takes[0]);
    ASSERT_TRUE(take.ok) << take.header;
    // Ticks in a take are never negative, so -1 marks a note that wasn't found and fails the
    // checks below.
    long long noteIn = -1;
    long long direct = -1;
    long long delayed = -1;
    for (const auto& e : take.Of(1))
        if (e.value == "90 3c 64")
            noteIn = e.tick;
    // Layer 1 on channel 0, layer 2 on channel 1.
    for (const auto& e : take.Of(2)) {
        // A note-on with velocity 0 is a note-off, so it must not overwrite the tick of the real
        // onset.
        if (e.value.rfind("90 3c", 0) == 0 && e.value != "90 3c 00")
            direct = e.tick;
        if (e.value.rfind("91 3c", 0) == 0 && e.value != "91 3c 00")
            delayed = e.tick;
    }
    ASSERT_GE(noteIn, 0);
    ASSERT_GE(direct, 0);
    ASSERT_GE(delayed, 0);
    // One tick, about half a millisecond, is allowed because each time is rounded to a tick on its
    // own.
    EXPECT_NEAR(direct, noteIn, 1);
    // 0.25 s at 1920 ticks a second is 480.
    EXPECT_NEAR(delayed - noteIn, 480, 1); // 250 ms
}
