// The master keyboard's split over the three sections.
#include "MasterKeyboard.h"

#include "MessageSink.h"
#include "MidiBytes.h"

namespace velkor {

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
    if (touchResponse == 0)
        return velocityOffset;
    const long long sum = static_cast<long long>(velocity) + velocityOffset;
    return sum > midi::kDataMax ? midi::kDataMax : static_cast<int>(sum < 0 ? 0 : sum);
}

void MasterKeyboard::NoteOn(MessageSink& out, int note, int velocity) const noexcept
{
    const int v = ShapedVelocity(velocity);
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsKeys()) {
            out.BeginSection(s);
            sections[s].KeyOn(out, note, v);
        }
}

void MasterKeyboard::NoteOff(MessageSink& out, int note, int velocity) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsKeys()) {
            out.BeginSection(s);
            sections[s].KeyOff(out, note, velocity);
        }
}

void MasterKeyboard::ChannelPressure(MessageSink& out, int value) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsKeys()) {
            out.BeginSection(s);
            sections[s].ChannelPressure(out, value);
        }
}

void MasterKeyboard::PitchBend(MessageSink& out, int b) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsWheel()) {
            out.BeginSection(s);
            sections[s].PitchBend(out, b);
        }
}

void MasterKeyboard::Sustain(MessageSink& out, int value) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsPedal()) {
            out.BeginSection(s);
            sections[s].Sustain(out, value);
        }
}

void MasterKeyboard::Controller(MessageSink& out, int controller, int value) const noexcept
{
    for (int s = 0; s < kSectionCount; ++s)
        if (sections[s].HearsControllers()) {
            out.BeginSection(s);
            sections[s].Controller(out, controller, value);
        }
}

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept
{
    for (const Section& s : keyboard.sections)
        ApplySection(out, s, config);
}

} // namespace velkor
