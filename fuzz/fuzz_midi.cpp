// Any byte stream from the MIDI IN device, played through the input router into a recording
// MIDI OUT port: no crash, no sanitizer report, and every message that leaves is a short
// message of 1, 2 or 3 bytes with data bytes of 0..127, however the stream mixes statuses,
// stray data bytes, system messages and every input channel (master keyboard, direct
// sections, pass-through). The first bytes set up the layers' delays and transpositions and
// the set list's controllers, so that captures, delays, set list steps and resets all play.
// Every delayed message leaves within the wheel's 1000 ticks, and once every key of every
// channel is let go and the pedals are up, no note is left sounding: neither in the note
// tracker nor at the output.
//
// The stream is cut into events as a backend cuts its input: each event is packed with
// PackShortMessage, which drops what is no short message (and the router counts it), and a
// packed message is the bytes it came from.
#include "ControlFixture.h"
#include "FuzzCheck.h"

#include <SetListPlayer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace velkor;
using velkor::test::ControlRig;

namespace {

// Reads the input from the front; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    const std::uint8_t* Here() const { return data_ + at_; }
    std::size_t Left() const { return size_ - at_; }
    void Skip(std::size_t n) { at_ += n; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Three songs of one set list, each with a section on a channel of its own.
std::vector<SetListEntry> Songs()
{
    std::vector<SetListEntry> songs;
    for (int i = 0; i < 3; ++i) {
        SetListEntry e;
        e.file = "song" + std::to_string(i + 1) + ".vka";
        e.state.sections[0].active = 1;
        e.state.sections[0].channel = 2 * i;
        e.state.sections[0].instrument.layers[0].program = 10 + i;
        e.state.sections[0].instrument.layers[1].delay = 5 * i;
        e.saved = e.state;
        songs.push_back(std::move(e));
    }
    return songs;
}

void CheckLeft(ShortMsg msg)
{
    const int status = MsgStatus(msg);
    FUZZ_CHECK(status >= 0x80 && status != 0xF0 && status != 0xF7);
    const int length = MsgLength(msg);
    FUZZ_CHECK(length >= 1 && length <= 3);
    FUZZ_CHECK((msg >> 24) == 0);
    FUZZ_CHECK(length >= 2 || MsgData1(msg) == 0);
    FUZZ_CHECK(length >= 3 || MsgData2(msg) == 0);
    FUZZ_CHECK(MsgData1(msg) <= 127 && MsgData2(msg) <= 127);
}

// The notes a sound module fed with what left would still sound: a reset or All Notes Off
// silences a channel (the pedal is not followed: note-offs under it are what counts here).
class Sounding {
public:
    void Feed(const RecordingMidiService& ports)
    {
        for (const RecordingMidiService::Entry& e : ports.Entries()) {
            if (e.kind != RecordingMidiService::Kind::Message) {
                notes_.clear();
                continue;
            }
            CheckLeft(e.msg);
            const int kind = MsgStatus(e.msg) & 0xF0;
            const int ch = MsgStatus(e.msg) & 0x0F;
            const int d1 = MsgData1(e.msg);
            const int d2 = MsgData2(e.msg);
            if (kind == 0x90 && d2 > 0)
                notes_.insert({ ch, d1 });
            else if (kind == 0x90 || kind == 0x80)
                notes_.erase({ ch, d1 });
            else if (kind == 0xB0 && (d1 == 120 || d1 == 123))
                std::erase_if(notes_, [ch](const std::pair<int, int>& n) { return n.first == ch; });
        }
    }
    bool Silent() const { return notes_.empty(); }

private:
    std::set<std::pair<int, int>> notes_;
};

struct Program {
    ControlRig rig;
    SetListPlayer& setList = rig.core.SetList();
    int resets = 0;

    Sounding sounding;

    // What the owner thread does when controller 121 asked it for a reset; what left is
    // checked and taken out of the port's log before the log fills up.
    void Owner()
    {
        while (resets < rig.owner.resetRequests.load()) {
            ++resets;
            rig.core.RunReset();
        }
        if (rig.ports.MessageCount() > (1u << 14)) {
            sounding.Feed(rig.ports);
            rig.ports.Clear();
        }
    }
    void Play(ShortMsg msg)
    {
        rig.ports.Play(msg);
        Owner();
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            Engine::Guard locked = rig.engine->Lock();
            locked.Scheduler().Tick();
        }
        Owner();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Program p;
    {
        Engine::Guard locked = p.rig.engine->Lock();
        locked.Configuration().bankSelect = in.Next() % 2;
        for (Section& section : locked.Keyboard().sections) {
            section.active = in.Next() % 2;
            section.transpose = static_cast<int>(in.Next() % 49) - 24;
            for (Layer& layer : section.instrument.layers) {
                const std::uint8_t b = in.Next();
                layer.active = b % 2;
                layer.delay = b < 128 ? 0 : (b - 128) * 8; // up to 1016: beyond the wheel too
                layer.transpose = static_cast<int>(in.Next() % 49) - 24;
            }
        }
    }
    SetListControls controls;
    controls.nextController = static_cast<int>(in.Next() % 130) - 1; // -1: off
    controls.previousController = static_cast<int>(in.Next() % 130) - 1;
    controls.selectChannel = in.Next() % 17; // 0: off
    {
        std::vector<SetListEntry> songs = Songs();
        Engine::Guard locked = p.rig.engine->Lock();
        p.setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        p.setList.SetControls(locked, controls);
        p.setList.Select(locked, 0);
    }
    p.rig.Show();
    p.rig.Open();

    // The stream: an event is a status byte and the bytes up to the next one (at most
    // three in all); 0xF4, which no device sends, lets the wheel turn a few ticks instead.
    std::set<std::pair<int, int>> pressed; // input channel and key of every note-on
    while (!in.Empty()) {
        if (in.Here()[0] == 0xF4) {
            in.Skip(1);
            p.Ticks(in.Next() % 64);
            continue;
        }
        std::size_t length = 1;
        while (length < in.Left() && length < 3 && in.Here()[length] < 0x80)
            ++length;
        ShortMsg msg = 0;
        if (PackShortMessage(in.Here(), length, msg)) {
            if ((MsgStatus(msg) & 0xF0) == 0x90)
                pressed.insert({ MsgStatus(msg) & 0x0F, MsgData1(msg) });
            FUZZ_CHECK(static_cast<std::size_t>(MsgLength(msg)) == length);
            const std::vector<int> bytes = MessageBytes(msg);
            FUZZ_CHECK(std::vector<int>(in.Here(), in.Here() + length) == bytes);
            p.Play(msg);
        } else {
            p.rig.router.OnMalformedInput();
        }
        in.Skip(length);
    }

    // Everything let go: every key pressed, the pedals of every input channel up; then the
    // wheel runs its full turn, and nothing may be left waiting or sounding.
    for (const auto& [ch, key] : pressed)
        p.Play(MakeMsg(0x80 | ch, key, 0));
    for (int ch = 0; ch < 16; ++ch)
        p.Play(MakeMsg(0xB0 | ch, 64, 0));
    p.Ticks(DelayScheduler::kMaxDelay + 1);
    p.sounding.Feed(p.rig.ports);
    {
        Engine::Guard locked = p.rig.engine->Lock();
        FUZZ_CHECK(locked.Scheduler().Pending() == 0);
        FUZZ_CHECK(locked.Notes().SoundingCount() == 0);
    }
    FUZZ_CHECK(p.sounding.Silent());
    return 0;
}
