#pragma once

#include "FuzzCheck.h"

#include <KeyboardGeometry.h>
#include <MessageSink.h>
#include <Records.h>

// What a reader gave, played: the sends of a load (programs, banks, the neutral wheel and
// the mix), notes, the wheel, the pedal and controllers through the master keyboard and
// each section's direct path, and the range ends through the keyboard picture's geometry.
// Records hold whatever a file held; every message that leaves must still be a MIDI
// message with data bytes of 0..127 and a delay the timing wheel takes, and nothing may
// overflow on the way (the fuzzers run under UndefinedBehaviorSanitizer).

class CheckingSink final : public velkor::MessageSink {
public:
    void SendOrSchedule(velkor::ShortMsg msg, int delay) noexcept override
    {
        FUZZ_CHECK(velkor::MsgStatus(msg) >= 0x80);
        FUZZ_CHECK(velkor::MsgData1(msg) <= 127 && velkor::MsgData2(msg) <= 127);
        FUZZ_CHECK((msg >> 24) == 0);
        FUZZ_CHECK(delay >= 0 && delay <= 1000);
    }
};

inline void PlaySection(velkor::MessageSink& out, const velkor::Section& section)
{
    for (const int note : { 0, 60, 127 }) {
        section.NoteOn(out, note, 100);
        section.NoteOff(out, note, 0);
    }
    for (const int b : { 0, 64, 127 })
        section.PitchBend(out, b);
    section.ChannelPressure(out, 90);
    section.Controller(out, 1, 100);
    FUZZ_CHECK(velkor::keys::KeyLeftEdge(section.lowKey) >= 0);
    FUZZ_CHECK(velkor::keys::KeyRightEdge(section.highKey)
        <= velkor::keys::KeyRightEdge(velkor::keys::kHighestNote));
}

inline void PlayRecords(const velkor::MasterKeyboard& keyboard)
{
    CheckingSink out;
    velkor::Config config;
    for (const int bankSelect : { 0, 1 }) {
        config.bankSelect = bankSelect;
        velkor::ApplyAllSections(out, keyboard, config);
    }
    for (const int note : { 0, 60, 127 }) {
        for (const int velocity : { 1, 127 }) {
            keyboard.NoteOn(out, note, velocity);
            keyboard.NoteOff(out, note, 0);
        }
    }
    for (const int b : { 0, 63, 64, 65, 127 })
        keyboard.PitchBend(out, b);
    keyboard.Sustain(out, 127);
    keyboard.ChannelPressure(out, 90);
    keyboard.Controller(out, 1, 100);
    for (const velkor::Section& section : keyboard.sections)
        PlaySection(out, section);
}

inline void PlayInstrument(const velkor::Instrument& instrument)
{
    velkor::MasterKeyboard keyboard;
    for (velkor::Section& section : keyboard.sections) {
        section.active = 1;
        section.instrument = instrument;
    }
    PlayRecords(keyboard);
}
