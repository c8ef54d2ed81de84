// The master keyboard's split over the three sections.
#include "MasterKeyboard.h"

#include "MessageSink.h"
#include "MidiBytes.h"

namespace velkor {

void SplitMessages::SendTo(MessageSink& out) const noexcept
{
    for (int i = 0; i < count_; ++i)
        out.SendOrSchedule(msgs_[static_cast<std::size_t>(i)].msg, msgs_[static_cast<std::size_t>(i)].delay);
}

std::array<Section, kSectionCount> MasterKeyboard::DefaultSections() noexcept
{
    std::array<Section, kSectionCount> sections{};
    constexpr std::array<std::int32_t, kSectionCount> kChannels = { 0, 5, 10 };
    for (int s = 0; s < kSectionCount; ++s)
        sections[s].channel = kChannels[s];
    sections[0].active = 1;
    sections[0].controllersThrough = 1;
    return sections;
}

void MasterKeyboard::SetDefaults() noexcept
{
    // Starts from a fresh record and copies into it only what must survive, so every other field,
    // the two file names included, falls back to its initial value in the final assignment.
    MasterKeyboard defaults;
    for (int s = 0; s < kSectionCount; ++s)
        defaults.sections[s].instrument = sections[s].instrument;
    defaults.currentSection = currentSection;
    *this = defaults;
}

Section& MasterKeyboard::CurrentSection() noexcept
{
    return sections[currentSection >= 0 && currentSection < kSectionCount ? currentSection : 0];
}

const Section& MasterKeyboard::CurrentSection() const noexcept
{
    return sections[currentSection >= 0 && currentSection < kSectionCount ? currentSection : 0];
}

int MasterKeyboard::ShapedVelocity(int velocity) const noexcept
{
    // The offset is returned as stored here, without the 0..127 limit applied below.
    if (touchResponse == 0)
        return velocityOffset;
    // Summed in 64 bits so that an extreme stored offset cannot overflow. Velocity 100 with offset
    // 64 gives 164, limited to 127; with offset -120 it gives -20, raised to 0.
    const long long sum = static_cast<long long>(velocity) + velocityOffset;
    return sum > midi::kDataMax ? midi::kDataMax : static_cast<int>(sum < 0 ? 0 : sum);
}

void MasterKeyboard::NoteOn(SplitMessages& out, int note, int velocity) const noexcept
{
    const int v = ShapedVelocity(velocity);
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsKeys()) {
            // Must come before the messages: it sets the section's begin and end to the current
            // count, and Added then moves the end. In a fresh list, a section that is skipped
            // keeps both at 0 and so counts no messages.
            out.BeginSection(s);
            // Straight into the list, the most played path: at most one per layer.
            out.Added(sections[s].KeyOnMessages(out.Room(), note, v));
        }
}

void MasterKeyboard::PitchBend(SplitMessages& out, int b) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsWheel()) {
            // The list is itself a MessageSink, so the section sends into it as it would to the
            // real output. Two messages for each of four layers in three sections fill at most its
            // 24 places.
            out.BeginSection(s);
            sections[s].PitchBend(out, b);
        }
}

void MasterKeyboard::Sustain(SplitMessages& out, int value) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsPedal()) {
            out.BeginSection(s);
            sections[s].Sustain(out, value);
        }
}

void MasterKeyboard::NoteOn(MessageSink& out, int note, int velocity) const noexcept
{
    SplitMessages played;
    // Because played is a SplitMessages, overload resolution picks the SplitMessages form here;
    // the MessageSink form would call itself without end.
    NoteOn(played, note, velocity);
    played.SendTo(out);
}

void MasterKeyboard::PitchBend(MessageSink& out, int b) const noexcept
{
    SplitMessages played;
    PitchBend(played, b);
    played.SendTo(out);
}

void MasterKeyboard::Sustain(MessageSink& out, int value) const noexcept
{
    SplitMessages played;
    Sustain(played, value);
    played.SendTo(out);
}

void MasterKeyboard::NoteOff(MessageSink& out, int note, int velocity) const noexcept
{
    // Goes by which sections hear the keys now, not by which of them played the note-on.
    for (const Section& s : sections)
        if (s.HearsKeys())
            s.KeyOff(out, note, velocity);
}

void MasterKeyboard::ChannelPressure(MessageSink& out, int value) const noexcept
{
    for (const Section& s : sections)
        if (s.HearsKeys())
            s.ChannelPressure(out, value);
}

void MasterKeyboard::Controller(MessageSink& out, int controller, int value) const noexcept
{
    for (const Section& s : sections)
        if (s.HearsControllers())
            s.Controller(out, controller, value);
}

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept
{
    // No Hears test here: each section is handed to ApplySection, whether it is active or not.
    for (const Section& s : keyboard.sections)
        ApplySection(out, s, config);
}

} // namespace velkor
