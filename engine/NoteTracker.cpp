// Sounding notes, pedals and wheels, so that every release goes where its press went.
#include "NoteTracker.h"

#include "DelayScheduler.h"
#include "MessageSink.h"
#include "MidiBytes.h"

namespace velkor {
namespace {

using midi::kControlChange;
using midi::kNoteOn;
using midi::kPedalDown;
using midi::kPitchBend;
using midi::kSustain;
using midi::kVolume;
using midi::Status;

constexpr int kCentre = midi::kBendCentreMsb;

// Reduces a message to what its release needs. A negative delay counts as 0, and the delay must
// fit in 16 bits. For a controller message the note field holds the controller number.
NoteTracker::Sent SentOf(const PlayedMsg& item) noexcept
{
    return { static_cast<std::uint8_t>(midi::ChannelOf(MsgStatus(item.msg))),
        static_cast<std::uint8_t>(MsgData1(item.msg)),
        static_cast<std::uint16_t>(item.delay < 0 ? 0 : item.delay) };
}

// A note-on with velocity 0 is MIDI's other form of note-off, so the release keeps the status byte
// of the press.
ShortMsg NoteOffOf(const NoteTracker::Sent& sent) noexcept
{
    return MakeMsg(Status(kNoteOn, sent.channel), sent.note, 0);
}

// Pedal entries all carry the sustain controller in note, so channel and delay alone tell two
// layers apart.
bool SamePedal(const NoteTracker::Sent& a, const NoteTracker::Sent& b) noexcept
{
    return a.channel == b.channel && a.delay == b.delay;
}

std::size_t Key(int key) noexcept { return static_cast<std::size_t>(key & midi::kDataMask); }

} // namespace

// The master keyboard takes one row per input channel, 0 to 15. The other sources ignore channel
// and take one row each: Section1 is 16 + 1 - 1 = 16, PcKeyboard is 16 + 4 - 1 = 19, the last of
// kNoteRows.
std::size_t NoteTracker::Row(InputSource source, int channel) noexcept
{
    if (source == InputSource::MasterKeyboard)
        return static_cast<std::size_t>(midi::ChannelOf(channel));
    return static_cast<std::size_t>(midi::kChannelCount + static_cast<int>(source) - 1);
}

// play fills a buffer with the messages of the press, grouped by section. The groups give the
// section bits (sections 0 and 2 give 1 | 4 = 5), and the flat list from First() is what gets sent
// and remembered.
template <typename Play>
void NoteTracker::NoteOn(DelayScheduler& out, std::size_t row, int key, Play&& play) noexcept
{
    SplitMessages played;
    play(played);
    int sections = 0;
    for (int s = 0; s < kSectionCount; ++s)
        if (played.Count(s) > 0)
            sections |= 1 << s;
    Note& note = notes_[row][Key(key)];
    if (!note.held) {
        // The usual case: a key that was up. Each note-on keeps an entry for its note-off.
        ++sounding_;
        // The second callback below appends at note.count, so the count has to start at 0.
        note.count = 0;
        const PlayedMsg* first = played.First();
        out.ScheduleNoteOns(
            played.Count(), [&](int i) { return first[i]; },
            [&](int i) { note.sent[note.count++] = SentOf(first[i]); });
    } else {
        Repress(out, note, played.First(), played.Count());
    }
    note.sections = static_cast<std::uint8_t>(sections);
    // Set even when the press played nothing. The release then finds a held key with no entries
    // and sends nothing, rather than taking a route the settings have gained since.
    note.held = true;
    MarkHeld(row, key, true, sections);
}

// Example: the key sounds on channels 0 and 1, and the new press plays 1 and 2 with the same note
// and delay. Channel 0 is released, channel 1 is struck again under its existing reservation, and
// channel 2 gets a note-on with a new one.
template <typename Item>
void NoteTracker::Repress(DelayScheduler& out, Note& note, const Item* played, int count) noexcept
{
    // A key pressed again while it sounds (no release between): what the new press does
    // not reach again is released now, what it reaches again keeps its note-off.
    std::array<bool, kMaxSent> kept{};
    std::array<bool, kMaxSent> again{};
    // The quick test needs the same entries in the same order. The same set in another order falls
    // through to the pairing below, which finds the same matches.
    bool same = note.count == count;
    for (int i = 0; same && i < count; ++i)
        same = note.sent[static_cast<std::size_t>(i)] == SentOf(played[i]);
    if (same) {
        kept.fill(true); // the same route as last time
        again.fill(true);
    } else {
        for (int i = 0; i < count; ++i) {
            const Sent sent = SentOf(played[i]);
            for (int k = 0; k < note.count; ++k) {
                // An old entry can be claimed only once, so two identical layers need two matches.
                // If the new press plays just one of them, the other is released.
                if (!kept[static_cast<std::size_t>(k)] && note.sent[static_cast<std::size_t>(k)] == sent) {
                    kept[static_cast<std::size_t>(k)] = true;
                    again[static_cast<std::size_t>(i)] = true;
                    break;
                }
            }
        }
        // These releases come before the new note-ons and must read the old entries before the
        // list is rewritten.
        for (int k = 0; k < note.count; ++k)
            if (!kept[static_cast<std::size_t>(k)]) {
                const Sent& old = note.sent[static_cast<std::size_t>(k)];
                out.ScheduleNoteOff(NoteOffOf(old), old.delay);
            }
    }
    note.count = 0;
    for (int i = 0; i < count; ++i) {
        bool sounds = true;
        if (again[static_cast<std::size_t>(i)])
            out.SendOrSchedule(played[i].msg, played[i].delay); // its note-off is already reserved
        else
            sounds = out.ScheduleNoteOn(played[i].msg, played[i].delay);
        // A note-on the scheduler refused leaves no entry, so no note-off will be sent for it
        // later.
        if (sounds)
            note.sent[note.count++] = SentOf(played[i]);
    }
}

// Works from the stored entries alone and never looks at the current records. The key must be
// held: both callers check this first, otherwise sounding_ would be counted down for a note that
// was never counted up.
void NoteTracker::NoteOff(DelayScheduler& out, std::size_t row, int key) noexcept
{
    Note& note = notes_[row][Key(key)];
    out.ScheduleNoteOffs(note.count, [&](int k) {
        const Sent& sent = note.sent[static_cast<std::size_t>(k)];
        return PlayedMsg{ NoteOffOf(sent), sent.delay };
    });
    // Cleared only after the scheduler has read the entries through the callback.
    note = Note{};
    --sounding_;
    MarkHeld(row, key, false, 0);
}

void NoteTracker::KeyboardNoteOn(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source,
    int channel, int key, int velocity) noexcept
{
    NoteOn(out, Row(source, channel), key,
        [&](SplitMessages& played) { keyboard.NoteOn(played, key, velocity); });
}

void NoteTracker::KeyboardNoteOff(DelayScheduler& out, const MasterKeyboard& keyboard, InputSource source,
    int channel, int key, int velocity) noexcept
{
    const std::size_t row = Row(source, channel);
    // For a held key the release velocity is not used, because the stored route ends notes with
    // velocity 0.
    if (notes_[row][Key(key)].held)
        NoteOff(out, row, key);
    else
        keyboard.NoteOff(out, key, velocity); // not sounding: the route of today's settings
}

void NoteTracker::DirectNoteOn(
    DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept
{
    // BeginSection files the messages under this section, so that NoteOn finds them with
    // Count(section). The section then writes straight into the free room, and Added takes in how
    // many it wrote.
    NoteOn(out, Row(DirectSource(section), 0), key, [&](SplitMessages& played) {
        played.BeginSection(section);
        played.Added(keyboard.sections[static_cast<std::size_t>(section)].NoteOnMessages(
            played.Room(), key, velocity));
    });
}

void NoteTracker::DirectNoteOff(
    DelayScheduler& out, const MasterKeyboard& keyboard, int section, int key, int velocity) noexcept
{
    const std::size_t row = Row(DirectSource(section), 0);
    if (notes_[row][Key(key)].held)
        NoteOff(out, row, key);
    else
        keyboard.sections[static_cast<std::size_t>(section)].NoteOff(out, key, velocity);
}

// Sends the pedal message by today's route, then settles the difference with the remembered one.
// Example: pedal-down went to channels 0 and 1, then the layer on 1 was switched off. The pedal-up
// now reaches only 0, so the loop at the end sends it to 1 as well.
void NoteTracker::PedalChange(DelayScheduler& out, const PlayedMsg* sent, int count, int pedalSource,
    int sectionIndex, int value) noexcept
{
    for (int i = 0; i < count; ++i)
        out.SendOrSchedule(sent[i].msg, sent[i].delay);

    Pedal& pedal = pedals_[static_cast<std::size_t>(pedalSource)][static_cast<std::size_t>(sectionIndex)];
    // Repeated pedal-downs, as from a continuous pedal, add only layers not yet known. Layers
    // reached earlier stay in the list even if this message missed them.
    if (value >= kPedalDown) {
        for (int i = 0; i < count; ++i) {
            const Sent layer = SentOf(sent[i]);
            bool known = false;
            for (int k = 0; k < pedal.count && !known; ++k)
                known = SamePedal(pedal.sent[static_cast<std::size_t>(k)], layer);
            // With the list full, a further layer has still had its message but is not remembered.
            if (!known && pedal.count < kLayerCount)
                pedal.sent[pedal.count++] = layer;
        }
        return;
    }
    // Pedal up: also to the layers that got the pedal-down and that this message missed.
    for (int k = 0; k < pedal.count; ++k) {
        const Sent& down = pedal.sent[static_cast<std::size_t>(k)];
        bool reached = false;
        for (int i = 0; i < count && !reached; ++i)
            reached = SamePedal(SentOf(sent[i]), down);
        if (!reached)
            out.SendOrSchedule(MakeMsg(Status(kControlChange, down.channel), kSustain, value), down.delay);
    }
    pedal.count = 0;
}

void NoteTracker::KeyboardSustain(DelayScheduler& out, const MasterKeyboard& keyboard, int value) noexcept
{
    SplitMessages sent;
    keyboard.Sustain(sent, value);
    // Every section, also one the pedal no longer reaches: its pedal-up goes where its
    // pedal-down went.
    for (int s = 0; s < kSectionCount; ++s)
        PedalChange(out, sent.First(s), sent.Count(s), 0, s, value);
}

void NoteTracker::DirectSustain(
    DelayScheduler& out, const MasterKeyboard& keyboard, int section, int value) noexcept
{
    SplitMessages sent;
    sent.BeginSection(section);
    keyboard.sections[static_cast<std::size_t>(section)].Sustain(sent, value);
    // Direct pedals use sources 1 to 3, apart from the keyboard's 0, so lifting one pedal does not
    // clear what the other still holds down on the same section.
    PedalChange(out, sent.First(section), sent.Count(section), 1 + section, section, value);
}

// Sends each wheel message and keeps one entry per channel and kind of message that is off
// neutral. bent_ must move with every entry added or removed, since Settle and ReleaseWheels
// return early when it is 0.
void NoteTracker::WheelChange(DelayScheduler& out, const PlayedMsg* sent, int count, const Section& section,
    int wheelSource, int sectionIndex) noexcept
{
    Wheel& wheel = wheels_[static_cast<std::size_t>(wheelSource)][static_cast<std::size_t>(sectionIndex)];
    for (int i = 0; i < count; ++i) {
        const PlayedMsg& item = sent[i];
        const int status = MsgStatus(item.msg);
        const bool pitch = midi::KindOf(status) == kPitchBend;
        const auto channel = static_cast<std::uint8_t>(midi::ChannelOf(status));
        // The pitch-bend status lies above the data-byte range, so it cannot be mistaken for a
        // controller number.
        const auto what = static_cast<std::uint8_t>(pitch ? kPitchBend : MsgData1(item.msg));
        // With a section volume of 90, a volume message of 70 is remembered with neutral 90, and a
        // later 90 clears it. Any other controller rests at 0.
        const int neutral = pitch ? kCentre : (what == kVolume ? ClampData(section.volume) : 0);
        // Ends with k equal to wheel.count when this channel and kind have no entry yet.
        int k = 0;
        while (k < wheel.count
            && (wheel.bent[static_cast<std::size_t>(k)].channel != channel
                || wheel.bent[static_cast<std::size_t>(k)].what != what))
            ++k;
        if (MsgData2(item.msg) == neutral) {
            out.ScheduleRelease(item.msg, item.delay);
            if (k < wheel.count) {
                // The last entry fills the gap. Order in the list has no meaning.
                wheel.bent[static_cast<std::size_t>(k)]
                    = wheel.bent[static_cast<std::size_t>(wheel.count - 1)];
                --wheel.count;
                --bent_;
            }
            continue;
        }
        out.SendOrSchedule(item.msg, item.delay);
        if (k == wheel.count) {
            if (wheel.count == wheel.bent.size())
                continue;
            ++wheel.count;
            ++bent_;
        }
        // An existing entry is overwritten too, so a later release uses the newest delay and the
        // newest section volume.
        wheel.bent[static_cast<std::size_t>(k)] = { channel, what, static_cast<std::uint8_t>(neutral),
            static_cast<std::uint16_t>(item.delay < 0 ? 0 : item.delay) };
    }
}

// Puts every entry back to neutral and empties the list. With now set the messages carry no delay,
// otherwise each keeps the delay of the message that left it off neutral.
void NoteTracker::Release(DelayScheduler& out, Wheel& wheel, bool now) noexcept
{
    for (int k = 0; k < wheel.count; ++k) {
        const Bend& bend = wheel.bent[static_cast<std::size_t>(k)];
        const ShortMsg msg = bend.what == kPitchBend
            ? MakeMsg(Status(kPitchBend, bend.channel), 0, kCentre)
            : MakeMsg(Status(kControlChange, bend.channel), bend.what, bend.neutral);
        out.ScheduleRelease(msg, now ? 0 : bend.delay);
    }
    bent_ -= wheel.count;
    wheel.count = 0;
}

void NoteTracker::KeyboardPitchBend(DelayScheduler& out, const MasterKeyboard& keyboard, int b) noexcept
{
    SplitMessages sent;
    keyboard.PitchBend(sent, b);
    for (int s = 0; s < kSectionCount; ++s)
        WheelChange(out, sent.First(s), sent.Count(s), keyboard.sections[static_cast<std::size_t>(s)], 0, s);
}

void NoteTracker::DirectPitchBend(
    DelayScheduler& out, const MasterKeyboard& keyboard, int section, int b) noexcept
{
    const Section& s = keyboard.sections[static_cast<std::size_t>(section)];
    SplitMessages sent;
    sent.BeginSection(section);
    s.PitchBend(sent, b);
    WheelChange(out, sent.First(section), sent.Count(section), s, 1 + section, section);
}

void NoteTracker::Settle(DelayScheduler& out, const MasterKeyboard& keyboard) noexcept
{
    if (bent_ == 0)
        return;
    for (int s = 0; s < kSectionCount; ++s) {
        const Section& section = keyboard.sections[static_cast<std::size_t>(s)];
        // Only the keyboard's wheel, source 0, is settled here. Wheels played directly on a
        // section keep their entries.
        if (!section.HearsWheel())
            Release(out, wheels_[0][static_cast<std::size_t>(s)], false);
    }
}

void NoteTracker::ReleaseWheels(DelayScheduler& out) noexcept
{
    if (bent_ == 0)
        return;
    for (auto& source : wheels_)
        for (Wheel& wheel : source)
            Release(out, wheel, true);
}

// Sends nothing itself. Entries, counters, drawing masks and the scheduler's reservations are
// cleared together, because a leftover in one would disagree with the others.
void NoteTracker::Forget(DelayScheduler& out) noexcept
{
    for (auto& source : notes_)
        for (Note& note : source)
            note = Note{};
    for (auto& source : pedals_)
        for (Pedal& pedal : source)
            pedal.count = 0;
    for (auto& source : wheels_)
        for (Wheel& wheel : source)
            wheel.count = 0;
    bent_ = 0;
    sounding_ = 0;
    for (auto& words : heldMask_)
        for (auto& word : words)
            word.store(0, std::memory_order_relaxed);
    for (auto& keys : heldSections_)
        for (auto& key : keys)
            key.store(0, std::memory_order_relaxed);
    out.ForgetReservations();
}

void NoteTracker::MarkHeld(std::size_t row, int key, bool held, int sections) noexcept
{
    const std::size_t k = Key(key);
    // Only the lock holder writes, so a plain load and store will do (no locked instruction).
    std::atomic<std::uint64_t>& word = heldMask_[row][k / 64];
    // Key 60 is bit 60 of word 0, key 64 is bit 0 of word 1.
    const std::uint64_t bit = std::uint64_t{ 1 } << (k % 64);
    const std::uint64_t was = word.load(std::memory_order_relaxed);
    word.store(held ? was | bit : was & ~bit, std::memory_order_relaxed);
    heldSections_[row][k].store(static_cast<std::uint8_t>(sections), std::memory_order_relaxed);
}

bool NoteTracker::Held(InputSource source, int key) const noexcept
{
    const std::size_t k = Key(key);
    const std::size_t first = Row(source, 0);
    // The master keyboard counts as holding the key if any of its 16 channel rows does.
    const std::size_t last = source == InputSource::MasterKeyboard ? midi::kChannelCount - 1 : first;
    for (std::size_t row = first; row <= last; ++row)
        if ((heldMask_[row][k / 64].load(std::memory_order_relaxed) >> (k % 64) & 1u) != 0)
            return true;
    return false;
}

// Joins the section bits of all rows, so a section stays marked until the last source holding the
// key on it lets go.
int NoteTracker::HeldSections(int key) const noexcept
{
    int sections = 0;
    for (const auto& source : heldSections_)
        sections |= source[Key(key)].load(std::memory_order_relaxed);
    return sections;
}

} // namespace velkor
