// One keyboard section: the master-keyboard path with its range, the direct path and the
// mix values.
#include "Section.h"

#include "Config.h"
#include "MessageSink.h"
#include "MidiBytes.h"

namespace velkor {
namespace {

using midi::kChorus;
using midi::kReverb;
using midi::kSustain;
using midi::kVolume;

// Widened before adding, so a large transposition cannot overflow int.
long long Transposed(const Section& s, int note) noexcept
{
    return static_cast<long long>(note) + s.transpose;
}

// Both ends belong to the range. If lowKey is above highKey, no key passes.
bool InRange(const Section& s, int note) noexcept { return s.lowKey <= note && note <= s.highKey; }

} // namespace

void Section::SetDefaults() noexcept
{
    Instrument kept = instrument;
    *this = Section{};
    instrument = kept;
}

// The range is tested on the key as played, before transposition. With a range of 48 to 60 and
// transpose 12, key 60 passes and is handed on as 72, while key 61 is silent.
void Section::KeyOn(MessageSink& out, int note, int velocity) const noexcept
{
    if (InRange(*this, note))
        instrument.NoteOn(out, channel, Transposed(*this, note), velocity);
}

// Returns how many messages were written to out, 0 for a key outside the range.
int Section::KeyOnMessages(PlayedMsg* out, int note, int velocity) const noexcept
{
    return InRange(*this, note) ? instrument.NoteOnMessages(out, channel, Transposed(*this, note), velocity)
                                : 0;
}

// The direct path has no range test, so every key reaches the instrument.
int Section::NoteOnMessages(PlayedMsg* out, int note, int velocity) const noexcept
{
    return instrument.NoteOnMessages(out, channel, Transposed(*this, note), velocity);
}

// Judges by the range as it is now. NoteTracker calls on the records for a release only when it
// holds no entry for the key.
void Section::KeyOff(MessageSink& out, int note, int velocity) const noexcept
{
    if (InRange(*this, note))
        instrument.NoteOff(out, channel, Transposed(*this, note), velocity);
}

void Section::NoteOn(MessageSink& out, int note, int velocity) const noexcept
{
    instrument.NoteOn(out, channel, Transposed(*this, note), velocity);
}

void Section::NoteOff(MessageSink& out, int note, int velocity) const noexcept
{
    instrument.NoteOff(out, channel, Transposed(*this, note), velocity);
}

void Section::ChannelPressure(MessageSink& out, int value) const noexcept
{
    instrument.ChannelPressure(out, channel, value);
}

// The volume goes along because a wheel message may also be a volume change, which rests at the
// section's volume.
void Section::PitchBend(MessageSink& out, int b) const noexcept
{
    instrument.PitchBend(out, channel, b, volume);
}

void Section::Sustain(MessageSink& out, int value) const noexcept
{
    instrument.Controller(out, channel, kSustain, value);
}

void Section::Controller(MessageSink& out, int controller, int value) const noexcept
{
    instrument.Controller(out, channel, controller, value);
}

// Stores the value as well as sending it, so a later ApplySection repeats it.
void Section::SetVolume(MessageSink& out, int value) noexcept
{
    volume = value;
    instrument.Controller(out, channel, kVolume, value);
}

void Section::SetReverb(MessageSink& out, int value) noexcept
{
    reverb = value;
    instrument.Controller(out, channel, kReverb, value);
}

void Section::SetChorus(MessageSink& out, int value) noexcept
{
    chorus = value;
    instrument.Controller(out, channel, kChorus, value);
}

// Sends a section's stored settings without changing them: the program first, then volume, reverb
// and chorus.
void ApplySection(MessageSink& out, const Section& section, const Config& config) noexcept
{
    const Instrument& inst = section.instrument;
    inst.SendProgram(out, section.channel, section.volume, config.bankSelect != 0);
    inst.Controller(out, section.channel, kVolume, section.volume);
    inst.Controller(out, section.channel, kReverb, section.reverb);
    inst.Controller(out, section.channel, kChorus, section.chorus);
}

} // namespace velkor
