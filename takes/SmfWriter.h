#pragma once

#include "ShortMsg.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velkor {

// A Standard MIDI File of format 1 at 960 ticks per quarter note and 120 beats per minute,
// so that one tick is 1/1920 s: a conductor track (tempo, texts, markers) and any number
// of event tracks. Events are added in time order per track; running status is not used.
class SmfWriter {
public:
    static constexpr int kTicksPerQuarter = 960;
    static constexpr std::int64_t kTicksPerSecond = 1920; // at 500,000 us per quarter

    // Nanoseconds to ticks, rounded to the nearest tick.
    static constexpr std::int64_t Ticks(std::int64_t ns) noexcept
    {
        return ns <= 0 ? 0 : (ns * kTicksPerSecond + 500'000'000) / 1'000'000'000;
    }

    SmfWriter(); // the conductor track with its tempo
    // Returns the new track's index; its name as the first event.
    int AddTrack(std::string_view name);
    // A text event (FF 01) or a marker (FF 06) on the conductor track.
    void AddText(std::int64_t tick, std::string_view text);
    void AddMarker(std::int64_t tick, std::string_view text);
    // A channel message as it was. System common and real-time messages (clock, start,
    // song position) have no event of their own in a file; an F7 escape could carry them,
    // but common readers refuse status bytes inside one, so they are left out, as are
    // values that are no short message.
    void AddMessage(int track, std::int64_t tick, ShortMsg msg);
    // The whole file: header, then every track with its end.
    std::vector<unsigned char> Bytes() const;

private:
    struct Track {
        std::vector<unsigned char> data;
        std::int64_t lastTick = 0;
    };
    void Delta(Track& track, std::int64_t tick);
    void Meta(Track& track, std::int64_t tick, int type, std::string_view text);
    static void Quantity(std::vector<unsigned char>& out, std::uint32_t value);

    std::vector<Track> tracks_;
};

} // namespace velkor
