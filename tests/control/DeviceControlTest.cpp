/*
 * Checks how DeviceControl opens, closes, resets and reconnects the MIDI input and output, using
 * services that record what they are sent. A test writes the device choice into the engine's
 * configuration under a short lock, lets the lock go, calls the device control, and then compares
 * error texts, open ports and the order of logged messages. The input choice counts from 1, with 0
 * for the PC keyboard alone, while the output choice counts from 0, with -1 for none. The
 * reconnect tests change the ports by name and run Reconnect by hand.
 */
#include "ControlFixture.h"
#include "SystemMidiService.h"

#include <ChangingMidiService.h>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

namespace {

// Matches the form of the rig's log: Hex(0xB0 + 15, 0x7B, 0) gives "BF 7B 00", 8 characters and
// the terminator.
std::string Hex(int status, int data1, int data2)
{
    char text[12];
    std::snprintf(text, sizeof text, "%02X %02X %02X", status, data1, data2);
    return text;
}

// What OpenDevices throws, or "" when it does not.
std::string OpenError(DeviceControl& devices)
{
    // Only DeviceError becomes text; another exception type leaves the helper and fails the test.
    try {
        devices.OpenDevices();
    } catch (const DeviceError& e) {
        return e.what();
    }
    return {};
}

const std::string kIn(device::kInputOpenFailed);
const std::string kNoOut(device::kOutputNotSelected);
const std::string kOut(device::kOutputOpenFailed);

} // namespace

TEST(DeviceControl, ErrorTextsListEveryProblem)
{
    struct Case {
        int inSelection;
        bool inFails;
        int outDevice;
        bool outFails;
        std::string text;
        bool inputOpen;
        bool outputOpen;
    };
    // Both devices are tried before anything is thrown: { 1, true, 0, false } reports kIn and yet
    // leaves the output open, and { 1, true, -1, false } gives both texts in one, the input's
    // first. An input choice of 0 or -1 is no error, but an output choice of -1 is.
    const Case cases[] = {
        { 1, false, 0, false, "", true, true }, { 1, false, -1, false, kNoOut, true, false },
        { 0, false, -1, false, kNoOut, false, false }, { -1, false, 0, true, kOut, false, false },
        { 1, false, 0, true, kOut, true, false }, { 1, true, 0, false, kIn, false, true },
        { 1, true, -1, false, kIn + kNoOut, false, false }, { 1, true, 0, true, kIn + kOut, false, false },
        { 2, false, 0, false, kIn, false, true }, // there is no second input
        { 1, false, 3, false, kOut, true, false },
        { 0, false, 0, false, "", false, true }, // only the PC keyboard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.inSelection << (c.inFails ? " fails" : "") << ", out "
                                        << c.outDevice << (c.outFails ? " fails" : ""));
        ControlRig rig;
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().midiInSelection = c.inSelection;
            locked.Configuration().midiOutDevice = c.outDevice;
        }
        rig.ports.SetInputFails(c.inFails);
        rig.ports.SetOutputFails(c.outFails);
        EXPECT_EQ(OpenError(rig.devices), c.text);
        EXPECT_EQ(rig.devices.InputOpen(), c.inputOpen);
        EXPECT_EQ(rig.ports.OpenInputs(), c.inputOpen ? 1 : 0);
        EXPECT_EQ(rig.devices.OutputOpen(), c.outputOpen);
        {
            Engine::Guard locked = rig.engine->Lock();
            EXPECT_EQ(locked.Scheduler().OutputOpen(), c.outputOpen);
        }
    }
}

