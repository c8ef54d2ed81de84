/*
 * Plays a three-section keyboard split and compares the exact MIDI messages that leave it. The
 * Split tests go through the note tracker and the delay scheduler to a recording port, while the
 * Section and ApplySection tests write straight to a RecordingSink, which also keeps each
 * message's delay. By default only section 0 is active, and the sections use channels 0, 5 and 10,
 * so the low digit of a status byte tells which section spoke. Split tests empty the port with
 * Taken between steps, since a message left there would turn up in the next comparison.
 */
#include "DelayScheduler.h"
#include "NoteTracker.h"
#include "RecordingMidiPort.h"
#include "RecordingSink.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace velkor;
using velkor::test::At0;
using velkor::test::RecordingSink;
using velkor::test::Sent;

namespace {

// The master keyboard's split as the program plays it: the note tracker drives it into the
// timing wheel, which hands every undelayed message to a recording port at once.
class Split : public testing::Test {
protected:
    // The scheduler gets a plain pointer; the fixture keeps ownership of the port.
    void SetUp() override { scheduler.SetOutput(out.get()); }

    void NoteOn(int key, int velocity)
    {
        notes->KeyboardNoteOn(scheduler, kb, InputSource::MasterKeyboard, 0, key, velocity);
    }
    void NoteOff(int key, int velocity)
    {
        notes->KeyboardNoteOff(scheduler, kb, InputSource::MasterKeyboard, 0, key, velocity);
    }
    void Sustain(int value) { notes->KeyboardSustain(scheduler, kb, value); }
    void PitchBend(int b) { notes->KeyboardPitchBend(scheduler, kb, b); }
    // Controllers and channel pressure are not tracked: the router plays them straight.
    void Controller(int controller, int value) { kb.Controller(scheduler, controller, value); }
    void ChannelPressure(int value) { kb.ChannelPressure(scheduler, value); }

    // What left at once, oldest first; taken messages are cleared.
    std::vector<Sent> Taken()
    {
        std::vector<Sent> sent;
        for (std::vector<int>& bytes : ports.Bytes())
            sent.push_back(At0(std::move(bytes)));
        ports.Clear();
        return sent;
    }

    MasterKeyboard kb;
    std::mutex lock; // the test makes every call itself
    RecordingMidiService ports;
    // Order matters here: members are destroyed in reverse, so the scheduler goes before the port
    // it points to, and the port before the service that opened it.
    std::unique_ptr<MidiOut> out = ports.OpenOutput(0);
    DelayScheduler scheduler{ lock };
    std::unique_ptr<NoteTracker> notes = std::make_unique<NoteTracker>();
};

} // namespace

TEST_F(Split, TouchResponseShapesTheVelocity)
{
    // With touch on, the offset is added to the played velocity and capped: 40 + 64 = 104, but 70
    // + 64 = 134 becomes 127. With touch off, the offset itself is the velocity, however hard the
    // key is struck.
    const struct {
        int touch, offset, played, expected;
    } cases[] = { { 1, 64, 40, 104 }, { 1, 64, 70, 127 }, { 0, 64, 40, 64 }, { 0, 64, 127, 64 },
        { 1, 1, 126, 127 } };
    for (const auto& c : cases) {
        kb.touchResponse = c.touch;
        kb.velocityOffset = c.offset;
        NoteOn(60, c.played);
        const std::vector<Sent> sent = Taken();
        // Stops the test before sent[0] could be read from an empty list. For the first case the
        // byte is 127 * 104 >> 7 = 103.
        ASSERT_EQ(sent.size(), 1u);
        // The layer (velocity 127) then scales the shaped velocity by 127/128.
        EXPECT_EQ(sent[0], At0({ 0x90, 60, (127 * c.expected) >> 7 }))
            << c.touch << ' ' << c.offset << ' ' << c.played;
        // Lift the key and discard its note-off, so that the next case starts with key 60 up and
        // an empty port.
        NoteOff(60, 0);
        Taken();
    }
}

TEST_F(Split, RangeTestUsesThePlayedNoteBeforeTransposition)
{
    Section& s = kb.sections[0];
    s.lowKey = 36;
    s.highKey = 59;
    s.transpose = 12;
    // Both bounds are inclusive and apply to the struck key: 59 passes and sounds as 71, although
    // 71 lies above highKey.
    const struct {
        int key;
        bool plays;
    } cases[] = { { 35, false }, { 36, true }, { 59, true }, { 60, false } };
    for (const auto& c : cases) {
        NoteOn(c.key, 100);
        NoteOff(c.key, 100);
        if (c.plays) {
            // 100 plus the default offset of 64 is capped at 127, which the layer scales to 126. A
            // release leaves as a note-on with velocity 0, whatever the release velocity was.
            const std::vector<Sent> expected
                = { At0({ 0x90, c.key + 12, 126 }), At0({ 0x90, c.key + 12, 0 }) };
            EXPECT_EQ(Taken(), expected) << c.key;
        } else {
            EXPECT_TRUE(Taken().empty()) << c.key;
        }
    }
    s.lowKey = 70;
    s.highKey = 50;
    NoteOn(60, 100);
    EXPECT_TRUE(Taken().empty()) << "a range with low above high plays nothing";
    EXPECT_EQ(notes->HeldSections(60), 0) << "a key that sounds nowhere lights no section";
}

