// What a held wheel and held keys leave behind when the state is replaced under them: a
// set-list switch from the footswitch or from the window, a file loaded, Clear.
#include "ControlFixture.h"
#include "SoundingNotes.h"

#include <SetListPlayer.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;
using velkor::test::SoundingNotes;

namespace {

constexpr int kNext = 80;
constexpr int kOldVolume = 100;
constexpr int kNewVolume = 90;

// The pitch, modulation and volume that each channel was left at; -1 where none came.
struct Rest {
    std::array<int, 16> pitch{};
    std::array<int, 16> modulation{};
    std::array<int, 16> volume{};

    explicit Rest(const ByteList& sent)
    {
        pitch.fill(-1);
        modulation.fill(-1);
        volume.fill(-1);
        for (const std::vector<int>& m : sent) {
            const auto ch = static_cast<std::size_t>(m[0] & 0x0F);
            if ((m[0] & 0xF0) == 0xE0)
                pitch[ch] = m[2];
            else if ((m[0] & 0xF0) == 0xB0 && m[1] == 1)
                modulation[ch] = m[2];
            else if ((m[0] & 0xF0) == 0xB0 && m[1] == 7)
                volume[ch] = m[2];
        }
    }
};

// The old song: section 1 on channel 0 at volume 100, one layer with the given wheel
// assignments and delay. The new one keeps channel 0 or moves to channel 7, at volume 90,
// and its layer has no wheel assignment at all.
MasterKeyboard OldSong(BendAssignment down, BendAssignment up, int delay)
{
    MasterKeyboard k;
    Section& s = k.sections[0];
    s.volume = kOldVolume;
    s.instrument.layers[0].bendDown = static_cast<std::int32_t>(down);
    s.instrument.layers[0].bendUp = static_cast<std::int32_t>(up);
    s.instrument.layers[0].delay = delay;
    return k;
}

MasterKeyboard NewSong(int channel)
{
    MasterKeyboard k;
    Section& s = k.sections[0];
    s.channel = channel;
    s.volume = kNewVolume;
    s.instrument.layers[0].bendDown = 0;
    s.instrument.layers[0].bendUp = 0;
    return k;
}

struct SwitchRig : ControlRig {
    SetListPlayer setList;

    SwitchRig(const MasterKeyboard& oldSong, const MasterKeyboard& newSong)
    {
        router.AttachSetList(&setList);
        std::vector<SetListEntry> entries(2);
        entries[0].state = oldSong;
        entries[1].state = newSong;
        for (SetListEntry& e : entries) {
            e.file = "/show/song.vka";
            e.saved = e.state;
        }
        Engine::Guard locked = engine->Lock();
        setList.Replace(locked, entries, SetListPlayer::kNone, SetListPlayer::kNone);
        setList.SetControls(locked, { kNext, SetListControls::kOff, 0 });
        setList.Select(locked, 0);
    }
};

using Replace = void (*)(SwitchRig&, const MasterKeyboard& newSong);

// How the window replaces the records: under the lock, then every section sent.
void Footswitch(SwitchRig& rig, const MasterKeyboard&) { rig.Play(0xB0, kNext, 127); }
void WindowSwitch(SwitchRig& rig, const MasterKeyboard&)
{
    Engine::Guard locked = rig.engine->Lock();
    rig.setList.Next(locked); // PageDown, a click on the set list
}
void FileLoad(SwitchRig& rig, const MasterKeyboard& newSong)
{
    Engine::Guard locked = rig.engine->Lock();
    LeaveState(locked);
    locked.Keyboard() = newSong;
    ApplyAllSections(locked.Scheduler(), locked.Keyboard(), locked.Configuration());
}
void Clear(SwitchRig& rig, const MasterKeyboard& newSong)
{
    Engine::Guard locked = rig.engine->Lock();
    LeaveState(locked);
    ClearInstrument(locked.Keyboard().sections[0].instrument);
    locked.Keyboard().sections[0].instrument.layers[0].bendDown = 0;
    locked.Keyboard().sections[0].instrument.layers[0].bendUp = 0;
    locked.Keyboard().sections[0].channel = newSong.sections[0].channel;
    locked.Keyboard().sections[0].volume = kNewVolume;
    ApplySection(locked.Scheduler(), locked.Keyboard().sections[0], locked.Configuration());
}

struct WheelCase {
    const char* what;
    BendAssignment down;
    BendAssignment up;
    int wheel; // the position held across the change
};

const WheelCase kWheels[] = {
    { "pitch down", BendAssignment::PitchDw, BendAssignment::PitchUp, 0x10 },
    { "pitch up", BendAssignment::PitchDw, BendAssignment::PitchUp, 0x7F },
    { "vibrato", BendAssignment::PitchDw, BendAssignment::Vibrato, 0x7F },
    { "volume down", BendAssignment::VolDw, BendAssignment::None, 0x00 },
    { "volume up", BendAssignment::None, BendAssignment::VolUp, 0x7F },
};

struct Path {
    const char* what;
    Replace replace;
    int inputChannel; // 0 the master keyboard, 4 section 1's direct channel
    int delay; // of the old song's layer
    bool arrived; // the bent message left before the change
};

const Path kPaths[] = {
    { "footswitch", &Footswitch, 0, 0, true },
    { "window switch", &WindowSwitch, 0, 0, true },
    { "file load", &FileLoad, 0, 0, true },
    { "Clear", &Clear, 0, 0, true },
    { "footswitch, direct channel", &Footswitch, 4, 0, true },
    { "footswitch, delayed layer that played", &Footswitch, 0, 20, true },
    { "footswitch, delayed layer still waiting", &Footswitch, 0, 20, false },
    { "window switch, direct channel, delayed layer", &WindowSwitch, 4, 20, true },
};

} // namespace