// A backend's reason for a failed open (RtMidi's error text for an ALSA device) is a
// second line under that open's error; a device of another backend that fails afterwards
// is not given a reason that is not its own.
TEST(DeviceControl, ABackendsReasonIsASecondLineUnderItsOwnOpenError)
{
    const std::string inWhy = "MidiInAlsa::openPort: ALSA error making port connection.";
    const std::string outWhy = "MidiOutAlsa::openPort: ALSA error creating port.";
    auto alsa = std::make_unique<RecordingMidiService>(
        std::vector<std::string>{ "ALSA: Keys" }, std::vector<std::string>{ "ALSA: Module" });
    auto jack = std::make_unique<RecordingMidiService>(
        std::vector<std::string>{ "JACK: keys:out" }, std::vector<std::string>{ "JACK: synth:in" });
    // Taken before the pointers are moved into the vector; the services themselves do not move, so
    // these references still reach them.
    RecordingMidiService& alsaRef = *alsa;
    RecordingMidiService& jackRef = *jack;
    alsaRef.SetInputFails(true, inWhy);
    alsaRef.SetOutputFails(true, outWhy);
    std::vector<std::unique_ptr<MidiService>> backends;
    // The ports are numbered through the backends in this order, so input choice 1 is the ALSA
    // port and 2 the JACK one, while the outputs are 0 and 1.
    backends.push_back(std::move(alsa));
    backends.push_back(std::move(jack));
    SystemMidiService midi(std::move(backends));
    ControlRig rig; // its engine, router and owner; the devices below open from midi
    // Declared after midi and the rig and so destroyed before them, while the service and engine
    // its closing destructor works with still exist.
    DeviceControl devices{ *rig.engine, midi, rig.router, rig.pc, rig.owner };

    struct Case {
        int inSelection;
        int outDevice;
        bool jackFails;
        std::string text;
    };
    // The order of the rows matters: the first fails on ALSA with reasons, the second on JACK
    // without any, so a reason kept from before would appear in the second text. kIn brings its
    // own line break and the input's reason follows it directly; kOut does not, hence the added
    // "\n".
    const Case cases[] = {
        { 1, 0, false, kIn + inWhy + "\n" + kOut + "\n" + outWhy },
        { 2, 1, true, kIn + kOut },
        { 1, 1, false, kIn + inWhy + "\n" },
        { 2, 0, false, kOut + "\n" + outWhy },
        { 2, 1, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.inSelection << ", out " << c.outDevice);
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().midiInSelection = c.inSelection;
            locked.Configuration().midiOutDevice = c.outDevice;
        }
        jackRef.SetInputFails(c.jackFails);
        jackRef.SetOutputFails(c.jackFails);
        EXPECT_EQ(OpenError(devices), c.text);
        devices.CloseDevices();
    }
}

TEST(DeviceControl, LocalControlFollowsTheOptionAtEachEnd)
{
    struct Case {
        int atOpen;
        int atReopen;
        std::vector<std::string> log;
    };
    // Controller 0x7A is local control, 00 for off and 7F for on. With the option set, opening
    // sends 00 and closing sends 7F, and reopening closes first. For { 0, 1 } the first open sends
    // nothing, the close sends 7F by the new value ahead of the reset, and the second open sends
    // 00.
    const Case cases[] = {
        { 1, 1, { "B0 7A 00", "B0 7A 7F", "reset", "close", "B0 7A 00" } }, { 0, 0, { "reset", "close" } },
        { 0, 1,
            { "B0 7A 7F", "reset", "close", "B0 7A 00" } }, // switched on: the new value counts at closing
        { 1, 0, { "B0 7A 00", "reset", "close" } }, // switched off: local control stays off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atOpen << " then " << c.atReopen);
        ControlRig rig;
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().localControl = c.atOpen;
        }
        rig.devices.OpenDevices();
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().localControl = c.atReopen;
        }
        rig.devices.ReopenDevices();
        EXPECT_EQ(rig.Log(), c.log);
    }
}

