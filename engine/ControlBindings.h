#pragma once

#include "Engine.h"
#include "MidiBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The window's controls that a fader, knob, button or pad of the keyboard can drive.
enum class BindableKind : std::uint8_t {
    Volume,
    Reverb,
    Chorus,
    Transpose,
    On,
    Sustain,
    PitchBend,
    Controllers,
    Select,
    Reset,
};

// A bindable control is a number 0..kBindableCount - 1: nine per section, then Reset.
inline constexpr int kControlsPerSection = 9;
inline constexpr int kBindableCount = 3 * kControlsPerSection + 1;
inline constexpr int kResetControl = kBindableCount - 1;

constexpr int ControlOf(int section, BindableKind kind) noexcept
{
    return kind == BindableKind::Reset ? kResetControl
                                       : section * kControlsPerSection + static_cast<int>(kind);
}
constexpr BindableKind KindOf(int control) noexcept
{
    return control == kResetControl ? BindableKind::Reset
                                    : static_cast<BindableKind>(control % kControlsPerSection);
}
constexpr int SectionOf(int control) noexcept
{
    return control == kResetControl ? -1 : control / kControlsPerSection;
}
// Sliders take a value; the rest toggle or act on a press.
constexpr bool IsContinuous(int control) noexcept
{
    const BindableKind kind = KindOf(control);
    return kind == BindableKind::Volume || kind == BindableKind::Reverb || kind == BindableKind::Chorus
        || kind == BindableKind::Transpose;
}

// "section2.volume", "reset": the names velkor.conf [controls] uses.
std::string ControlName(int control);
std::optional<int> ControlFromName(std::string_view name);

// A controller or a note on one input channel.
struct ControlSource {
    enum class Type : std::uint8_t { Controller, Note };
    Type type = Type::Controller;
    int channel = 0; // 0..15 (shown 1..16)
    int number = 0; // 0..127

    bool operator==(const ControlSource&) const = default;
};

// "cc 1 7", "note 10 36" (channel 1..16): the form velkor.conf keeps; nothing for any other
// text. Blanks around and between the words are allowed.
std::optional<ControlSource> ParseControlSource(std::string_view text);
std::string ControlSourceText(const ControlSource& source);
// "CC 7 on channel 1", "Note 36 on channel 10": how the window names a binding.
std::string DescribeControlSource(const ControlSource& source);

// The bindings from controllers and notes of the MIDI input to the window's controls, the
// control waiting to learn one, and the state that soft takeover and the press rule need.
//
// Every member that is not static takes the engine's guard: the router reads the table on
// the MIDI input thread (JACK's process thread too) and the window changes it. Matching and
// the effects work on fixed arrays and allocate nothing.
class ControlBindings {
public:
    static constexpr int kNone = -1;
    // Controllers 120..127 are channel mode messages, never bound.
    static constexpr int kHighestBindableController = 119;

    enum class Effect : std::uint8_t {
        NotMine, // not bound: play it as usual
        Consumed, // bound, and nothing changed (a release, a fader not caught up, a repeat)
        Changed, // a section's record changed (and what the window's control sends was sent)
        Pending, // consumed: a fader that has not caught up moved (the window shows where)
        Select, // make section SectionOf(control) current (the caller changes the editor)
        Reset, // the Reset button was pressed
        Learned, // the learning control is now bound to this message
        Refused, // the learning control cannot take this controller: the set list holds it
    };
    struct Result {
        Effect effect = Effect::NotMine;
        int control = kNone;
    };

    ControlBindings();

    // Binds control to source; the source's earlier control and the control's earlier
    // source are let go.
    void Bind(Engine::Guard& engine, int control, ControlSource source) noexcept;
    void Forget(Engine::Guard& engine, int control) noexcept;
    void ForgetAll(Engine::Guard& engine) noexcept;
    std::optional<ControlSource> BindingOf(const Engine::Guard& engine, int control) const noexcept;
    // The control bound to source, or kNone.
    int ControlAt(const Engine::Guard& engine, ControlSource source) const noexcept;
    bool Any(const Engine::Guard& engine) const noexcept;

    // The next controller (for a switch or Reset also a note-on) on any channel is bound
    // to control; kNone cancels.
    void Learn(Engine::Guard& engine, int control) noexcept;
    int Learning(const Engine::Guard& engine) const noexcept;
    // The controller that the last Refused result was about.
    int RefusedController(const Engine::Guard& engine) const noexcept;

    // A message from the MIDI input before its usual handling. nextController and
    // previousController are the set list's (0..127, or negative for none): they are not
    // learnt. Changed sends under the caller's lock, at the message's time.
    Result OnMidi(Engine::Guard& engine, int status, int data1, int data2, int nextController,
        int previousController) noexcept;

    // Where the fader of a continuous control is, in the control's own units, while it
    // has not caught up with the record; nothing once it has (or before it moved).
    std::optional<int> PendingPosition(const Engine::Guard& engine, int control) const noexcept;

    // Counts the changes a window should show (learnt, bound, a record changed).
    std::uint32_t Changes() const noexcept { return changes_; }

    // 0..127 (or a 14-bit value 0..16383) over the transposition slider's -36..36.
    static int TransposeFor(int value, int fullScale) noexcept;
    static constexpr int kTransposeRange = 36;

private:
    static constexpr std::uint8_t kUnbound = 0xFF;
    static constexpr int kUnknown = -1000;
    using Table = std::array<std::array<std::uint8_t, midi::kControllerCount>, midi::kChannelCount>;

    Table& TableOf(ControlSource::Type type) noexcept
    {
        return type == ControlSource::Type::Note ? byNote_ : byController_;
    }
    Result Learnt(Engine::Guard& engine, int status, int data1, int data2, int next, int previous) noexcept;
    Result Fader(Engine::Guard& engine, int control, int value) noexcept;
    Result Press(Engine::Guard& engine, int control) noexcept;
    static int& RecordOf(Engine::Guard& engine, int control) noexcept;

    Table byController_{};
    Table byNote_{};
    std::array<std::optional<ControlSource>, kBindableCount> sources_{};
    // Soft takeover: the value the fader last wrote into the record (kUnknown when it has
    // not, or lost the record since), and where the fader was last, in control units.
    std::array<int, kBindableCount> applied_{};
    std::array<int, kBindableCount> fader_{};
    // The last value of every controller per input channel (the press rule), and the last
    // 7-bit value of controllers 0..31 (the high half of a 14-bit pair).
    Table lastValue_{};
    std::array<std::array<std::uint8_t, 32>, midi::kChannelCount> high_{};
    int learning_ = kNone;
    int refused_ = kNone;
    std::uint32_t changes_ = 0;
};

} // namespace velkor
