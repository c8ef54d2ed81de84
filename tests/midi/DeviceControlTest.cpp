/*
 * Drives DeviceControl against recorded ports and checks what opens, what is reported and in which
 * order messages, resets and closes reach the output. Each test sets the configuration through the
 * engine lock, calls open, reopen, close or reset, then compares the rig's log and open-port
 * counts. The device state and the scheduler's output must agree throughout: the scheduler has an
 * output just while the device is open.
 */
#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace velkor;
using velkor::test::ControlRig;

namespace {

std::string Hex(int status, int data1, int data2)
{
    // Three pairs of hex digits with two spaces need 8 characters and the terminator, as long as
    // each value fits in a byte.
    char text[12];
    std::snprintf(text, sizeof text, "%02X %02X %02X", status, data1, data2);
    return text;
}

// What OpenDevices throws, or "" when it does not.
std::string OpenError(DeviceControl& devices)
{
    try {
        devices.OpenDevices();
    } catch (const DeviceError& e) {
        return e.what();
    }
    return {};
}

// Held as std::string so that the cases can join two texts with +.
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
    // Input selections count from 1, and 0 or -1 opens none without complaint. Output devices
    // count from 0, and -1 is an error of its own. A failure at one end does not stop the other
    // from opening, and the input's text comes first.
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
        // The temporary guard lasts for this one statement, so the lock is free again before the
        // devices are opened.
        rig.engine->Lock().config.midiInSelection = c.inSelection;
        rig.engine->Lock().config.midiOutDevice = c.outDevice;
        rig.ports.SetInputFails(c.inFails);
        rig.ports.SetOutputFails(c.outFails);
        EXPECT_EQ(OpenError(rig.devices), c.text);
        EXPECT_EQ(rig.devices.InputOpen(), c.inputOpen);
        EXPECT_EQ(rig.ports.OpenInputs(), c.inputOpen ? 1 : 0);
        EXPECT_EQ(rig.devices.OutputOpen(), c.outputOpen);
        EXPECT_EQ(rig.engine->Lock().scheduler.OutputOpen(), c.outputOpen);
    }
}

TEST(DeviceControl, LocalControlFollowsTheOptionAtEachEnd)
{
    struct Case {
        int atOpen;
        int atReopen;
        std::vector<std::string> log;
    };
    // Controller 0x7A switches local control. In the first case opening sends 00, reopening sends
    // 7F before the reset and close, and the new open sends 00 again.
    const Case cases[] = {
        { 1, 1, { "B0 7A 00", "B0 7A 7F", "reset", "close", "B0 7A 00" } }, { 0, 0, { "reset", "close" } },
        { 0, 1,
            { "B0 7A 7F", "reset", "close", "B0 7A 00" } }, // switched on: the new value counts at closing
        { 1, 0, { "B0 7A 00", "reset", "close" } }, // switched off: local control stays off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atOpen << " then " << c.atReopen);
        ControlRig rig;
        rig.engine->Lock().config.localControl = c.atOpen;
        rig.devices.OpenDevices();
        rig.engine->Lock().config.localControl = c.atReopen;
        rig.devices.ReopenDevices();
        EXPECT_EQ(rig.Log(), c.log);
    }
}

TEST(DeviceControl, SendersLoseTheOutputBeforeItIsReset)
{
    ControlRig rig;
    rig.Open();
    rig.devices.CloseDevices();
    EXPECT_FALSE(rig.engine->Lock().scheduler.OutputOpen());
    EXPECT_EQ(rig.ports.OpenOutputs(), 0);
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    {
        // The braces release the lock before the log is read. The undelayed note must not show up
        // there, as the scheduler no longer has a port.
        Engine::Guard locked = rig.engine->Lock();
        locked.scheduler.SendOrSchedule(MakeMsg(0x90, 60, 100), 0);
    }
    EXPECT_EQ(rig.Log(), (std::vector<std::string>{ "reset", "close" }));
}

TEST(DeviceControl, ReopenClosesADeviceThatIsNoLongerSelected)
{
    ControlRig rig;
    rig.Open();
    rig.engine->Lock().config.midiInSelection = 0;
    rig.devices.ReopenDevices();
    EXPECT_FALSE(rig.devices.InputOpen());
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    EXPECT_EQ(rig.ports.OpenOutputs(), 1);
}