TEST(DeviceControl, SendersLoseTheOutputBeforeItIsReset)
{
    ControlRig rig;
    rig.Open();
    rig.devices.CloseDevices();
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_FALSE(locked.Scheduler().OutputOpen());
    }
    EXPECT_EQ(rig.ports.OpenOutputs(), 0);
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    {
        Engine::Guard locked = rig.engine->Lock();
        // A delay of 0 asks for the note at once. With no output left in the scheduler it must
        // leave no trace, so the expected log ends at the close.
        locked.Scheduler().SendOrSchedule(MakeMsg(0x90, 60, 100), 0);
    }
    EXPECT_EQ(rig.Log(), (std::vector<std::string>{ "reset", "close" }));
}

TEST(DeviceControl, ReopenClosesADeviceThatIsNoLongerSelected)
{
    ControlRig rig;
    rig.Open();
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().midiInSelection = 0;
    }
    rig.devices.ReopenDevices();
    EXPECT_FALSE(rig.devices.InputOpen());
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    EXPECT_EQ(rig.ports.OpenOutputs(), 1);
}

TEST(DeviceControl, OpeningAgainClosesFirstAndTheDestructorCloses)
{
    ControlRig rig;
    {
        // Lives in an inner block so that its destructor runs while the rig can still be asked.
        // The rig's own devices are not opened here, so the counts belong to this object alone.
        DeviceControl devices(*rig.engine, rig.ports, rig.router, rig.pc, rig.owner);
        devices.OpenDevices();
        devices.OpenDevices();
        EXPECT_EQ(rig.ports.OpenInputs(), 1);
        EXPECT_EQ(rig.ports.OpenOutputs(), 1);
    }
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    EXPECT_EQ(rig.ports.OpenOutputs(), 0);
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_FALSE(locked.Scheduler().OutputOpen());
    }
}

TEST(DeviceControl, ResetAllRunsItsStepsInOrder)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().localControl = 1;
        // The delay counts in steps of 10 ms, so 1000 keeps the note below waiting until ResetAll.
        locked.Keyboard().sections[1].instrument.layers[0].delay = 1000;
    }
    rig.Open();
    rig.Play(0x95, 60, 64); // waits 10 s on section 2's delayed layer
    EXPECT_TRUE(rig.pc.KeyDown(44));
    rig.ports.Clear();

    // The waiting note is sent first, as 95 3C 3F, rather than dropped; then local control goes
    // on, the output is reset and local control goes off again. No "close" may appear, because the
    // chosen devices have not changed.
    rig.devices.ResetAll();

    // The devices are still the ones chosen: both stay open, and the output is sent what
    // closing and opening it would send.
    std::vector<std::string> expected = { "95 3C 3F", "B0 7A 7F", "reset", "B0 7A 00" };
    // A channel gets all three messages before the next one starts: all notes off, all sound off,
    // reset controllers.
    for (int c = 0; c < 16; ++c) {
        expected.push_back(Hex(0xB0 + c, 0x7B, 0));
        expected.push_back(Hex(0xB0 + c, 0x78, 0));
        expected.push_back(Hex(0xB0 + c, 0x79, 0));
    }
    // Sections 1 and 3 at once; section 2 after its layer's delay.
    for (int ch : { 0, 10 })
        for (const char* m : { "C%X 00", "E%X 00 40", "B%X 07 40", "B%X 5B 00", "B%X 5D 00" }) {
            // Each format takes the channel as one hexadecimal digit: 10 turns "C%X 00" into "CA
            // 00". A channel above 15 would give two digits and a wrong text.
            char text[12];
            std::snprintf(text, sizeof text, m, ch);
            expected.emplace_back(text);
        }
    EXPECT_EQ(rig.Log(), expected);
    EXPECT_TRUE(rig.devices.InputOpen());
    // This is a count of opens, so a close followed by a new open would give 2, which InputOpen()
    // could not tell.
    EXPECT_EQ(rig.ports.InputsOpened(), 1); // never closed
    EXPECT_EQ(rig.pc.Held()[44], 0);
    Engine::Guard locked = rig.engine->Lock();
    // Section 2's five settings wait out its layer's delay as notes do, so they are still queued
    // and missing from the log above.
    EXPECT_EQ(locked.Scheduler().Pending(), 5);
}

