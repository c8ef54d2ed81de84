/*
 * Checks which messages one wheel position produces for the assignments of a layer's down and up
 * side. A table of cases is run through Instrument::PitchBend into a RecordingSink, and the
 * recorded messages must match in content, order and delay. Two further tests cover an inactive
 * layer and sweep all assignment pairs and wheel positions for data bytes above 127.
 */
#include "RecordingSink.h"
#include "Records.h"

#include <gtest/gtest.h>

using namespace velkor;
using velkor::test::RecordingSink;
using velkor::test::Sent;

namespace {

// These numbers are what a layer stores in bendDown and bendUp. A pitch kind that runs against its
// side sends 127 - b, so 65 gives 62, yet the centre stays 64. Vibrato sends twice the distance
// from 64, capped at 127: 1 gives 126, and 0 gives 127 instead of 128.
enum : int { None = 0, PitchDw = 1, PitchUp = 2, VolDw = 3, VolUp = 4, Vibrato = 5 };

struct Case {
    int down, up, b, volume;
    std::vector<std::vector<int>> expected; // on channel 2 (base 2, layer 1), delay 3
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the type;
// without it a failing case is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << "down " << c.down << " up " << c.up << " b " << c.b << " volume " << c.volume;
}

// Pitch and volume kinds count as one family, vibrato as the other. With both sides in one family
// only the side the wheel is on speaks, and the centre belongs to the down side. Otherwise each
// assigned side speaks, and one the wheel is not on sends its rest value: bend 64, the given
// volume, or modulation 0.
class PitchBendTable : public testing::TestWithParam<Case> { };

TEST_P(PitchBendTable, SendsTheAssignedMessages)
{
    const Case& c = GetParam();
    Instrument inst;
    // Only the first layer is active in a new instrument, so the expected list holds the messages
    // of this layer alone.
    inst.layers[0] = { 1, 0, 127, 0, c.down, c.up, 3, 0 };
    RecordingSink out;
    inst.PitchBend(out, 2, c.b, c.volume);
    std::vector<Sent> expected;
    for (const auto& bytes : c.expected)
        expected.push_back({ bytes, 3 });
    EXPECT_EQ(out.sent, expected);
}

// The wheel position travels in the second data byte, the high seven bits of the bend, and the low
// seven bits stay 0.
const std::vector<int> Bend(int v) { return { 0xE2, 0, v }; }
const std::vector<int> Vol(int v) { return { 0xB2, 7, v }; }
const std::vector<int> Mod(int v) { return { 0xB2, 1, v }; }

// Default assignments pass the wheel through; every other row of both tables, the family
// rule at the centre and on each side, and values outside 0..5 acting as none.
INSTANTIATE_TEST_SUITE_P(Assignments, PitchBendTable,
    testing::Values(Case{ PitchDw, PitchUp, 0, 64, { Bend(0) } },
        Case{ PitchDw, PitchUp, 64, 64, { Bend(64) } }, Case{ PitchDw, PitchUp, 127, 64, { Bend(127) } },
        Case{ PitchDw, PitchUp, 63, 64, { Bend(63) } }, Case{ PitchDw, PitchUp, 65, 64, { Bend(65) } },
        // down side
        Case{ PitchUp, None, 0, 64, { Bend(127) } }, Case{ PitchUp, None, 63, 64, { Bend(64) } },
        Case{ PitchUp, None, 64, 64, { Bend(64) } }, Case{ VolDw, None, 32, 64, { Vol(32) } },
        Case{ VolDw, None, 0, 64, { Vol(0) } }, Case{ VolDw, None, 64, 64, { Vol(64) } },
        Case{ VolUp, None, 32, 64, { Vol(95) } }, Case{ VolUp, None, 0, 64, { Vol(127) } },
        Case{ VolUp, None, 100, 64, { Vol(64) } }, Case{ Vibrato, None, 63, 0, { Mod(2) } },
        Case{ Vibrato, None, 1, 0, { Mod(126) } }, Case{ Vibrato, None, 0, 0, { Mod(127) } },
        // up side
        Case{ None, PitchDw, 127, 64, { Bend(0) } }, Case{ None, PitchDw, 65, 64, { Bend(62) } },
        Case{ None, PitchDw, 64, 64, { Bend(64) } }, Case{ None, VolDw, 96, 100, { Vol(48) } },
        Case{ None, VolDw, 127, 100, { Vol(0) } }, Case{ None, VolDw, 30, 100, { Vol(100) } },
        Case{ None, VolUp, 127, 0, { Vol(125) } }, Case{ None, VolUp, 64, 90, { Vol(90) } },
        Case{ Vibrato, Vibrato, 127, 0, { Mod(126) } }, Case{ Vibrato, Vibrato, 65, 0, { Mod(2) } },
        Case{ Vibrato, Vibrato, 64, 0, { Mod(0) } }, Case{ Vibrato, Vibrato, 63, 0, { Mod(2) } },
        // different families: both speak, down first
        Case{ PitchDw, Vibrato, 100, 64, { Bend(64), Mod(72) } },
        Case{ PitchDw, Vibrato, 30, 64, { Bend(30), Mod(0) } }, Case{ None, Vibrato, 64, 64, { Mod(0) } },
        Case{ Vibrato, PitchUp, 64, 64, { Mod(0), Bend(64) } },
        // same family, different kinds: above the centre the down side is silent
        Case{ VolDw, PitchUp, 60, 64, { Vol(60) } }, Case{ VolDw, PitchUp, 70, 64, { Bend(70) } },
        Case{ VolDw, PitchUp, 64, 64, { Vol(64) } },
        // nothing assigned, or values a file may hold that act as none
        Case{ None, None, 0, 64, {} }, Case{ None, None, 127, 64, {} }, Case{ -1, 6, 10, 64, {} },
        Case{ 99, PitchUp, 100, 64, { Bend(100) } }));

TEST(PitchBend, InactiveLayerSendsNothing)
{
    Instrument inst;
    inst.layers[0].active = 0;
    RecordingSink out;
    for (int b = 0; b < 128; ++b)
        inst.PitchBend(out, 0, b, 64);
    EXPECT_TRUE(out.sent.empty());
}

TEST(PitchBend, EveryDataByteStaysWithin127)
{
    // The sweep covers 6 * 6 assignments, 6 volumes and 128 positions, 27648 combinations in all.
    // A byte above 127 would be read as a status byte by a MIDI receiver. The assertion is fatal,
    // so the first bad combination ends the test instead of flooding the log.
    for (int down = 0; down <= 5; ++down)
        for (int up = 0; up <= 5; ++up)
            for (int volume : { 0, 1, 63, 64, 126, 127 })
                for (int b = 0; b < 128; ++b) {
                    Instrument inst;
                    inst.layers[0].bendDown = down;
                    inst.layers[0].bendUp = up;
                    RecordingSink out;
                    inst.PitchBend(out, 0, b, volume);
                    for (ShortMsg m : out.raw)
                        ASSERT_LE(MsgData2(m), 127) << down << ' ' << up << ' ' << volume << ' ' << b;
                }
}

} // namespace
