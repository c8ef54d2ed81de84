/*
 * Drives Instrument and MasterKeyboard calls into a RecordingSink, which keeps each message and
 * its delay in call order instead of waiting or sending. Most tests compare that list with exact
 * bytes, covering note folding, velocity scaling, channel choice and transposition. No scheduler
 * takes part, so a delay is only a number to compare here. The last test fills the records with
 * extreme values and checks limits on the output instead of exact messages.
 */
#include "RecordingSink.h"
#include "Records.h"

#include <gtest/gtest.h>

using namespace velkor;
using velkor::test::At0;
using velkor::test::RecordingSink;
using velkor::test::Sent;

TEST(FoldNote, KeepsPitchClassAndLandsInRange)
{
    // A note out of range moves by the fewest octaves that bring it into 0..127: 140 - 24 = 116,
    // and -290 + 300 = 10.
    const struct {
        long long in;
        int out;
    } cases[] = { { -10, 2 }, { 127, 127 }, { 128, 116 }, { 140, 116 }, { 139, 127 }, { -1, 11 }, { -12, 0 },
        { -13, 11 }, { 0, 0 }, { 60, 60 }, { -290, 10 }, { 290, 122 } };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldNote(c.in), c.out) << c.in;
        EXPECT_EQ(((FoldNote(c.in) - c.in) % 12 + 12) % 12, 0) << c.in;
    }
}

TEST(Layers, VelocityIsScaledByLayerVelocityOver128AndNeverZero)
{
    // The quotient is rounded down, so 100 * 127 / 128 gives 99. A result of 0 is raised to 1,
    // because a note-on with velocity 0 means note-off in MIDI.
    const struct {
        int played, layerVelocity, expected;
    } cases[]
        = { { 100, 127, 99 }, { 1, 100, 1 }, { 90, 0, 1 }, { 127, 127, 126 }, { 0, 127, 1 }, { 64, 64, 32 } };
    for (const auto& c : cases) {
        Instrument inst;
        inst.layers[0].velocity = c.layerVelocity;
        RecordingSink out;
        inst.NoteOn(out, 0, 60, c.played);
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_EQ(out.sent[0], At0({ 0x90, 60, c.expected })) << c.played << " x " << c.layerVelocity;
    }
}

TEST(Layers, NoteOnAndOffOfOneLayerAreTheSameNoteAndDelay)
{
    Instrument inst;
    // Base channel 5 plus layer index 1 gives status 0x96, and 60 + 12 gives note 0x48. The
    // release velocity 99 is not passed on: the note-off leaves as a note-on with velocity 0. It
    // must match the note-on in channel, note and delay, or the key would keep sounding or change
    // its length.
    inst.layers[1] = { 1, 0, 127, 12, 1, 2, 50, 0 };
    inst.layers[0].active = 0;
    RecordingSink out;
    inst.NoteOn(out, 5, 60, 127);
    inst.NoteOff(out, 5, 60, 99);
    const std::vector<Sent> expected = { { { 0x96, 0x48, 0x7E }, 50 }, { { 0x96, 0x48, 0x00 }, 50 } };
    EXPECT_EQ(out.sent, expected);
}

TEST(Layers, EveryActiveLayerSendsOnItsChannelInOrderAndWraps)
{
    Instrument inst;
    for (int i = 0; i < kLayerCount; ++i) {
        inst.layers[i].active = 1;
        inst.layers[i].delay = i * 10;
    }
    RecordingSink out;
    // Base channel 13 plus layer index 3 is 16, which wraps to channel 0, hence the status 0x90 of
    // the fourth layer.
    inst.NoteOn(out, 13, 60, 127);
    inst.ChannelPressure(out, 13, 100);
    inst.Controller(out, 13, 74, 5);
    const std::vector<Sent> expected = {
        { { 0x9D, 60, 126 }, 0 },
        { { 0x9E, 60, 126 }, 10 },
        { { 0x9F, 60, 126 }, 20 },
        { { 0x90, 60, 126 }, 30 },
        { { 0xDD, 100 }, 0 },
        { { 0xDE, 100 }, 10 },
        { { 0xDF, 100 }, 20 },
        { { 0xD0, 100 }, 30 },
        { { 0xBD, 74, 5 }, 0 },
        { { 0xBE, 74, 5 }, 10 },
        { { 0xBF, 74, 5 }, 20 },
        { { 0xB0, 74, 5 }, 30 },
    };
    EXPECT_EQ(out.sent, expected);
}