TEST(DeviceControl, ResetAllShowsAFailedReopenAndStillReleasesTheKeys)
{
    // Devices chosen anew that are not there (input 2, output 1) or fail to open.
    struct Case {
        int inSelection;
        int outDevice;
        bool outputFails;
        std::string error;
    };
    // ResetAll hands the text to the owner instead of throwing. An output that is chosen but not
    // there counts as a failed open, and -1 as none selected.
    const Case cases[] = {
        { 1, 1, false, kOut },
        { 1, 1, true, kOut },
        { 1, -1, false, kNoOut },
        { 2, -1, false, kIn + kNoOut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ControlRig rig;
        rig.Open();
        EXPECT_TRUE(rig.pc.KeyDown(16));
        rig.ports.Clear();
        rig.ports.SetOutputFails(c.outputFails);
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().midiInSelection = c.inSelection;
            locked.Configuration().midiOutDevice = c.outDevice;
        }

        rig.devices.ResetAll();

        EXPECT_EQ(rig.owner.Errors(), std::vector<std::string>{ c.error });
        // The old output is reset and closed because the choice changed. As none took its place,
        // the silence and the section settings are not sent.
        EXPECT_EQ(rig.Log(), (std::vector<std::string>{ "reset", "close" })); // no channel messages
        EXPECT_EQ(rig.pc.Held()[16], 0);
        EXPECT_FALSE(rig.devices.OutputOpen());
        EXPECT_FALSE(rig.router.ResetPending());
    }
}

namespace {

// Device control over ports that come and go: "Keys" in, "Module" out, others beside.
struct ChangingRig : test::CoreRig<test::ChangingMidiService, test::RecordingOwner> {
    test::ChangingMidiService& ports = service;

    ChangingRig()
        : CoreRig(std::vector<std::string>{ "Pads", "Keys" }, std::vector<std::string>{ "Module", "Synth" })
    {
        {
            // Input choice 2 is "Keys", at index 1 of the list above, and output 0 is "Module".
            Engine::Guard locked = engine->Lock();
            locked.Configuration().midiInSelection = 2;
            locked.Configuration().midiOutDevice = 0;
        }
        devices.OpenDevices();
        devices.Watch();
        // Emptied last, so a test sees only the messages that follow its own port changes.
        ports.Clear();
    }
    // The owner thread's part: every piece of news runs Reconnect.
    void Reconnect(int expectedNews)
    {
        // The owner's count runs on from call to call, so expectedNews is the total so far: 1
        // after the first port change, 2 after the second.
        EXPECT_EQ(owner.deviceChanges.load(), expectedNews);
        devices.Reconnect();
    }
    ByteList Sent() const
    {
        ByteList bytes;
        for (ShortMsg msg : ports.Sent())
            bytes.push_back(MessageBytes(msg));
        return bytes;
    }
};

// What a returning output gets: the silence of Reset, then every section's settings.
ByteList Comeback()
{
    ByteList expected;
    // 16 channels with three controllers make 48 messages, and three sections with five settings
    // make 15, so 63 in all. This holds for sections with their initial settings and no delay.
    for (int c = 0; c < 16; ++c)
        for (int controller : { 123, 120, 121 })
            expected.push_back({ 0xB0 + c, controller, 0 });
    for (int ch : { 0, 5, 10 }) {
        const ByteList apply = { { 0xC0 + ch, 0 }, { 0xE0 + ch, 0, 64 }, { 0xB0 + ch, 7, 64 },
            { 0xB0 + ch, 91, 0 }, { 0xB0 + ch, 93, 0 } };
        expected.insert(expected.end(), apply.begin(), apply.end());
    }
    return expected;
}

} // namespace

