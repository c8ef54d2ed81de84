/*
 * Checks which raw byte sequences pack into a ShortMsg and with what value, and which messages
 * SilenceAllChannels hands to its callback.
 */
#include "ChannelSilence.h"
#include "MidiPort.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velkor;

TEST(ShortMessage, PacksOnlyWellFormedEvents)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool ok;
        ShortMsg msg = 0;
    };
    // The status is the lowest byte and the data bytes follow above it: 0x90, 60, 100 becomes
    // 0x643C90. The length must fit the status exactly.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100 }, true, 0x643C90 },
        { "program change", { 0xC3, 5 }, true, 0x05C3 },
        { "timing clock", { 0xF8 }, true, 0xF8 },
        { "song position", { 0xF2, 1, 2 }, true, 0x0201F2 },
        { "lone bend status", { 0xE0 }, false },
        { "lone program status", { 0xC0 }, false },
        { "note-on without velocity", { 0x90, 60 }, false },
        { "program change with a second data byte", { 0xC0, 5, 6 }, false },
        { "data byte above 127", { 0xB0, 0xF9, 0 }, false },
        { "data without status", { 0x3C, 0x40 }, false },
        { "system exclusive", { 0xF0, 0x7E, 0xF7 }, false },
        { "undefined system status", { 0xF9 }, false },
        { "nothing", {}, false },
        { "four bytes", { 0x90, 60, 100, 0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShortMsg msg = 0;
        // For the empty case data() may be null, so the size has to decide.
        EXPECT_EQ(PackShortMessage(c.bytes.data(), c.bytes.size(), msg), c.ok);
        if (c.ok) {
            EXPECT_EQ(msg, c.msg);
        }
    }
}

TEST(SilenceAllChannels, SustainOffThenAllNotesOffOnEachChannelInTurn)
{
    std::vector<ShortMsg> sent;
    SilenceAllChannels([&](ShortMsg msg) { sent.push_back(msg); });
    // Two messages for each of 16 channels; the assert also guards the indexing below. The pedal
    // is lifted first because a receiver with sustain down may hold notes past an all-notes-off.
    ASSERT_EQ(sent.size(), 32u);
    for (std::size_t c = 0; c < 16; ++c) {
        EXPECT_EQ(sent[2 * c], MakeMsg(0xB0 | static_cast<int>(c), 64, 0)) << c;
        EXPECT_EQ(sent[2 * c + 1], MakeMsg(0xB0 | static_cast<int>(c), 123, 0)) << c;
    }
}