TEST(Layers, InstrumentWithoutActiveLayersSendsNothing)
{
    Instrument inst;
    inst.layers[0].active = 0;
    RecordingSink out;
    inst.NoteOn(out, 0, 60, 100);
    inst.NoteOff(out, 0, 60, 0);
    inst.ChannelPressure(out, 0, 10);
    inst.Controller(out, 0, 1, 10);
    inst.PitchBend(out, 0, 10, 64);
    inst.SendProgram(out, 0, 64, true);
    EXPECT_TRUE(out.sent.empty());
}

TEST(Layers, TransposeFoldsBothWays)
{
    Instrument inst;
    // 60 - 70 = -10 comes up one octave to 2, while 60 + 67 = 127 is the highest note and stays as
    // it is.
    inst.layers[0].transpose = -70;
    inst.layers[1] = inst.layers[0];
    inst.layers[1].transpose = 67;
    RecordingSink out;
    inst.NoteOn(out, 0, 60, 100);
    const std::vector<Sent> expected = { At0({ 0x90, 2, 99 }), At0({ 0x91, 127, 99 }) };
    EXPECT_EQ(out.sent, expected);
}

// Records may hold whatever a file contained; nothing that leaves may have a data byte
// above 127 or a delay outside 0..1000, and channels wrap like a modulo.
TEST(Layers, HostileRecordValuesNeverMakeBadBytesOrDelays)
{
    const int extremes[] = { INT32_MIN, -1000000, -129, -1, 0, 1, 127, 128, 255, 1001, 1000000, INT32_MAX };
    for (int x : extremes) {
        MasterKeyboard kb;
        kb.velocityOffset = x;
        for (Section& s : kb.sections) {
            s.active = 1;
            s.lowKey = INT32_MIN;
            s.highKey = INT32_MAX;
            s.channel = x;
            s.transpose = x;
            s.volume = s.reverb = s.chorus = x;
            for (Layer& l : s.instrument.layers)
                l = { 1, x, x, x, x, x, x, x };
        }
        Config config;
        config.bankSelect = 1;
        RecordingSink out;
        kb.NoteOn(out, 60, 100);
        kb.NoteOff(out, 60, 100);
        kb.PitchBend(out, 0);
        kb.PitchBend(out, 127);
        kb.Controller(out, 1, 100);
        kb.Sustain(out, 127);
        kb.ChannelPressure(out, 127);
        ApplyAllSections(out, kb, config);
        // An empty list would let the loop pass without checking anything and make the read of
        // raw[0] invalid.
        ASSERT_FALSE(out.sent.empty());
        for (std::size_t i = 0; i < out.raw.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "value " << x << " message " << i);
            EXPECT_LE(MsgData1(out.raw[i]), 127);
            EXPECT_LE(MsgData2(out.raw[i]), 127);
            EXPECT_EQ(out.raw[i] >> 24, 0u);
            EXPECT_GE(out.sent[i].delay, 0);
            EXPECT_LE(out.sent[i].delay, 1000);
        }
        // All sections share channel x and layer 0 adds nothing to it, so the first message shows
        // the wrapped base channel. In C++ -129 % 16 is -1, and adding 16 before the second modulo
        // gives channel 15.
        EXPECT_EQ(MsgStatus(out.raw[0]) & 0x0F, ((x % 16) + 16) % 16);
    }
}