TEST(DeviceReconnect, OutputThatReturnsIsSilencedGivenEverySectionAndPlays)
{
    using State = DeviceWatch::State;
    ChangingRig rig;
    EXPECT_EQ(rig.devices.OutputState(), State::Connected);
    EXPECT_EQ(rig.devices.OutputName(), "Module");

    rig.ports.Remove("Module");
    rig.Reconnect(1);
    EXPECT_EQ(rig.devices.OutputState(), State::Waiting);
    EXPECT_FALSE(rig.devices.OutputOpen());
    rig.ports.Play(MakeMsg(0x90, 60, 100)); // nowhere to play: dropped
    EXPECT_TRUE(rig.Sent().empty());

    rig.ports.Add("Other", false); // not the one waited for
    rig.Reconnect(2);
    EXPECT_EQ(rig.devices.OutputState(), State::Waiting);

    rig.ports.Add("Module", false); // back, at a new index
    rig.Reconnect(3);
    EXPECT_EQ(rig.devices.OutputState(), State::Connected);
    EXPECT_EQ(rig.Sent(), Comeback());
    {
        Engine::Guard locked = rig.engine->Lock();
        EXPECT_EQ(locked.Configuration().midiOutDevice, 0);
    }
    EXPECT_EQ(rig.ports.OutputName(0), "Module");

    rig.ports.Clear();
    rig.ports.Play(MakeMsg(0x90, 60, 100));
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 60, 0x7E } }));
    // Clear() empties the record but not these counters. Both notes count as input, the dropped
    // one too, while the output counts the 63 messages of the return and the one note that got
    // through, 64.
    EXPECT_EQ(rig.devices.Activity().in.load(), 2u);
    EXPECT_EQ(rig.devices.Activity().out.load(), Comeback().size() + 1);
}

TEST(DeviceReconnect, InputThatReturnsPlaysAgainAndResetOpensByName)
{
    using State = DeviceWatch::State;
    ChangingRig rig;
    rig.ports.Remove("Keys");
    rig.Reconnect(1);
    EXPECT_EQ(rig.devices.InputState(), State::Waiting);
    EXPECT_EQ(rig.devices.OutputState(), State::Connected);
    EXPECT_FALSE(rig.devices.InputOpen());
    rig.ports.Add("Keys", true);
    rig.Reconnect(2);
    EXPECT_EQ(rig.devices.InputState(), State::Connected);
    EXPECT_TRUE(rig.Sent().empty()); // the output stayed: nothing is sent again
    rig.ports.Play(MakeMsg(0x90, 62, 100));
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 62, 0x7E } }));

    // Reset while the output is gone and another port took its index: the error, no
    // stranger opened in its place, and the device found by name once it is back.
    rig.ports.Remove("Module");
    // Added before Reconnect has run for the removal, so ResetAll itself has to find that the
    // chosen name is gone. The error is the failed open and not the missing choice, because a
    // device is still chosen.
    rig.ports.Add("Stranger", false);
    rig.devices.ResetAll();
    EXPECT_EQ(rig.owner.Errors(), std::vector<std::string>{ kOut });
    EXPECT_EQ(rig.devices.OutputState(), State::Waiting);
    EXPECT_FALSE(rig.devices.OutputOpen());
    rig.ports.Clear();
    rig.ports.Add("Module", false);
    rig.devices.Reconnect();
    EXPECT_EQ(rig.devices.OutputState(), State::Connected);
    EXPECT_EQ(rig.Sent(), Comeback());
}

TEST(DeviceReconnect, NothingChosenStaysNone)
{
    ChangingRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().midiInSelection = 0;
        locked.Configuration().midiOutDevice = -1;
    }
    EXPECT_EQ(OpenError(rig.devices), kNoOut);
    // This port has the name of the input that was open before. It must not be taken, since the
    // choice of 0 has replaced that name.
    rig.ports.Add("Keys", true);
    rig.devices.Reconnect();
    EXPECT_EQ(rig.devices.InputState(), DeviceWatch::State::None);
    EXPECT_EQ(rig.devices.OutputState(), DeviceWatch::State::None);
    EXPECT_FALSE(rig.devices.InputOpen());
}