TEST(SwitchRelease, AWheelHeldAcrossAChangeIsNeutralOnTheOldChannels)
{
    for (const WheelCase& w : kWheels) {
        for (const Path& p : kPaths) {
            for (const int newChannel : { 0, 7 }) {
                SCOPED_TRACE(std::string(w.what) + ", " + p.what + ", new song on channel "
                    + std::to_string(newChannel));
                const MasterKeyboard newSong = NewSong(newChannel);
                SwitchRig rig(OldSong(w.down, w.up, p.delay), newSong);
                rig.Open();
                rig.Play(0xE0 | p.inputChannel, 0, w.wheel);
                if (p.arrived)
                    rig.engine->Flush();
                p.replace(rig, newSong);
                rig.Play(0xE0 | p.inputChannel, 0, 0x40); // the wheel let go
                rig.engine->Flush();

                const Rest rest(rig.Sent());
                EXPECT_TRUE(rest.pitch[0] == -1 || rest.pitch[0] == 64) << rest.pitch[0];
                EXPECT_TRUE(rest.modulation[0] == -1 || rest.modulation[0] == 0) << rest.modulation[0];
                const int volume = newChannel == 0 ? kNewVolume : kOldVolume;
                EXPECT_TRUE(rest.volume[0] == -1 || rest.volume[0] == volume) << rest.volume[0];
                if (newChannel != 0) {
                    EXPECT_EQ(rest.volume[7], kNewVolume);
                }
            }
        }
    }
}

// Nothing the old song sent waits in the wheel behind the new song's settings.
TEST(SwitchRelease, TheOldSongsDelayedSettingsAreDroppedItsNoteOffsKept)
{
    MasterKeyboard oldSong = OldSong(BendAssignment::PitchDw, BendAssignment::PitchUp, 50);
    oldSong.sections[0].instrument.layers[1].active = 1; // channel 1, at once
    SwitchRig rig(oldSong, NewSong(7));
    rig.Open();
    rig.Play(0xB0, 64, 127); // pedal down and a key, both on the delayed layer too
    rig.Play(0x90, 60, 100);
    {
        Engine::Guard locked = rig.engine->Lock();
        ApplyAllSections(locked.Scheduler(), locked.Keyboard(), locked.Configuration()); // delayed settings
    }
    rig.Play(0xB0, kNext, 127);
    rig.ports.Clear();
    rig.Play(0x80, 60, 0);
    rig.Play(0xB0, 64, 0);
    rig.engine->Flush();
    // The pedal-up reaches the new song's section (channel 7) and the old one's layers.
    EXPECT_EQ(rig.Sent(),
        (ByteList{ { 0x91, 60, 0 }, { 0xB7, 64, 0 }, { 0xB1, 64, 0 }, { 0x90, 60, 0 }, { 0xB0, 64, 0 } }));
}

TEST(SwitchRelease, AKeyHeldOnTwoMasterChannelsEndsOnItsOwnRoutes)
{
    MasterKeyboard newSong = NewSong(3);
    newSong.sections[0].transpose = 12;
    SwitchRig rig(OldSong(BendAssignment::PitchDw, BendAssignment::PitchUp, 0), newSong);
    rig.Open();
    rig.Play(0x90, 0x3C, 0x40);
    rig.Play(0x93, 0x3C, 0x40);
    rig.Play(0x80, 0x3C, 0x40); // one of the two ends
    rig.Play(0xB0, kNext, 127);
    rig.ports.Clear();
    rig.Play(0x83, 0x3C, 0x40); // the other one, after the switch
    rig.Play(0x81, 0x3C, 0x40); // a stray one: nothing held on channel 2, today's route
    EXPECT_EQ(rig.Sent(), (ByteList{ { 0x90, 0x3C, 0 }, { 0x93, 0x48, 0 } }));
}
