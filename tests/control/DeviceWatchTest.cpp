// Reconnection by name: when a device is closed, waited for and opened again.
#include "DeviceWatch.h"

#include <gtest/gtest.h>

using namespace velkor;

namespace {

using Side = DeviceWatch::Side;
using State = DeviceWatch::State;
using Plan = DeviceWatch::Plan;
using Names = std::vector<std::string>;

// One look at the ports after another, for a device chosen as "Module" and opened.
struct Step {
    const char* what;
    bool portOpen;
    bool portConnected;
    Names listed;
    Plan plan;
    State state;
};

void RunSteps(DeviceWatch& watch, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Plan plan = watch.Check(Side::Out, s.portOpen, s.portConnected, s.listed);
        EXPECT_EQ(plan.close, s.plan.close);
        EXPECT_EQ(plan.open, s.plan.open);
        if (plan.open >= 0)
            watch.Opened(Side::Out); // the open worked
        EXPECT_EQ(watch.StateOf(Side::Out), s.state);
    }
}

TEST(DeviceWatch, LostDeviceIsWaitedForAndOpenedWhereItIsListedWhenItReturns)
{
    DeviceWatch watch;
    watch.Chose(Side::Out, "Module", true);
    RunSteps(watch,
        {
            { "still there", true, true, {}, {}, State::Connected },
            { "gone", true, false, { "Other" }, { true, -1 }, State::Waiting },
            { "still gone", false, false, { "Other" }, {}, State::Waiting },
            { "back, now second", false, false, { "Other", "Module" }, { false, 1 }, State::Connected },
            { "connected again", true, true, {}, {}, State::Connected },
            // Gone and back before anyone looked: the port lost it though the name is listed.
            { "gone and back", true, false, { "Module" }, { true, 0 }, State::Connected },
        });
}

TEST(DeviceWatch, FailedOpenWaitsUntilTheDeviceGoesAndComesBack)
{
    DeviceWatch watch;
    watch.Chose(Side::Out, "Module", false); // listed, but would not open
    RunSteps(watch,
        {
            { "same listing: not tried again", false, false, { "Module" }, {}, State::Waiting },
            { "gone", false, false, {}, {}, State::Waiting },
            { "back", false, false, { "Module" }, { false, 0 }, State::Connected },
        });

    DeviceWatch missing;
    missing.Chose(Side::Out, "Module", false, false); // not listed when it was tried
    RunSteps(missing, { { "appears", false, false, { "Module" }, { false, 0 }, State::Connected } });
}

// A port that is listed can refuse its connection for a while (its client registered
// but not active yet): a refused device is tried again when the caller says a retry is
// due, for as long as it is listed, and not otherwise.
TEST(DeviceWatch, ARefusedDeviceIsTriedAgainWhenARetryIsDue)
{
    DeviceWatch watch;
    watch.Chose(Side::Out, "Module", false);
    EXPECT_TRUE(watch.AnyRefused());
    EXPECT_EQ(watch.Check(Side::Out, false, false, { "Module" }), Plan{});
    EXPECT_EQ(watch.Check(Side::Out, false, false, { "Other", "Module" }, true), (Plan{ false, 1 }));
    EXPECT_EQ(watch.StateOf(Side::Out), State::Waiting); // until the open worked
    EXPECT_EQ(watch.Check(Side::Out, false, false, {}, true), Plan{}); // gone: nothing to retry
    EXPECT_FALSE(watch.AnyRefused());
    EXPECT_TRUE(watch.AnyWaiting());
    watch.Opened(Side::Out);
    EXPECT_FALSE(watch.AnyRefused());
}

TEST(DeviceWatch, NothingChosenIsNeverOpenedAndSidesAreApart)
{
    DeviceWatch watch;
    watch.Chose(Side::In, "", false);
    watch.Chose(Side::Out, "Module", true);
    EXPECT_EQ(watch.StateOf(Side::In), State::None);
    EXPECT_EQ(watch.Check(Side::In, false, false, { "Module", "" }), Plan{});
    EXPECT_EQ(watch.StateOf(Side::Out), State::Connected);
    EXPECT_FALSE(watch.AnyWaiting());
    EXPECT_EQ(watch.Check(Side::Out, true, false, {}), (Plan{ true, -1 }));
    EXPECT_TRUE(watch.AnyWaiting());
    EXPECT_EQ(watch.Name(Side::Out), "Module");
}

} // namespace