TEST_F(Split, OverlappingSectionsLayerInSectionOrder)
{
    kb.sections[2].active = 1;
    kb.sections[2].lowKey = 60;
    kb.sections[1].active = 1;
    kb.sections[1].highKey = 59;
    // 10 + 64 = 74, and 127 * 74 >> 7 = 73. Section 1 ends at key 59, so it stays silent between
    // the other two.
    NoteOn(60, 10);
    const std::vector<Sent> expected = { At0({ 0x90, 60, 73 }), At0({ 0x9A, 60, 73 }) };
    EXPECT_EQ(Taken(), expected);
    // Bit i stands for sections[i]; the message text counts sections from 1.
    EXPECT_EQ(notes->HeldSections(60), 0b101) << "the key sounds on sections 1 and 3";
}

TEST_F(Split, SwitchesGateWheelSustainAndControllers)
{
    for (Section& s : kb.sections)
        s.active = 1;
    kb.sections[0].sustainEnabled = 0;
    kb.sections[1].pitchBendEnabled = 0;
    kb.sections[1].controllersThrough = 1;
    // This section still gets pedal, wheel and channel pressure: the switch holds back only what
    // comes through Controller.
    kb.sections[2].controllersThrough = 0;
    Sustain(127);
    // The wheel position travels in the second data byte with the first at 0, so 0 is fully down
    // and 64 is the centre.
    PitchBend(0);
    Controller(1, 99);
    ChannelPressure(100);
    const std::vector<Sent> expected = {
        At0({ 0xB5, 64, 127 }),
        At0({ 0xBA, 64, 127 }), // SUS off on section 1
        At0({ 0xE0, 0, 0 }),
        At0({ 0xEA, 0, 0 }), // PB off on section 2
        At0({ 0xB0, 1, 99 }),
        At0({ 0xB5, 1, 99 }), // controllers through off on section 3
        At0({ 0xD0, 100 }),
        At0({ 0xD5, 100 }),
        At0({ 0xDA, 100 }),
    };
    EXPECT_EQ(Taken(), expected);
}

TEST_F(Split, InactiveSectionsIgnoreTheKeyboardButAreApplied)
{
    kb.sections[0].active = 0;
    NoteOn(60, 100);
    NoteOff(60, 100);
    PitchBend(10);
    Sustain(10);
    Controller(10, 10);
    ChannelPressure(10);
    EXPECT_TRUE(Taken().empty());
    RecordingSink applied;
    // Applying does not look at the active flag: program, wheel, volume, reverb and chorus go out
    // for each section, 3 * 5 = 15.
    ApplyAllSections(applied, kb, Config{});
    EXPECT_EQ(applied.sent.size(), 15u) << "five messages for each of the three sections";
}

TEST_F(Split, EachSectionKeepsWhatItsWheelAndPedalSent)
{
    // Two sections on channels 0 and 5 bend and hold; then the second no longer hears the
    // wheel and pedal. Its wheel is centred where it was bent, and the pedal-up still
    // reaches it, while the first keeps its bend.
    kb.sections[1].active = 1;
    PitchBend(20);
    Sustain(127);
    Taken();
    kb.sections[1].pitchBendEnabled = 0;
    kb.sections[1].sustainEnabled = 0;
    // Only channel 5 has a bend out while its switch is off, so only it is centred. Its pedal is
    // left down until the real pedal-up.
    notes->Settle(scheduler, kb);
    EXPECT_EQ(Taken(), std::vector<Sent>{ At0({ 0xE5, 0, 64 }) });
    Sustain(0);
    const std::vector<Sent> pedalUp = { At0({ 0xB0, 64, 0 }), At0({ 0xB5, 64, 0 }) };
    EXPECT_EQ(Taken(), pedalUp);
    // Settle has already centred channel 5, so channel 0 is the only one with a bend left to undo.
    notes->ReleaseWheels(scheduler);
    EXPECT_EQ(Taken(), std::vector<Sent>{ At0({ 0xE0, 0, 64 }) });
}

