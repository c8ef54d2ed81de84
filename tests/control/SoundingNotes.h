/*
 * Folds a stream of MIDI channel messages into per-channel state and puts what is not back at rest
 * into words. Feed changes the state in message order and clears nothing first, so successive
 * calls continue one stream. Left only reads it, so a test can ask at any point.
 */
#pragma once

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velkor::test {

// What a sound module would be left doing after a stream of messages: notes sounding,
// channels held by the sustain pedal, wheels off centre. Empty text = silent and at rest.
class SoundingNotes {
public:
    void Feed(const std::vector<std::vector<int>>& messages)
    {
        for (const std::vector<int>& m : messages) {
            // System messages (0xF0 up) carry no channel, and a list that starts with a data byte
            // has no status to go by.
            if (m.empty() || m[0] < 0x80 || m[0] >= 0xF0)
                continue;
            const int kind = m[0] & 0xF0;
            const int ch = m[0] & 0x0F;
            // A missing data byte counts as 0, so a bare 0x90, 60 ends the note.
            const int d1 = m.size() > 1 ? m[1] : 0;
            const int d2 = m.size() > 2 ? m[2] : 0;
            if (kind == 0x90 && d2 > 0)
                notes_.insert({ ch, d1 });
            else if (kind == 0x90 || kind == 0x80)
                notes_.erase({ ch, d1 });
            else if (kind == 0xB0 && d1 == 64)
                sustain_[static_cast<std::size_t>(ch)] = d2 >= 64;
            else if (kind == 0xB0 && (d1 == 120 || d1 == 123))
                std::erase_if(notes_, [ch](const std::pair<int, int>& n) { return n.first == ch; });
            else if (kind == 0xE0)
                bend_[static_cast<std::size_t>(ch)] = d2;
        }
    }

    std::string Left() const
    {
        std::string text;
        // The longest item, such as "wheel at 127 on channel 15; ", fits with room to spare.
        char item[48];
        for (const auto& [ch, note] : notes_) {
            std::snprintf(item, sizeof item, "note %d on channel %d; ", note, ch);
            text += item;
        }
        for (int ch = 0; ch < 16; ++ch) {
            if (sustain_[static_cast<std::size_t>(ch)]) {
                std::snprintf(item, sizeof item, "pedal down on channel %d; ", ch);
                text += item;
            }
            if (bend_[static_cast<std::size_t>(ch)] != 64) {
                std::snprintf(item, sizeof item, "wheel at %d on channel %d; ",
                    bend_[static_cast<std::size_t>(ch)], ch);
                text += item;
            }
        }
        return text;
    }

private:
    // Channel and note; a set, so one note-off ends a note however often it was struck.
    std::set<std::pair<int, int>> notes_;
    std::array<bool, 16> sustain_{};
    // The wheel's high data byte alone: 64 is centre.
    std::array<int, 16> bend_ = { 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64 };
};

} // namespace velkor::test
