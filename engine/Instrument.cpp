// Layer loop of an instrument and the pitch-wheel assignments.
#include "Instrument.h"

#include "DelayScheduler.h"
#include "MessageSink.h"
#include "MidiBytes.h"

namespace velkor {
namespace {

using midi::kBankLsb;
using midi::kBankMsb;
using midi::kChannelPressure;
using midi::kControlChange;
using midi::kDataMask;
using midi::kDataMax;
using midi::kModulation;
using midi::kNoteOn;
using midi::kPitchBend;
using midi::kProgramChange;
using midi::kVolume;
using midi::Status;

// The wheel position the layers see is 0..127, its centre that of the MSB.
constexpr int kCentre = midi::kBendCentreMsb;

// A delay from a record reaches the wheel only within 0..kMaxDelay ticks.
int LayerDelay(const Layer& layer) noexcept
{
    constexpr int kMaxDelay = DelayScheduler::kMaxDelay;
    return layer.delay < 0 ? 0 : (layer.delay > kMaxDelay ? kMaxDelay : layer.delay);
}

int LayerChannel(int channel, int index) noexcept
{
    // The sum is formed in 64 bits so that it cannot overflow before it is wrapped. Channel 14
    // with layer 3 gives 17, which wraps to channel 1.
    return WrapChannel(static_cast<long long>(channel) + index);
}

// PitchBend compares the families of a layer's two sides to decide whether one or both may send.
// Pitch and volume assignments share CentreSplit, so pitch on one side and volume on the other
// still count as the same family; only vibrato stands apart.
enum class Family { None, CentreSplit, Vibrato };

BendAssignment ToAssignment(std::int32_t value) noexcept
{
    return value >= 1 && value <= 5 ? static_cast<BendAssignment>(value) : BendAssignment::None;
}

Family FamilyOf(BendAssignment a) noexcept
{
    switch (a) {
    case BendAssignment::None:
        return Family::None;
    case BendAssignment::Vibrato:
        return Family::Vibrato;
    default:
        return Family::CentreSplit;
    }
}

// The message of a down assignment: active below the centre, neutral from it upwards.
ShortMsg DownMessage(BendAssignment a, int ch, int b, int volume) noexcept
{
    const bool below = b < kCentre;
    switch (a) {
    case BendAssignment::PitchDw:
        return MakeMsg(Status(kPitchBend, ch), 0, below ? b : kCentre);
    case BendAssignment::PitchUp:
        // Mirrors the lower half of the wheel onto the upper one: b 63 gives 64 and b 0 gives 127.
        return MakeMsg(Status(kPitchBend, ch), 0, below ? kDataMax - b : kCentre);
    case BendAssignment::VolDw:
        // Scales the section's volume towards 0 as the wheel goes down: volume 100 at b 32 gives
        // 32 * 100 / 64 = 50.
        return MakeMsg(Status(kControlChange, ch), kVolume, below ? (b * volume) / kCentre : volume);
    // Fills part of the gap between the volume and 127: volume 100 at b 32 adds 32 * 27 / 64 = 13
    // and gives 113, while b 0 reaches 127.
    case BendAssignment::VolUp:
        return MakeMsg(Status(kControlChange, ch), kVolume,
            below ? volume + ((kCentre - b) * (kDataMax - volume)) / kCentre : volume);
    case BendAssignment::Vibrato:
        return MakeMsg(Status(kControlChange, ch), kModulation, below ? 2 * (kCentre - b) : 0);
    case BendAssignment::None:
        break;
    }
    // Reached only for None, which PitchBend filters out before it calls.
    return 0;
}

// The message of an up assignment: active above the centre, neutral at it and below.
ShortMsg UpMessage(BendAssignment a, int ch, int b, int volume) noexcept
{
    const bool above = b > kCentre;
    switch (a) {
    case BendAssignment::PitchDw:
        return MakeMsg(Status(kPitchBend, ch), 0, above ? kDataMax - b : kCentre);
    case BendAssignment::PitchUp:
        return MakeMsg(Status(kPitchBend, ch), 0, above ? b : kCentre);
    case BendAssignment::VolDw:
        return MakeMsg(
            Status(kControlChange, ch), kVolume, above ? ((kDataMax - b) * volume) / kCentre : volume);
    // The upper half has 63 steps but is still divided by 64, so the top falls just short: volume
    // 100 at b 127 adds 63 * 27 / 64 = 26 and gives 126.
    case BendAssignment::VolUp:
        return MakeMsg(Status(kControlChange, ch), kVolume,
            above ? volume + ((b - kCentre) * (kDataMax - volume)) / kCentre : volume);
    case BendAssignment::Vibrato:
        return MakeMsg(Status(kControlChange, ch), kModulation, above ? 2 * (b - kCentre) : 0);
    case BendAssignment::None:
        break;
    }
    return 0;
}

} // namespace

void ClearInstrument(Instrument& instrument) noexcept
{
    SetText(instrument.name, "Undefined");
    SetText(instrument.fileName, "");
    for (Layer& layer : instrument.layers)
        layer = Layer{};
    // Layer{} leaves every layer inactive, so the first is switched on afterwards; without this a
    // cleared instrument would play nothing.
    instrument.layers[0].active = 1;
}

Instrument::Instrument() { ClearInstrument(*this); }

// Notes below 0 land in 0..11 and notes above 127 in 116..127, the outermost twelve keys on each
// side. The remainder of a negative number is zero or negative in C++, hence the count down from
// 11: -1 gives 11, -12 gives 0 and -13 gives 11 again. Above the range, 128 gives 116 and 140
// gives 116 too.
int FoldNote(long long n) noexcept
{
    if (n < 0)
        return static_cast<int>(11 + (n + 1) % 12);
    if (n > kDataMax)
        return static_cast<int>(116 + (n - 128) % 12);
    return static_cast<int>(n);
}

int Instrument::NoteOnMessages(PlayedMsg* out, int channel, long long note, int velocity) const noexcept
{
    int count = 0;
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active == 0)
            continue;
        // Added in 64 bits so that a large stored transpose does not overflow before the fold.
        // Note 120 with transpose 12 gives 132, which folds back to 120.
        const int n = FoldNote(note + layer.transpose);
        // A note-on with velocity 0 means note-off in MIDI, so v starts at 1 and a played velocity
        // of 0 or less still sounds. Velocity 100 on a layer at 127 gives 12700 >> 7 = 99.
        int v = 1;
        if (velocity > 0) {
            // Divides by 128, not 127: full scale 127 x 127 plays at 126; never 0.
            v = (ClampData(layer.velocity) * ClampData(velocity)) >> 7;
            if (v == 0)
                v = 1;
        }
        out[count++] = { MakeMsg(Status(kNoteOn, LayerChannel(channel, i)), n, v), LayerDelay(layer) };
    }
    return count;
}