TEST(DeviceControl, OpeningAgainClosesFirstAndTheDestructorCloses)
{
    ControlRig rig;
    {
        // The rig's own DeviceControl stays closed here, so the port counts below belong to this
        // one alone.
        DeviceControl devices(*rig.engine, rig.ports, rig.router, rig.pc, rig.owner);
        devices.OpenDevices();
        devices.OpenDevices();
        EXPECT_EQ(rig.ports.OpenInputs(), 1);
        EXPECT_EQ(rig.ports.OpenOutputs(), 1);
    }
    EXPECT_EQ(rig.ports.OpenInputs(), 0);
    EXPECT_EQ(rig.ports.OpenOutputs(), 0);
    EXPECT_FALSE(rig.engine->Lock().scheduler.OutputOpen());
}

TEST(DeviceControl, ResetAllRunsItsStepsInOrder)
{
    ControlRig rig;
    rig.engine->Lock().config.localControl = 1;
    rig.engine->Lock().keyboard.sections[1].instrument.layers[0].delay = 1000;
    rig.Open();
    // Velocity 64 becomes 127 * 64 >> 7 = 63, the 3F that heads the expected log: the reset sends
    // the waiting note out early instead of leaving it in the wheel.
    rig.Play(0x95, 60, 64); // waits 10 s on section 2's delayed layer
    EXPECT_TRUE(rig.pc.KeyDown(44));
    // Forget what opening and the key press sent, so that the log begins with ResetAll.
    rig.ports.Clear();

    rig.devices.ResetAll();

    std::vector<std::string> expected = { "95 3C 3F", "B0 7A 7F", "reset", "close", "B0 7A 00" };
    // Each channel gets all notes off, all sound off and reset all controllers, and only then are
    // the sections applied; the other way round, the controller reset could undo what they had
    // just set.
    for (int c = 0; c < 16; ++c) {
        expected.push_back(Hex(0xB0 + c, 0x7B, 0));
        expected.push_back(Hex(0xB0 + c, 0x78, 0));
        expected.push_back(Hex(0xB0 + c, 0x79, 0));
    }
    // Sections 1 and 3 at once; section 2 after its layer's delay.
    for (int ch : { 0, 10 })
        for (const char* m : { "C%X 00", "E%X 00 40", "B%X 07 40", "B%X 5B 00", "B%X 5D 00" }) {
            // Each format takes one %X, the channel as the status byte's low digit: 10 gives "CA
            // 00".
            char text[12];
            std::snprintf(text, sizeof text, m, ch);
            expected.emplace_back(text);
        }
    EXPECT_EQ(rig.Log(), expected);
    EXPECT_TRUE(rig.devices.InputOpen());
    EXPECT_EQ(rig.pc.Held()[44], 0);
    Engine::Guard locked = rig.engine->Lock();
    // Just section 2's five settings wait for its layer's delay; the early note is gone from the
    // wheel.
    EXPECT_EQ(locked.scheduler.Pending(), 5);
}

TEST(DeviceControl, ResetAllShowsAFailedReopenAndStillReleasesTheKeys)
{
    struct Case {
        bool outputFails;
        int outDevice;
        bool inputFails;
        std::string error;
    };
    const Case cases[] = {
        { true, 0, false, kOut },
        { false, -1, false, kNoOut },
        { false, -1, true, kIn + kNoOut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ControlRig rig;
        rig.Open();
        EXPECT_TRUE(rig.pc.KeyDown(16));
        rig.ports.Clear();
        // Failures are switched on after the first open succeeded, so that only the reopen inside
        // ResetAll meets them.
        rig.ports.SetOutputFails(c.outputFails);
        rig.ports.SetInputFails(c.inputFails);
        rig.engine->Lock().config.midiOutDevice = c.outDevice;

        rig.devices.ResetAll();

        // The owner gets one text per reset, even when both ends fail.
        EXPECT_EQ(rig.owner.Errors(), std::vector<std::string>{ c.error });
        EXPECT_EQ(rig.Log(), (std::vector<std::string>{ "reset", "close" })); // no channel messages
        EXPECT_EQ(rig.pc.Held()[16], 0);
        EXPECT_FALSE(rig.devices.OutputOpen());
    }
}