// The configuration names devices that are not there at start: each is waited for by its
// name, as one that went away, opened when it appears, and forgotten once another choice
// is made.
TEST(DeviceReconnect, DevicesMissingAtStartAreWaitedForAndOpenedWhenTheyAppear)
{
    using State = DeviceWatch::State;
    test::ChangingMidiService ports{ { "Pads" }, { "Synth" } };
    test::RecordingOwner owner;
    Core core{ ports, owner };
    Engine* const engine = &core.GetEngine();
    DeviceControl& devices = core.Devices();
    {
        Engine::Guard locked = engine->Lock();
        locked.Configuration().midiInSelection = -1; // as the configuration file leaves them
        locked.Configuration().midiOutDevice = -1;
    }
    // Comes before OpenDevices, which then has names to wait for where the configuration holds -1.
    // Waiting does not hide the error: the output is still reported as not selected.
    devices.ExpectMissing("Keys", "Module");
    EXPECT_EQ(OpenError(devices), kNoOut);
    EXPECT_EQ(devices.InputState(), State::Waiting);
    EXPECT_EQ(devices.OutputState(), State::Waiting);
    EXPECT_EQ(devices.InputName(), "Keys");
    EXPECT_EQ(devices.OutputName(), "Module");
    devices.Watch();

    ports.Add("Keys", true);
    devices.Reconnect();
    EXPECT_EQ(devices.InputState(), State::Connected);
    {
        Engine::Guard locked = engine->Lock();
        EXPECT_EQ(ports.InputName(locked.Configuration().midiInSelection - 1), "Keys"); // its index now
    }
    ports.Add("Module", false);
    devices.Reconnect();
    EXPECT_EQ(devices.OutputState(), State::Connected);
    {
        Engine::Guard locked = engine->Lock();
        EXPECT_EQ(ports.OutputName(locked.Configuration().midiOutDevice), "Module");
    }
    ports.Clear();
    ports.Play(MakeMsg(0x90, 60, 100));
    ASSERT_FALSE(ports.Sent().empty());
    EXPECT_EQ(MessageBytes(ports.Sent().back()), (std::vector<int>{ 0x90, 60, 0x7E }));

    // The PC keyboard alone chosen: the input is no longer waited for.
    devices.CloseDevices();
    // The empty name means no output is waited for. The output index found above is still
    // configured, so the open below succeeds without an error.
    devices.ExpectMissing("Keys", "");
    {
        Engine::Guard locked = engine->Lock();
        locked.Configuration().midiInSelection = 0;
    }
    EXPECT_EQ(OpenError(devices), "");
    EXPECT_EQ(devices.InputState(), State::None);
    EXPECT_FALSE(devices.ExpectsMissing());
}

// A device that keeps refusing is tried a second apart at first, then less and less often,
// never less than once every 8 s.
TEST(DeviceReconnect, ARefusedDeviceIsTriedLessOftenUpToALimit)
{
    using std::chrono::seconds;
    // From the first failure on the wait doubles, 2^(n - 1) seconds: 3 failures give 4 s and 4
    // give 8 s, the limit. A count of 40 would mean 2^39, too much for a 32-bit shift, and -1 has
    // no power to use, so both ends need a bound.
    const struct {
        int failed;
        seconds wait;
    } cases[] = { { 0, seconds(1) }, { 1, seconds(1) }, { 2, seconds(2) }, { 3, seconds(4) },
        { 4, seconds(8) }, { 5, seconds(8) }, { 40, seconds(8) }, { -1, seconds(1) } };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceControl::RetryWait(c.failed), c.wait) << c.failed << " failed tries";
}
