/*
 * Steps through the songs of a set list while the engine's single keyboard record holds the one
 * being played. OnMidi turns bound pedals and program changes into calls of Select, which stores
 * the record into the song being left and then copies in and sends the new one. The current entry
 * and the entry the record belongs to are tracked apart, since they differ after a step to an
 * entry that failed to load. Entries of the same file share one state, so states are reached
 * through SongOf.
 */
#include "SetListPlayer.h"

#include "MidiBytes.h"

namespace velkor {
namespace {

using midi::kControlChange;
using midi::kProgramChange;
constexpr int kPressed = midi::kPedalDown; // a controller value of 64 or more is a pedal down
constexpr int kMaxController = midi::kDataMax;
constexpr int kMaxChannel = midi::kChannelCount;

// The same song set-up: the current section is the window's, not the file's.
bool SameState(const MasterKeyboard& a, const MasterKeyboard& b) noexcept
{
    MasterKeyboard other = b; // fixed arrays only: no allocation
    other.currentSection = a.currentSection;
    return a == other;
}

} // namespace

SetListControls SetListControls::Checked() const noexcept
{
    SetListControls c = *this;
    if (c.nextController < 0 || c.nextController > kMaxController)
        c.nextController = kOff;
    if (c.previousController < 0 || c.previousController > kMaxController)
        c.previousController = kOff;
    if (c.selectChannel < 0 || c.selectChannel > kMaxChannel)
        c.selectChannel = 0;
    return c;
}

std::string SetListEntry::ShownName() const
{
    if (!name.empty())
        return name;
    std::string_view base(file);
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    // Only the last extension goes, and a dot in first place is kept: "a.b.song" shows as "a.b",
    // ".song" stays whole.
    const std::size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return std::string(base);
}

void ShareStates(std::vector<SetListEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SetListEntry& entry = entries[i];
        entry.sharedWith = -1;
        for (std::size_t j = 0; j < i && entry.Loaded(); ++j) {
            // Only an entry that holds its own state can be linked to, so links are one step deep:
            // for files A, A, A the second and third both get 0.
            if (entries[j].sharedWith < 0 && entries[j].Loaded() && entries[j].file == entry.file) {
                entry.sharedWith = static_cast<int>(j);
                break;
            }
        }
    }
}

void UnshareStates(std::vector<SetListEntry>& entries)
{
    for (SetListEntry& entry : entries) {
        if (entry.sharedWith >= 0 && static_cast<std::size_t>(entry.sharedWith) < entries.size()) {
            const SetListEntry& holder = entries[static_cast<std::size_t>(entry.sharedWith)];
            entry.state = holder.state;
            entry.saved = holder.saved;
        }
        entry.sharedWith = -1;
    }
}

void SetListPlayer::Replace(
    Engine::Guard& /*engine*/, std::vector<SetListEntry>& entries, int live, int position) noexcept
{
    entries_.swap(entries);
    const int count = Count();
    // A link that does not point back at an earlier holder is dropped, so SongOf stays in range.
    for (int i = 0; i < count; ++i) {
        SetListEntry& entry = entries_[static_cast<std::size_t>(i)];
        // Links must point to an earlier entry that holds its own state. Going upwards, the target
        // has already been checked: with 1 linked to 0 and 2 linked to 1, entry 2 loses its link.
        if (entry.sharedWith >= i
            || (entry.sharedWith >= 0
                && entries_[static_cast<std::size_t>(entry.sharedWith)].sharedWith >= 0))
            entry.sharedWith = -1;
    }
    live_ = live >= 0 && live < count ? live : kNone;
    position_ = position >= 0 && position < count ? position : kNone;
    lastStep_ = Step::Unchanged;
    ++changes_;
}

SetListPlayer::Step SetListPlayer::Select(Engine::Guard& engine, int index) noexcept
{
    if (index < 0 || index >= Count() || index == position_)
        return Step::Unchanged;
    ++changes_;
    position_ = index;
    const SetListEntry& entry = entries_[static_cast<std::size_t>(index)];
    // A failed entry becomes current but live_ stays, so the record and its edits still belong to
    // the song played before.
    if (!entry.Loaded())
        return Step::Failed;
    // Copying the stored state in here would overwrite edits that so far exist only in the
    // engine's record.
    if (live_ != kNone && SongOf(index) == SongOf(live_)) {
        live_ = index; // back from a failed entry, or the same song again: the records are its own
        return Step::Switched;
    }
    // Has to come before the record is overwritten below, or the edits to the song being left are
    // lost.
    StoreLive(engine);
    LeaveState(engine);
    const int current = engine.Keyboard().currentSection;
    engine.Keyboard() = entries_[static_cast<std::size_t>(SongOf(index))].state;
    engine.Keyboard().currentSection = current;
    live_ = index;
    ApplyAllSections(engine.Scheduler(), engine.Keyboard(), engine.Configuration());
    return Step::Switched;
}

