// Master keyboard split over the three sections, the direct section path and the mix values.
#include "MessageSink.h"
#include "Records.h"

namespace velkor {
namespace {

constexpr int kSustain = 64;
constexpr int kVolume = 7;
constexpr int kReverb = 91;
constexpr int kChorus = 93;

// Added in 64 bits because transpose can hold any 32-bit value: note 60 with transpose 2147483647
// would overflow an int. The sum is not clamped here and may lie outside 0..127.
long long Transposed(const Section& s, int note) noexcept
{
    return static_cast<long long>(note) + s.transpose;
}

// Both ends belong to the range: lowKey 60 with highKey 60 lets one key through, and lowKey above
// highKey lets none through.
bool InRange(const Section& s, int note) noexcept { return s.lowKey <= note && note <= s.highKey; }

} // namespace

void Section::KeyOn(MessageSink& out, int note, int velocity) const noexcept
{
    // The range is tested on the key as played, before transposition: with lowKey 60 and transpose
    // 12, key 60 reaches the instrument as 72, while key 59 is dropped although it would become
    // 71.
    if (InRange(*this, note))
        instrument.NoteOn(out, channel, Transposed(*this, note), velocity);
}

// Has to keep the range test and transposition of KeyOn, or the two would disagree about a key.
// Outside the range it returns 0 and leaves out untouched.
int Section::KeyOnMessages(PlayedMsg* out, int note, int velocity) const noexcept
{
    return InRange(*this, note) ? instrument.NoteOnMessages(out, channel, Transposed(*this, note), velocity)
                                : 0;
}

int Section::NoteOnMessages(PlayedMsg* out, int note, int velocity) const noexcept
{
    return instrument.NoteOnMessages(out, channel, Transposed(*this, note), velocity);
}

void Section::KeyOff(MessageSink& out, int note, int velocity) const noexcept
{
    // The same test and shift as in KeyOn, so with unchanged settings a release reaches the
    // instrument under the note number of its press.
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

void Section::PitchBend(MessageSink& out, int b) const noexcept
{
    instrument.PitchBend(out, channel, b, volume);
}

void Section::PitchBendIfEnabled(MessageSink& out, int b) const noexcept
{
    // The switch is tested here and not in PitchBend, so a direct PitchBend call still bends a
    // section whose switch is off.
    if (pitchBendEnabled != 0)
        PitchBend(out, b);
}

void Section::SustainIfEnabled(MessageSink& out, int value) const noexcept
{
    if (sustainEnabled != 0)
        instrument.Controller(out, channel, kSustain, value);
}

void Section::Controller(MessageSink& out, int controller, int value) const noexcept
{
    instrument.Controller(out, channel, controller, value);
}

void Section::SetVolume(MessageSink& out, int value) noexcept
{
    // Kept as well as sent, because PitchBend hands volume to the instrument and ApplySection
    // sends it again.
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

void ApplySection(MessageSink& out, const Section& section, const Config& config) noexcept
{
    const Instrument& inst = section.instrument;
    inst.SendProgram(out, section.channel, section.volume, config.bankSelect != 0);
    inst.Controller(out, section.channel, kVolume, section.volume);
    inst.Controller(out, section.channel, kReverb, section.reverb);
    inst.Controller(out, section.channel, kChorus, section.chorus);
}

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept
{
    for (const Section& s : keyboard.sections)
        ApplySection(out, s, config);
}

int MasterKeyboard::ShapedVelocity(int velocity) const noexcept
{
    // Without touch response the strength of the stroke is ignored and velocityOffset itself is
    // the velocity.
    if (touchResponse == 0)
        return velocityOffset;
    // Summed in 64 bits, since the offset can be any 32-bit value, and limited afterwards: 100 +
    // 40 gives 127, 10 - 30 gives 0.
    const long long sum = static_cast<long long>(velocity) + velocityOffset;
    return sum > 127 ? 127 : static_cast<int>(sum < 0 ? 0 : sum);
}

void MasterKeyboard::NoteOn(MessageSink& out, int note, int velocity) const noexcept
{
    const int v = ShapedVelocity(velocity);
    // The sections do not exclude each other: where the ranges of active ones overlap, one key
    // plays in each of them, with the same shaped velocity.
    for (const Section& s : sections)
        if (s.active != 0)
            s.KeyOn(out, note, v);
}

void MasterKeyboard::NoteOff(MessageSink& out, int note, int velocity) const noexcept
{
    // The release velocity goes through as received; only NoteOn shapes it.
    for (const Section& s : sections)
        if (s.active != 0)
            s.KeyOff(out, note, velocity);
}

void MasterKeyboard::ChannelPressure(MessageSink& out, int value) const noexcept
{
    for (const Section& s : sections)
        if (s.active != 0)
            s.ChannelPressure(out, value);
}

void MasterKeyboard::PitchBend(MessageSink& out, int b) const noexcept
{
    for (const Section& s : sections)
        if (s.active != 0)
            s.PitchBendIfEnabled(out, b);
}

void MasterKeyboard::Sustain(MessageSink& out, int value) const noexcept
{
    for (const Section& s : sections)
        if (s.active != 0)
            s.SustainIfEnabled(out, value);
}

void MasterKeyboard::Controller(MessageSink& out, int controller, int value) const noexcept
{
    for (const Section& s : sections)
        if (s.active != 0 && s.controllersThrough != 0)
            s.Controller(out, controller, value);
}

} // namespace velkor
