/*
 * Pins down the default values of the keyboard, section, instrument and configuration records, and
 * how far each reset reaches. Two helpers hold the expected defaults, so that a newly built record
 * and a reset one are measured against the same list. The reset tests first write other values
 * into the records and then check what was restored and what was kept. The last test covers the
 * fixed-size text fields.
 */
#include "Records.h"

#include <gtest/gtest.h>

using namespace velkor;

namespace {

// Only the first layer is on. The bend values 1 and 2 are the pair that passes the wheel through
// unchanged, as the pitch bend table shows.
void ExpectDefaultInstrument(const Instrument& inst)
{
    EXPECT_EQ(GetText(inst.name), "Undefined");
    EXPECT_EQ(GetText(inst.fileName), "");
    for (int i = 0; i < kLayerCount; ++i) {
        SCOPED_TRACE(i);
        const Layer& l = inst.layers[i];
        EXPECT_EQ(l.active, i == 0 ? 1 : 0);
        EXPECT_EQ(l.program, 0);
        EXPECT_EQ(l.velocity, 127);
        EXPECT_EQ(l.transpose, 0);
        EXPECT_EQ(l.bendDown, 1);
        EXPECT_EQ(l.bendUp, 2);
        EXPECT_EQ(l.delay, 0);
        EXPECT_EQ(l.bank, 0);
    }
}

// Leaves out the instruments and currentSection, because SetDefaults does not touch them and the
// callers expect different things of them.
void ExpectDefaultSections(const MasterKeyboard& kb)
{
    EXPECT_EQ(kb.touchResponse, 1);
    EXPECT_EQ(kb.velocityOffset, 64);
    EXPECT_EQ(GetText(kb.keyboardFileName), "");
    EXPECT_EQ(GetText(kb.allInOneFileName), "");
    // With four layers on consecutive channels the sections cover 0..3, 5..8 and 10..13, so by
    // default they do not share a channel.
    const int channels[] = { 0, 5, 10 };
    for (int s = 0; s < kSectionCount; ++s) {
        SCOPED_TRACE(s);
        const Section& sec = kb.sections[s];
        EXPECT_EQ(sec.active, s == 0 ? 1 : 0);
        EXPECT_EQ(sec.lowKey, 0);
        EXPECT_EQ(sec.highKey, 127);
        EXPECT_EQ(sec.channel, channels[s]);
        EXPECT_EQ(sec.pitchBendEnabled, 1);
        EXPECT_EQ(sec.sustainEnabled, 1);
        EXPECT_EQ(sec.controllersThrough, s == 0 ? 1 : 0);
        EXPECT_EQ(sec.volume, 64);
        EXPECT_EQ(sec.reverb, 0);
        EXPECT_EQ(sec.chorus, 0);
        EXPECT_EQ(sec.transpose, 0);
    }
}

} // namespace

TEST(Records, NewMasterKeyboardHasTheDefaults)
{
    const MasterKeyboard kb;
    ExpectDefaultSections(kb);
    EXPECT_EQ(kb.currentSection, 0);
    for (const Section& s : kb.sections)
        ExpectDefaultInstrument(s.instrument);
}

TEST(Records, SetDefaultsKeepsInstrumentsAndCurrentSection)
{
    MasterKeyboard kb;
    kb.currentSection = 2;
    kb.touchResponse = 0;
    kb.velocityOffset = 3;
    SetText(kb.keyboardFileName, "a.vkk");
    SetText(kb.allInOneFileName, "b.vka");
    // Each field gets a value that differs from the default of at least one section, so a field
    // forgotten by SetDefaults shows up.
    for (Section& s : kb.sections) {
        s.active = 1;
        s.lowKey = 40;
        s.highKey = 50;
        s.channel = 12;
        s.pitchBendEnabled = s.sustainEnabled = 0;
        s.controllersThrough = 1;
        s.volume = s.reverb = s.chorus = 99;
        s.transpose = -12;
        SetText(s.instrument.name, "Strings");
        s.instrument.layers[2].active = 1;
    }
    // The copy has to be taken before the reset, as it is the reference for the unchanged
    // instruments.
    const MasterKeyboard before = kb;

    kb.SetDefaults();

    ExpectDefaultSections(kb);
    EXPECT_EQ(kb.currentSection, 2);
    for (int s = 0; s < kSectionCount; ++s)
        EXPECT_EQ(kb.sections[s].instrument, before.sections[s].instrument);
}

// A section reset on its own becomes inactive, on channel 0 and with controllersThrough off. The
// first section's active state and the channels 5 and 10 appear only when the whole keyboard is
// reset.
TEST(Records, SectionSetDefaultsLeavesTheInstrument)
{
    Section s;
    s.channel = 7;
    s.active = 1;
    s.instrument.layers[3].program = 12;
    s.SetDefaults();
    EXPECT_EQ(s.channel, 0);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.controllersThrough, 0);
    EXPECT_EQ(s.instrument.layers[3].program, 12);
}

TEST(Records, ClearInstrumentRestoresLayerDefaults)
{
    Instrument inst;
    SetText(inst.name, "Piano");
    SetText(inst.fileName, "piano.vki");
    // The values are positional: active, program, velocity, transpose, bendDown, bendUp, delay,
    // bank. All are plain numbers, so reordering the fields of Layer would still compile and
    // quietly change what is set here.
    for (Layer& l : inst.layers)
        l = { 1, 5, 6, 7, 0, 5, 100, 0x0305 };
    ClearInstrument(inst);
    ExpectDefaultInstrument(inst);
}

TEST(Records, ConfigInitialValues)
{
    Config c;
    c.bankSelect = 1;
    c.midiOutDevice = 3;
    c.SetInitialValues();
    EXPECT_EQ(GetText(c.midiInName), "Only PC keyboard");
    EXPECT_EQ(GetText(c.midiOutName), "*UNDEFINED*");
    EXPECT_EQ(c.midiInSelection, 0);
    // -1 stands apart from 0, which is a usable port index.
    EXPECT_EQ(c.midiOutDevice, -1);
    EXPECT_EQ(c.bankSelect, 0);
    EXPECT_EQ(c.lastDigitOnly, 0);
    EXPECT_EQ(c.programFromOne, 0);
    EXPECT_EQ(c.localControl, 0);
    EXPECT_EQ(c.allControllersThrough, 1);
}

TEST(Records, SetTextCutsToTheArrayAndTerminates)
{
    NameText name{};
    SetText(name, std::string(400, 'x'));
    // Of the 400 characters 256 are kept, and the element after them, name[256], holds the
    // terminator.
    EXPECT_EQ(GetText(name).size(), 256u);
    EXPECT_EQ(name[256], '\0');
    SetText(name, "ab");
    EXPECT_EQ(GetText(name), "ab");
    // The terminator of "ab" is at index 2. Index 3 held an 'x' from the longer text, so a zero
    // there shows that the old tail is cleared too.
    EXPECT_EQ(name[3], '\0');
}
