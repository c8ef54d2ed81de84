/*
 * Builds a Standard MIDI File in memory. Each track holds its finished event bytes and the tick of
 * its last event; appending an event writes the gap since that tick, then the event itself. The
 * constructor makes track 0, which takes the tempo, texts and markers, while channel messages go
 * to tracks added later. Chunk lengths and end events exist only in what Bytes returns, so it can
 * be called at any point and again after more events.
 */
#include "SmfWriter.h"

#include "MidiBytes.h"

#include <algorithm>

namespace velkor {

namespace {

constexpr std::uint32_t kMicrosecondsPerQuarter = 500'000; // 120 bpm
constexpr int kMetaText = 0x01;
constexpr int kMetaTrackName = 0x03;
constexpr int kMetaMarker = 0x06;
constexpr int kMetaTempo = 0x51;
// A meta text longer than this is cut: a file name or song name never comes near it.
constexpr std::size_t kMaxText = 4096;

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

} // namespace

SmfWriter::SmfWriter()
{
    tracks_.emplace_back();
    Track& conductor = tracks_.front();
    conductor.data = { 0x00, 0xFF, kMetaTempo, 0x03 };
    // 500,000 is 0x07A120, so the bytes are 07 A1 20; each cast drops the bits above its byte.
    conductor.data.push_back(static_cast<unsigned char>(kMicrosecondsPerQuarter >> 16));
    conductor.data.push_back(static_cast<unsigned char>(kMicrosecondsPerQuarter >> 8));
    conductor.data.push_back(static_cast<unsigned char>(kMicrosecondsPerQuarter));
}

void SmfWriter::Quantity(std::vector<unsigned char>& out, std::uint32_t value)
{
    // Seven bits a byte, most significant first, every byte but the last with bit 7 set.
    unsigned char bytes[5];
    int n = 0;
    // Groups come out lowest first and are written back to front: 200 gives 48 and 01, written as
    // 81 48. Zero still needs one byte, hence the do loop.
    do {
        bytes[n++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 5);
    while (n > 1)
        out.push_back(static_cast<unsigned char>(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

void SmfWriter::Delta(Track& track, std::int64_t tick)
{
    // A tick before the track's last event is raised to it, since a delta cannot be negative: the
    // event then follows at delta 0.
    tick = std::max(tick, track.lastTick);
    // A quantity holds at most 28 bits: a gap of more than 38 hours is written in steps.
    constexpr std::int64_t kMaxDelta = 0x0FFFFFFF;
    while (tick - track.lastTick > kMaxDelta) {
        Quantity(track.data, kMaxDelta);
        // A delta must be followed by an event, so each step carries an empty text. A gap of
        // 300,000,000 ticks becomes one step of 268,435,455 and a rest of 31,564,545.
        track.data.insert(track.data.end(), { 0xFF, kMetaText, 0x00 });
        track.lastTick += kMaxDelta;
    }
    Quantity(track.data, static_cast<std::uint32_t>(tick - track.lastTick));
    track.lastTick = tick;
}

void SmfWriter::Meta(Track& track, std::int64_t tick, int type, std::string_view text)
{
    // Cut before the length is written, so that length and bytes agree.
    text = text.substr(0, kMaxText);
    Delta(track, tick);
    track.data.push_back(0xFF);
    track.data.push_back(static_cast<unsigned char>(type));
    Quantity(track.data, static_cast<std::uint32_t>(text.size()));
    track.data.insert(track.data.end(), text.begin(), text.end());
}

int SmfWriter::AddTrack(std::string_view name)
{
    tracks_.emplace_back();
    Meta(tracks_.back(), 0, kMetaTrackName, name);
    return static_cast<int>(tracks_.size()) - 1;
}

void SmfWriter::AddText(std::int64_t tick, std::string_view text)
{
    Meta(tracks_.front(), tick, kMetaText, text);
}

void SmfWriter::AddMarker(std::int64_t tick, std::string_view text)
{
    Meta(tracks_.front(), tick, kMetaMarker, text);
}

void SmfWriter::AddMessage(int track, std::int64_t tick, ShortMsg msg)
{
    const int length = MsgLength(msg);
    // Track 0 is refused too, which keeps channel messages out of the conductor track.
    if (length == 0 || MsgStatus(msg) >= midi::kSystem || track <= 0
        || track >= static_cast<int>(tracks_.size()))
        return;
    Track& t = tracks_[static_cast<std::size_t>(track)];
    Delta(t, tick);
    // The lowest byte goes first: a three-byte message 0x643C90 is written as 90 3C 64.
    for (int i = 0; i < length; ++i)
        t.data.push_back(static_cast<unsigned char>(msg >> (8 * i)));
}

std::vector<unsigned char> SmfWriter::Bytes() const
{
    std::vector<unsigned char> out = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 };
    out.push_back(static_cast<unsigned char>(tracks_.size() >> 8));
    out.push_back(static_cast<unsigned char>(tracks_.size()));
    out.push_back(static_cast<unsigned char>(kTicksPerQuarter >> 8));
    out.push_back(static_cast<unsigned char>(kTicksPerQuarter & 0xFF));
    for (const Track& track : tracks_) {
        static constexpr unsigned char kEnd[] = { 0x00, 0xFF, 0x2F, 0x00 };
        out.insert(out.end(), { 'M', 'T', 'r', 'k' });
        // The chunk length counts the four bytes of the end event, which is not part of
        // track.data.
        Put32(out, static_cast<std::uint32_t>(track.data.size() + sizeof kEnd));
        out.insert(out.end(), track.data.begin(), track.data.end());
        out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
    }
    return out;
}

} // namespace velkor