void SetListPlayer::StoreLive(Engine::Guard& engine) noexcept
{
    if (live_ != kNone)
        entries_[static_cast<std::size_t>(SongOf(live_))].state = engine.Keyboard();
}

int SetListPlayer::SongOf(int index) const noexcept
{
    const int shared = entries_[static_cast<std::size_t>(index)].sharedWith;
    return shared >= 0 ? shared : index;
}

void SetListPlayer::MarkSaved(
    Engine::Guard& /*engine*/, const MasterKeyboard& state, std::string_view file) noexcept
{
    for (SetListEntry& entry : entries_) {
        // Linked entries are passed over because Modified reads saved from the holder.
        if (entry.Loaded() && entry.sharedWith < 0 && entry.file == file)
            entry.saved = state;
    }
}

bool SetListPlayer::Modified(const Engine::Guard& engine, int index) const noexcept
{
    if (index < 0 || index >= Count())
        return false;
    if (!entries_[static_cast<std::size_t>(index)].Loaded())
        return false;
    const int song = SongOf(index);
    const SetListEntry& entry = entries_[static_cast<std::size_t>(song)];
    // The live song's stored state may be out of date until StoreLive runs, so the engine's record
    // is compared instead.
    const bool live = live_ != kNone && song == SongOf(live_);
    return !SameState(live ? engine.Keyboard() : entry.state, entry.saved);
}

void SetListPlayer::SetControls(Engine::Guard& /*engine*/, SetListControls controls) noexcept
{
    controls_ = controls.Checked();
    // Forgetting the old values makes the next value of 64 or more count as a rise, even from a
    // pedal held down meanwhile.
    for (auto& values : last_)
        for (std::uint8_t& v : values)
            v = 0;
    lastChannel_[0] = lastChannel_[1] = -1;
}

bool SetListPlayer::Press(int binding, int channel, int value, PressTime time) noexcept
{
    std::uint8_t& last = last_[binding][channel];
    const bool rise = last < kPressed && value >= kPressed;
    // Stored before any return, so that releases and presses not counted still update the channel:
    // 0, 70, 100, 0, 70 gives two rises.
    last = static_cast<std::uint8_t>(value & midi::kDataMask);
    if (!rise)
        return false;
    // The same press from another zone: another channel, within the window of the last one
    // counted, on the same clock.
    const PressTime& before = lastPress_[binding];
    // With window 50 and a press counted at 1000 on one channel, a press on another is dropped at
    // 1030 and counts at 1050. A dropped press does not move lastPress_, so the window is not
    // extended.
    if (lastChannel_[binding] >= 0 && lastChannel_[binding] != channel && time.window != 0
        && before.window == time.window && time.when - before.when < time.window)
        return false;
    lastPress_[binding] = time;
    lastChannel_[binding] = channel;
    return true;
}

SetListPlayer::Input SetListPlayer::OnMidi(
    Engine::Guard& engine, int status, int data1, int data2, bool masterChannel, PressTime time) noexcept
{
    const int kind = midi::KindOf(status);
    const int channel = midi::ChannelOf(status);
    // selectChannel counts from 1 and channel from 0, so the off value 0 matches no channel. The
    // message is taken even when Select changes nothing, for instance past the last entry.
    if (kind == kProgramChange && controls_.selectChannel == channel + 1) {
        lastStep_ = Select(engine, data1);
        return Input::Stepped;
    }
    if (kind != kControlChange || !masterChannel)
        return Input::NotMine;
    // If both bindings name the same controller, next wins.
    const bool next = data1 == controls_.nextController;
    if (!next && data1 != controls_.previousController)
        return Input::NotMine;
    if (!Press(next ? 0 : 1, channel, data2, time))
        return Input::Consumed;
    lastStep_ = next ? Next(engine) : Previous(engine);
    return Input::Stepped;
}

} // namespace velkor
