/*
 * Puts the performance records into their starting state. A new Instrument goes through the same
 * clearing as an existing one, and a new Config through SetInitialValues, so fresh and reset
 * records agree. Resetting a section or the whole keyboard keeps the instruments loaded in it.
 */
#include "Records.h"

namespace velkor {

void ClearInstrument(Instrument& instrument) noexcept
{
    SetText(instrument.name, "Undefined");
    SetText(instrument.fileName, "");
    for (Layer& layer : instrument.layers)
        layer = Layer{};
    instrument.layers[0].active = 1;
}

Instrument::Instrument() { ClearInstrument(*this); }

void Section::SetDefaults() noexcept
{
    // The assignment below overwrites the whole section, so the instrument is copied out first.
    Instrument kept = instrument;
    *this = Section{};
    instrument = kept;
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
    MasterKeyboard defaults;
    // Only the instruments and the selected section are carried over.
    for (int s = 0; s < kSectionCount; ++s)
        defaults.sections[s].instrument = sections[s].instrument;
    defaults.currentSection = currentSection;
    *this = defaults;
}

Section& MasterKeyboard::CurrentSection() noexcept
{
    // An index outside the sections falls back to section 0, so the reference is valid whatever
    // currentSection holds.
    return sections[currentSection >= 0 && currentSection < kSectionCount ? currentSection : 0];
}

const Section& MasterKeyboard::CurrentSection() const noexcept
{
    return sections[currentSection >= 0 && currentSection < kSectionCount ? currentSection : 0];
}

Config::Config() { SetInitialValues(); }

void Config::SetInitialValues() noexcept
{
    SetText(midiInName, kOnlyPcKeyboard);
    SetText(midiOutName, kUndefinedDevice);
    midiInSelection = 0;
    midiOutDevice = -1;
    bankSelect = 0;
    lastDigitOnly = 0;
    programFromOne = 0;
    localControl = 0;
    allControllersThrough = 1;
}

} // namespace velkor
