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
    active = 0;
    lowKey = 0;
    highKey = 127;
    channel = 0;
    pitchBendEnabled = 1;
    sustainEnabled = 1;
    controllersThrough = 0;
    volume = 64;
    reverb = 0;
    chorus = 0;
    transpose = 0;
}

Section::Section()
{
    ClearInstrument(instrument);
    SetDefaults();
}

void MasterKeyboard::SetDefaults() noexcept
{
    touchResponse = 1;
    velocityOffset = 64;
    SetText(keyboardFileName, "");
    SetText(allInOneFileName, "");
    constexpr std::array<std::int32_t, kSectionCount> kChannels = { 0, 5, 10 };
    for (int s = 0; s < kSectionCount; ++s) {
        sections[s].SetDefaults();
        sections[s].channel = kChannels[s];
    }
    sections[0].active = 1;
    sections[0].controllersThrough = 1;
}

MasterKeyboard::MasterKeyboard()
{
    SetDefaults();
    currentSection = 0;
}

Section& MasterKeyboard::CurrentSection() noexcept
{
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