void Instrument::NoteOn(MessageSink& out, int channel, long long note, int velocity) const noexcept
{
    // Left unset on purpose; only the first count entries are written and read.
    std::array<PlayedMsg, kLayerCount> played;
    const int count = NoteOnMessages(played.data(), channel, note, velocity);
    for (int i = 0; i < count; ++i)
        out.SendOrSchedule(
            played[static_cast<std::size_t>(i)].msg, played[static_cast<std::size_t>(i)].delay);
}

// Channel, note and delay are worked out afresh from the layers as they stand now. They match
// those of the note-on only while the layer's active flag, transpose and delay, and the channel
// passed in, are unchanged.
void Instrument::NoteOff(MessageSink& out, int channel, long long note, int /*velocity*/) const noexcept
{
    // A note-off leaves as a note-on with velocity 0, folded and delayed like its note-on.
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active == 0)
            continue;
        out.SendOrSchedule(
            MakeMsg(Status(kNoteOn, LayerChannel(channel, i)), FoldNote(note + layer.transpose), 0),
            LayerDelay(layer));
    }
}

void Instrument::ChannelPressure(MessageSink& out, int channel, int value) const noexcept
{
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active != 0)
            out.SendOrSchedule(
                MakeMsg(Status(kChannelPressure, LayerChannel(channel, i)), value, 0), LayerDelay(layer));
    }
}

void Instrument::Controller(MessageSink& out, int channel, int controller, int value) const noexcept
{
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active != 0)
            out.SendOrSchedule(MakeMsg(Status(kControlChange, LayerChannel(channel, i)), controller, value),
                LayerDelay(layer));
    }
}

void Instrument::PitchBend(MessageSink& out, int channel, int b, int volume) const noexcept
{
    // The scaling in DownMessage and UpMessage relies on both values being within 0..127.
    b = ClampData(b);
    volume = ClampData(volume);
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active == 0)
            continue;
        const int ch = LayerChannel(channel, i);
        BendAssignment down = ToAssignment(layer.bendDown);
        BendAssignment up = ToAssignment(layer.bendUp);
        // Within one family only one side speaks: the down side at the centre and below.
        if (FamilyOf(down) == FamilyOf(up)) {
            // With both sides in CentreSplit, b 64 sends only the down side's neutral value and b
            // 65 only the up side's message, so two messages never compete for one wheel position.
            if (b > kCentre)
                down = BendAssignment::None;
            else
                up = BendAssignment::None;
        }
        const int delay = LayerDelay(layer);
        // Sides of different families both send, which returns the side the wheel has left to
        // neutral. With pitch down and vibrato up, b 100 sends a centred bend and modulation 2 *
        // 36 = 72.
        if (down != BendAssignment::None)
            out.SendOrSchedule(DownMessage(down, ch, b, volume), delay);
        if (up != BendAssignment::None)
            out.SendOrSchedule(UpMessage(up, ch, b, volume), delay);
    }
}

void Instrument::SendProgram(MessageSink& out, int channel, int volume, bool bankSelect) const noexcept
{
    for (int i = 0; i < kLayerCount; ++i) {
        const Layer& layer = layers[i];
        if (layer.active == 0)
            continue;
        const int ch = LayerChannel(channel, i);
        const int delay = LayerDelay(layer);
        // Bank select has to precede the program change, because a receiver applies the bank when
        // the program change arrives. All three carry the layer's delay. A bank of 0x0201 sends
        // MSB 1, then LSB 2.
        if (bankSelect) {
            out.SendOrSchedule(MakeMsg(Status(kControlChange, ch), kBankMsb, layer.bank & kDataMask), delay);
            out.SendOrSchedule(
                MakeMsg(Status(kControlChange, ch), kBankLsb, (layer.bank >> 8) & 0xFF), delay);
        }
        out.SendOrSchedule(MakeMsg(Status(kProgramChange, ch), layer.program, 0), delay);
    }
    // At the centre, a layer whose down side is a volume assignment sends the section's volume,
    // and one whose down side is a pitch assignment sends a centred bend.
    PitchBend(out, channel, kCentre, volume);
}

} // namespace velkor
