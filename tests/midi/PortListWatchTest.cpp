// The port-list watch of the systems that do not say when a port goes (RtMidi's ALSA
// sequencer, WinMM, CoreMIDI), through a fake listing.
#include "PortListWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace velkor;

namespace {

using Listing = PortListWatch::Listing;

// What the system lists, changed by the test while the watch thread may be looking.
class FakeSystem {
public:
    void Set(Listing listing)
    {
        std::lock_guard lock(mutex_);
        listing_ = std::move(listing);
    }
    PortListWatch::Lister Lister()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            return listing_;
        };
    }

private:
    std::mutex mutex_;
    Listing listing_;
};

class CountingListener final : public MidiDeviceListener {
public:
    void OnDevicesChanged() noexcept override
    {
        {
            std::lock_guard lock(mutex_);
            ++news_;
        }
        changed_.notify_all();
    }
    int News()
    {
        std::lock_guard lock(mutex_);
        return news_;
    }
    bool WaitFor(int news)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return news_ >= news; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int news_ = 0;
};

TEST(PortListWatch, OpenPortsAreLostWhenTheirNameOrAddressGoes)
{
    FakeSystem system;
    PortListWatch watch(system.Lister());
    CountingListener listener;
    watch.Watch(&listener);
    const auto keys = watch.Track(true, "Keys:Keys MIDI 1 20:0");
    const auto synth = watch.Track(false, "Synth:Synth MIDI 1 24:0");

    struct Step {
        const char* what;
        Listing listing;
        bool keysLost;
        bool synthLost;
        int news; // the listener's count after the look
    };
    const Step steps[] = {
        { "both there", { { "Keys:Keys MIDI 1 20:0" }, { "Synth:Synth MIDI 1 24:0" } }, false, false, 1 },
        { "nothing changed: no news", { { "Keys:Keys MIDI 1 20:0" }, { "Synth:Synth MIDI 1 24:0" } }, false,
            false, 1 },
        { "another device comes",
            { { "Keys:Keys MIDI 1 20:0", "Pads:Pads 28:0" }, { "Synth:Synth MIDI 1 24:0" } }, false, false,
            2 },
        // Unplugged and plugged in again between two looks: the same name at a new address.
        { "keys replugged", { { "Keys:Keys MIDI 1 32:0", "Pads:Pads 28:0" }, { "Synth:Synth MIDI 1 24:0" } },
            true, false, 3 },
        { "the sequencer went away", {}, true, true, 4 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        system.Set(s.listing);
        watch.Look();
        EXPECT_EQ(keys->Lost(), s.keysLost);
        EXPECT_EQ(synth->Lost(), s.synthLost);
        EXPECT_EQ(listener.News(), s.news);
    }
    watch.Watch(nullptr);
}

TEST(PortListWatch, APortOpenedWhileALookListsIsJudgedByTheNextLook)
{
    // The owner thread opens the port (and tracks it) just after the look took its listing,
    // which cannot have it yet: that look must not call it lost.
    PortListWatch* self = nullptr;
    std::shared_ptr<const PortListWatch::Presence> late;
    Listing listing{ {}, { "Other:Other 30:0" } };
    PortListWatch watch([&] {
        if (late == nullptr)
            late = self->Track(false, "Synth:Synth MIDI 1 24:0");
        return listing;
    });
    self = &watch;
    watch.Look();
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->Lost());

    listing.outputs = { "Other:Other 30:0", "Pads:Pads 28:0" };
    watch.Look();
    EXPECT_TRUE(late->Lost());
}

TEST(PortListWatch, TheThreadLooksByItselfUntilStopped)
{
    FakeSystem system;
    CountingListener listener;
    PortListWatch watch(system.Lister(), std::chrono::milliseconds(5));
    const auto synth = watch.Track(false, "Synth:Synth MIDI 1 24:0");
    system.Set({ {}, { "Synth:Synth MIDI 1 24:0" } });
    watch.Watch(&listener);
    ASSERT_TRUE(listener.WaitFor(1));
    EXPECT_FALSE(synth->Lost());
    system.Set({});
    ASSERT_TRUE(listener.WaitFor(2));
    EXPECT_TRUE(synth->Lost());
    watch.Watch(nullptr); // returns once no look runs
    const int news = listener.News();
    system.Set({ {}, { "Synth:Synth MIDI 1 24:0" } });
    watch.Look(); // by hand: told no one
    EXPECT_EQ(listener.News(), news);
}

} // namespace
