/*
 * Lets controllers and notes of a MIDI keyboard work the sections' sliders and switches, the
 * section choice and the reset. Two tables by channel and number give OnMidi the bound control at
 * once; sources_ holds the same bindings the other way round, so Bind and Forget must change both
 * together. OnMidi first offers a message to a learn in progress, then hands bound ones to Fader
 * or Press, which change the section records; select and reset are only reported, for the router
 * to carry out. The Guard parameters, unnamed where unused, make callers hold the engine lock.
 */
#include "ControlBindings.h"

#include "MessageSink.h"
#include "MidiBytes.h"
#include "Records.h"

#include <algorithm>
#include <charconv>

namespace velkor {
namespace {

using midi::kControlChange;
using midi::kNoteOff;
using midi::kNoteOn;
constexpr int kPressLevel = midi::kPedalDown; // a controller reaching this from below is a press
constexpr int kLowHalfFirst = 32; // controller n + 32 carries the low 7 bits of controller n
constexpr int kFullScale7 = midi::kDataMax;
// Both halves at 127: 127 * 128 + 127.
constexpr int kFullScale14 = 16383;

// A name's position is its control's offset within a section. ControlName and ControlFromName both
// index by it, so reordering the names changes which control each one stands for.
constexpr std::string_view kKindNames[] = {
    "volume",
    "reverb",
    "chorus",
    "transpose",
    "on",
    "sus",
    "pb",
    "controllers",
    "select",
};
constexpr std::string_view kSectionPrefix = "section";
constexpr std::string_view kResetName = "reset";
constexpr std::string_view kControllerWord = "cc";
constexpr std::string_view kNoteWord = "note";

// The whole text must be one decimal number within low..high. Empty text, trailing characters and
// a value too large for int all give nullopt.
std::optional<int> Number(std::string_view text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// The next blank-separated word of text, taken off its front.
std::string_view NextWord(std::string_view& text)
{
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(first);
    // With no further blank the search gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The section a slider or switch belongs to (Reset has none, and never gets here).
template <typename Keyboard> auto& SectionFor(Keyboard& keyboard, int control) noexcept
{
    // The clamp keeps the index within the three sections whatever control is passed. Being a
    // template, this serves both the changing methods and the const PendingPosition.
    return keyboard.sections[static_cast<std::size_t>(std::clamp(control / kControlsPerSection, 0, 2))];
}

} // namespace

// The inverse of ControlFromName: with nine kinds to a section, control 10 is section 10 / 9 = 1
// and kind 10 % 9 = 1, so "section2.reverb". A number that is no control gives an empty string.
std::string ControlName(int control)
{
    if (control == kResetControl)
        return std::string(kResetName);
    if (control < 0 || control >= kResetControl)
        return {};
    return std::string(kSectionPrefix) + std::to_string(SectionOf(control) + 1) + '.'
        + std::string(kKindNames[control % kControlsPerSection]);
}

std::optional<int> ControlFromName(std::string_view name)
{
    if (name == kResetName)
        return kResetControl;
    // At least a digit, the dot and one more character must follow the prefix, which keeps the
    // fixed positions read below inside the name.
    if (!name.starts_with(kSectionPrefix) || name.size() < kSectionPrefix.size() + 3)
        return std::nullopt;
    const std::optional<int> section = Number(name.substr(kSectionPrefix.size(), 1), 1, 3);
    if (!section || name[kSectionPrefix.size() + 1] != '.')
        return std::nullopt;
    const std::string_view kind = name.substr(kSectionPrefix.size() + 2);
    for (int i = 0; i < kControlsPerSection; ++i)
        if (kKindNames[i] == kind)
            return (*section - 1) * kControlsPerSection + i;
    return std::nullopt;
}

std::optional<ControlSource> ParseControlSource(std::string_view text)
{
    // Each NextWord call shortens text, so these three statements must stay in this order: "cc 1
    // 7" gives controller 7 on channel index 0.
    const std::string_view type = NextWord(text);
    const std::optional<int> channel = Number(NextWord(text), 1, midi::kChannelCount);
    const std::optional<int> number = Number(NextWord(text), 0, midi::kDataMax);
    // The last NextWord must come back empty, so anything after the number makes the whole text
    // invalid.
    if ((type != kControllerWord && type != kNoteWord) || !channel || !number || !NextWord(text).empty())
        return std::nullopt;
    return ControlSource{ type == kNoteWord ? ControlSource::Type::Note : ControlSource::Type::Controller,
        *channel - 1, *number };
}

// Writes the form that ParseControlSource reads, with the channel counted from 1 again: note 36 on
// channel index 9 becomes "note 10 36".
std::string ControlSourceText(const ControlSource& source)
{
    return std::string(source.type == ControlSource::Type::Note ? kNoteWord : kControllerWord) + ' '
        + std::to_string(source.channel + 1) + ' ' + std::to_string(source.number);
}

// Wording for display; ParseControlSource does not accept it.
std::string DescribeControlSource(const ControlSource& source)
{
    return std::string(source.type == ControlSource::Type::Note ? "Note " : "CC ")
        + std::to_string(source.number) + " on channel " + std::to_string(source.channel + 1);
}

ControlBindings::ControlBindings()
{
    // 0 is a valid control, so an empty slot needs its own mark and the tables cannot simply start
    // zeroed.
    for (Table* table : { &byController_, &byNote_ })
        for (auto& row : *table)
            row.fill(kUnbound);
    applied_.fill(kUnknown);
    fader_.fill(kUnknown);
}

// Keeps bindings one to one: a control has at most one source and a source at most one control.
// Out-of-range arguments change nothing, and the new binding wins over an older one on either
// side.
void ControlBindings::Bind(Engine::Guard& engine, int control, ControlSource source) noexcept
{
    if (control < 0 || control >= kBindableCount || source.channel < 0
        || source.channel >= midi::kChannelCount || source.number < 0 || source.number > midi::kDataMax)
        return;
    // Clears the control's old slot first; otherwise its previous source would go on working it.
    // It also means that binding the same source again finds the slot empty.
    Forget(engine, control);
    std::uint8_t& slot = TableOf(
        source.type)[static_cast<std::size_t>(source.channel)][static_cast<std::size_t>(source.number)];
    // Another control held this source, so it loses its binding before the slot is overwritten.
    if (slot != kUnbound)
        sources_[slot].reset();
    slot = static_cast<std::uint8_t>(control);
    sources_[static_cast<std::size_t>(control)] = source;
    // What an earlier source wrote or where it stood says nothing about the new one, so the fader
    // has to catch up afresh.
    applied_[static_cast<std::size_t>(control)] = kUnknown;
    fader_[static_cast<std::size_t>(control)] = kUnknown;
    ++changes_;
}

void ControlBindings::Forget(Engine::Guard& /*engine*/, int control) noexcept
{
    if (control < 0 || control >= kBindableCount)
        return;
    std::optional<ControlSource>& source = sources_[static_cast<std::size_t>(control)];
    if (!source)
        return;
    // The slot is found through the stored source, so it must be emptied before that source is
    // reset.
    TableOf(source->type)[static_cast<std::size_t>(source->channel)][static_cast<std::size_t>(source->number)]
        = kUnbound;
    source.reset();
    ++changes_;
}

void ControlBindings::ForgetAll(Engine::Guard& engine) noexcept
{
    for (int control = 0; control < kBindableCount; ++control)
        Forget(engine, control);
}

std::optional<ControlSource> ControlBindings::BindingOf(
    const Engine::Guard& /*engine*/, int control) const noexcept
{
    if (control < 0 || control >= kBindableCount)
        return std::nullopt;
    return sources_[static_cast<std::size_t>(control)];
}

int ControlBindings::ControlAt(const Engine::Guard& /*engine*/, ControlSource source) const noexcept
{
    if (source.channel < 0 || source.channel >= midi::kChannelCount || source.number < 0
        || source.number > midi::kDataMax)
        return kNone;
    const Table& table = source.type == ControlSource::Type::Note ? byNote_ : byController_;
    const std::uint8_t slot
        = table[static_cast<std::size_t>(source.channel)][static_cast<std::size_t>(source.number)];
    return slot == kUnbound ? kNone : slot;
}

bool ControlBindings::Any(const Engine::Guard& /*engine*/) const noexcept
{
    for (const std::optional<ControlSource>& source : sources_)
        if (source)
            return true;
    return false;
}

void ControlBindings::Learn(Engine::Guard& /*engine*/, int control) noexcept
{
    // A number outside the bindable controls ends a learn without binding anything.
    learning_ = control >= 0 && control < kBindableCount ? control : kNone;
    refused_ = kNone;
    ++changes_;
}

int ControlBindings::Learning(const Engine::Guard& /*engine*/) const noexcept { return learning_; }

int ControlBindings::RefusedController(const Engine::Guard& /*engine*/) const noexcept { return refused_; }

int ControlBindings::TransposeFor(int value, int fullScale) noexcept
{
    // Rounded to the nearest step: 0 is -36, the middle 0, full scale +36.
    const long long span = 2LL * kTransposeRange;
    // Adding fullScale before dividing by twice fullScale rounds to the nearest step. For 65 of
    // 127: (2 * 65 * 72 + 127) / 254 = 37, giving +1; 63 and 64 both give 36, so the middle is 0.
    return -kTransposeRange + static_cast<int>((2LL * value * span + fullScale) / (2LL * fullScale));
}

// Meant for the continuous controls, as Fader uses it: whatever is not reverb, chorus or transpose
// falls to volume.
std::int32_t& ControlBindings::RecordOf(Engine::Guard& engine, int control) noexcept
{
    Section& section = SectionFor(engine.Keyboard(), control);
    switch (KindOf(control)) {
    case BindableKind::Reverb:
        return section.reverb;
    case BindableKind::Chorus:
        return section.chorus;
    case BindableKind::Transpose:
        return section.transpose;
    default:
        return section.volume;
    }
}

ControlBindings::Result ControlBindings::OnMidi(Engine::Guard& engine, int status, int data1, int data2,
    int nextController, int previousController) noexcept
{
    const int kind = midi::KindOf(status);
    const auto ch = static_cast<std::size_t>(midi::ChannelOf(status));
    // A learn comes before the existing bindings, so a source already in use can be moved to
    // another control. What the learn does not want goes on to its usual handling.
    if (learning_ != kNone) {
        const Result learnt = Learnt(engine, status, data1, data2, nextController, previousController);
        if (learnt.effect != Effect::NotMine)
            return learnt;
    }
    // data1 indexes the tables below, so a value outside 0..127 must stop here.
    if (data1 < 0 || data1 > midi::kDataMax)
        return {};
    const auto number = static_cast<std::size_t>(data1);
    if (kind == kNoteOn || kind == kNoteOff) {
        const std::uint8_t control = byNote_[ch][number];
        if (control == kUnbound)
            return {};
        // A note-on is a press; its note-off (or a note-on of velocity 0) is the release.
        return kind == kNoteOn && data2 != 0 ? Press(engine, control) : Result{ Effect::Consumed, control };
    }
    if (kind != kControlChange)
        return {};
    // The old value is read before it is overwritten, because a press is a step between the two.
    // Values are kept for unbound controllers too, so a later binding starts from the real level.
    const int previous = lastValue_[ch][number];
    lastValue_[ch][number] = static_cast<std::uint8_t>(data2);
    if (data1 < kLowHalfFirst)
        high_[ch][number] = static_cast<std::uint8_t>(data2);
    const std::uint8_t control = byController_[ch][number];
    if (control != kUnbound) {
        if (IsContinuous(control))
            return Fader(engine, control,
                KindOf(control) == BindableKind::Transpose ? TransposeFor(data2, kFullScale7) : data2);
        // Only the rise counts: the values 0, 127, 127, 0 make one press, and the other messages
        // are consumed without effect.
        const bool press = previous < kPressLevel && data2 >= kPressLevel;
        return press ? Press(engine, control) : Result{ Effect::Consumed, control };
    }
    // Reached only when this controller has no binding of its own, which would come first.
    if (data1 >= kLowHalfFirst && data1 < 2 * kLowHalfFirst) {
        // The low half of a 14-bit pair whose high half is bound to a fader.
        const std::size_t high = number - kLowHalfFirst;
        const std::uint8_t paired = byController_[ch][high];
        if (paired == kUnbound || !IsContinuous(paired))
            return {};
        if (KindOf(paired) != BindableKind::Transpose)
            return { Effect::Consumed, paired }; // 0..127 controls take the high half alone
        // The low half refines the step the high half has already set: high 64 alone gives
        // transpose 0, and a following low 127 makes 64 * 128 + 127 = 8319, which rounds to +1.
        const int value = (high_[ch][high] << 7) | (data2 & midi::kDataMask);
        return Fader(engine, paired, TransposeFor(value, kFullScale14));
    }
    return {};
}

// Decides whether a message can become the binding of the control being learnt. The message that
// is learnt does not work the control; it only sets the binding and ends the learn.
ControlBindings::Result ControlBindings::Learnt(
    Engine::Guard& engine, int status, int data1, int data2, int next, int previous) noexcept
{
    const int kind = midi::KindOf(status);
    ControlSource source{ ControlSource::Type::Controller, midi::ChannelOf(status), data1 };
    if (kind == kControlChange) {
        if (data1 > kHighestBindableController)
            return {};
        // The set list steps with these controllers. The refusal leaves the learn running, so
        // another controller can still be tried.
        if (data1 == next || data1 == previous) {
            refused_ = data1;
            ++changes_;
            return { Effect::Refused, learning_ };
        }
        // OnMidi returns before its own bookkeeping when a message is learnt. Without this, a
        // button learnt at 127 that repeats 127 would count as a new press.
        lastValue_[static_cast<std::size_t>(source.channel)][static_cast<std::size_t>(data1)]
            = static_cast<std::uint8_t>(data2);
    } else if (kind == kNoteOn && data2 != 0 && !IsContinuous(learning_)) {
        // A note can only press, so it is accepted for switches but not for faders, which need a
        // range of values.
        source.type = ControlSource::Type::Note;
    } else {
        return {};
    }
    const int control = learning_;
    Bind(engine, control, source);
    learning_ = kNone;
    return { Effect::Learned, control };
}

// Keeps a slider from jumping when the hardware fader stands elsewhere. With volume 100 and a
// fader first seen at 20, then 90, both are Pending; at 110 the move from 90 passes 100, so the
// fader takes over and sets 110. If the record is then changed elsewhere, applied_ no longer
// matches and the fader must catch up again.
ControlBindings::Result ControlBindings::Fader(Engine::Guard& engine, int control, int value) noexcept
{
    const auto c = static_cast<std::size_t>(control);
    std::int32_t& record = RecordOf(engine, control);
    // Caught up while the record still holds what the fader last wrote; otherwise the
    // fader takes over once it reaches or passes the record's value.
    const bool caught = applied_[c] == record;
    const int last = fader_[c];
    fader_[c] = value;
    // Both directions count, ends included, because a fast move can skip the exact value. The
    // first message after binding has no earlier position and cannot cross.
    const bool crossed
        = last != kUnknown && ((last <= record && record <= value) || (value <= record && record <= last));
    if (!caught && !crossed && value != record) {
        // Forgets the old match, so the record returning to that value by chance does not make the
        // fader count as caught up.
        applied_[c] = kUnknown;
        ++changes_;
        return { Effect::Pending, control };
    }
    applied_[c] = value;
    if (value == record) {
        ++changes_; // caught up: the window stops showing the fader
        // The router reports Pending to the window but not Consumed, so reaching the value is
        // announced once and repeats stay quiet.
        return { caught ? Effect::Consumed : Effect::Pending, control };
    }
    Section& section = SectionFor(engine.Keyboard(), control);
    switch (KindOf(control)) {
    case BindableKind::Volume:
        section.SetVolume(engine.Scheduler(), value);
        break;
    case BindableKind::Reverb:
        section.SetReverb(engine.Scheduler(), value);
        break;
    case BindableKind::Chorus:
        section.SetChorus(engine.Scheduler(), value);
        break;
    default:
        section.transpose = value; // the slider sends nothing either: the next notes move
        break;
    }
    ++changes_;
    return { Effect::Changed, control };
}

ControlBindings::Result ControlBindings::Press(Engine::Guard& engine, int control) noexcept
{
    const BindableKind kind = KindOf(control);
    // Reset and select change no section switch, so they leave before a section is looked up; the
    // router acts on the effect.
    if (kind == BindableKind::Reset)
        return { Effect::Reset, control };
    if (kind == BindableKind::Select)
        return { Effect::Select, control };
    Section& section = SectionFor(engine.Keyboard(), control);
    // Any value other than 1 counts as off and becomes 1.
    const auto toggle = [](std::int32_t& value) { value = value == 1 ? 0 : 1; };
    switch (kind) {
    case BindableKind::On:
        toggle(section.active);
        // The section's settings are sent only when it is switched on, and after active is set.
        if (section.active == 1)
            ApplySection(engine.Scheduler(), section, engine.Configuration()); // as the window's box does
        break;
    case BindableKind::Sustain:
        toggle(section.sustainEnabled);
        break;
    case BindableKind::PitchBend:
        toggle(section.pitchBendEnabled);
        break;
    default:
        toggle(section.controllersThrough);
        break;
    }
    ++changes_;
    return { Effect::Changed, control };
}

// Where a fader stands while it has not caught up, in the record's own units (-36 to +36 for
// transpose). There is none for switches, for a fader not moved since it was bound, or once it
// matches: a fader at 20 against volume 100 gives 20.
std::optional<int> ControlBindings::PendingPosition(const Engine::Guard& engine, int control) const noexcept
{
    if (control < 0 || control >= kBindableCount || !IsContinuous(control))
        return std::nullopt;
    const auto c = static_cast<std::size_t>(control);
    const Section& section = SectionFor(engine.Keyboard(), control);
    const BindableKind kind = KindOf(control);
    const std::int32_t record = kind == BindableKind::Reverb ? section.reverb
        : kind == BindableKind::Chorus                       ? section.chorus
        : kind == BindableKind::Transpose                    ? section.transpose
                                                             : section.volume;
    if (fader_[c] == kUnknown || applied_[c] == record)
        return std::nullopt;
    return fader_[c];
}

} // namespace velkor