TEST(Section, DirectPathIgnoresRangeActiveAndSwitches)
{
    Section s;
    s.active = 0;
    s.lowKey = 100;
    s.highKey = 101;
    s.pitchBendEnabled = 0;
    s.sustainEnabled = 0;
    s.transpose = -2;
    s.channel = 3;
    RecordingSink out;
    // Transposition and layer scaling still apply: 60 - 2 = 58 and 127 * 50 >> 7 = 49. No velocity
    // offset is added on this path.
    s.NoteOn(out, 60, 50);
    s.NoteOff(out, 60, 50);
    s.PitchBend(out, 0);
    s.Controller(out, 64, 127);
    s.ChannelPressure(out, 5);
    const std::vector<Sent> expected = { At0({ 0x93, 58, 49 }), At0({ 0x93, 58, 0 }), At0({ 0xE3, 0, 0 }),
        At0({ 0xB3, 64, 127 }), At0({ 0xD3, 5 }) };
    EXPECT_EQ(out.sent, expected);
}

TEST(Section, MixValuesAreStoredAndSentToActiveLayers)
{
    Section s;
    s.channel = 5;
    // A layer plays on the section's channel plus its own index, so layer 2 uses 5 + 2 = 7. Layer
    // 0 is active by default, hence the B5 and B7 pairs.
    s.instrument.layers[2].active = 1;
    RecordingSink out;
    s.SetVolume(out, 100);
    s.SetReverb(out, 20);
    s.SetChorus(out, 30);
    const std::vector<Sent> expected = { At0({ 0xB5, 7, 100 }), At0({ 0xB7, 7, 100 }), At0({ 0xB5, 91, 20 }),
        At0({ 0xB7, 91, 20 }), At0({ 0xB5, 93, 30 }), At0({ 0xB7, 93, 30 }) };
    EXPECT_EQ(out.sent, expected);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.reverb, 20);
    EXPECT_EQ(s.chorus, 30);

    // Without an active layer there is no channel to send to, yet the value must be kept.
    Section silent;
    silent.instrument.layers[0].active = 0;
    RecordingSink none;
    silent.SetVolume(none, 100);
    EXPECT_EQ(silent.volume, 100);
    EXPECT_TRUE(none.sent.empty());
}

TEST(ApplySection, SendsProgramNeutralWheelThenMixInOrder)
{
    Section s;
    RecordingSink out;
    ApplySection(out, s, Config{});
    const std::vector<Sent> expected = { At0({ 0xC0, 0x00 }), At0({ 0xE0, 0x00, 0x40 }),
        At0({ 0xB0, 0x07, 0x40 }), At0({ 0xB0, 0x5B, 0x00 }), At0({ 0xB0, 0x5D, 0x00 }) };
    EXPECT_EQ(out.sent, expected);
}

TEST(ApplySection, BankSelectPrecedesEachProgramAndDelayedLayersWait)
{
    Section s;
    // Controller 0 carries the low byte of the bank and controller 32 the high byte: 0x0305 leaves
    // as 5, then 3.
    s.instrument.layers[0].bank = 0x0305;
    s.instrument.layers[0].program = 10;
    // Filled by position, so it depends on the order of Layer's fields. The delay of 7 goes on
    // every message of this layer, keeping its bank select together with its program change.
    s.instrument.layers[1] = { 1, 20, 127, 0, 5, 5, 7, 0x7F7F };
    s.volume = 100;
    Config config;
    config.bankSelect = 1;
    RecordingSink out;
    ApplySection(out, s, config);
    const std::vector<Sent> expected = {
        At0({ 0xB0, 0x00, 0x05 }),
        At0({ 0xB0, 0x20, 0x03 }),
        At0({ 0xC0, 0x0A }),
        { { 0xB1, 0x00, 0x7F }, 7 },
        { { 0xB1, 0x20, 0x7F }, 7 },
        { { 0xC1, 20 }, 7 },
        At0({ 0xE0, 0, 64 }),
        { { 0xB1, 1, 0 }, 7 }, // neutral wheel: pitch centre; vibrato 0
        At0({ 0xB0, 7, 100 }),
        { { 0xB1, 7, 100 }, 7 },
        At0({ 0xB0, 91, 0 }),
        { { 0xB1, 91, 0 }, 7 },
        At0({ 0xB0, 93, 0 }),
        { { 0xB1, 93, 0 }, 7 },
    };
    EXPECT_EQ(out.sent, expected);

    config.bankSelect = 0;
    RecordingSink noBank;
    // The instrument alone sends programs and neutral wheels but no mix values; the final false
    // leaves out the bank select.
    s.instrument.SendProgram(noBank, 0, 100, false);
    const std::vector<Sent> programsOnly
        = { At0({ 0xC0, 0x0A }), { { 0xC1, 20 }, 7 }, At0({ 0xE0, 0, 64 }), { { 0xB1, 1, 0 }, 7 } };
    EXPECT_EQ(noBank.sent, programsOnly);
}
