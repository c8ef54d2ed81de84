#include "InputRouter.h"

#include "EditorModel.h"
#include "Engine.h"
#include "OwnerThread.h"

#include <charconv>
#include <mutex>

namespace velkor {
namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControlChange = 0xB0;
constexpr int kProgramChange = 0xC0;
constexpr int kChannelPressure = 0xD0;
constexpr int kPitchBend = 0xE0;
constexpr int kSystem = 0xF0;

constexpr int kBankMsb = 0;
constexpr int kVolume = 7;
constexpr int kBankLsb = 32;
constexpr int kSustain = 64;
constexpr int kReverb = 91;
constexpr int kChorus = 93;
constexpr int kResetAllControllers = 121;

// Formats into a stack buffer; the editor's field copies it into its reserved capacity.
struct NumberText {
    char buffer[32];
    std::size_t size = 0;
    std::string_view View() const noexcept { return { buffer, size }; }
    void Append(int value) noexcept
    {
        const auto result = std::to_chars(buffer + size, buffer + sizeof buffer, value);
        size = static_cast<std::size_t>(result.ptr - buffer);
    }
    void Append(char c) noexcept { buffer[size++] = c; }
};

} // namespace

InputRouter::InputRouter(Engine& engine, EditorModel& editor, OwnerThread& owner)
    : engine_(engine)
    , editor_(editor)
    , owner_(owner)
{
}

void InputRouter::OnMidiInput(ShortMsg msg) noexcept
{
    // The reset that is on its way discards everything that arrives before it is done.
    if (ResetPending()) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Outcome outcome;
    {
        std::lock_guard lock(engine_.Mutex());
        if (ResetPending()) { // requested by a message that held the lock before us
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        outcome = Route(msg);
    }
    // Told after the lock is released, so the owner may take it at once; queued on the
    // other side, so this thread never waits for the owner.
    switch (outcome.after) {
    case After::Redraw:
        owner_.RedrawField(outcome.control);
        break;
    case After::Reset:
        owner_.RequestReset();
        break;
    case After::Nothing:
        break;
    }
}

InputRouter::Outcome InputRouter::Route(ShortMsg msg) noexcept
{
    DelayScheduler& out = engine_.Scheduler();
    if (!out.OutputOpen())
        return {};
    const int status = MsgStatus(msg);
    if (status < 0x80)
        return {}; // not a message: a short message always starts with a status byte
    const int kind = status & 0xF0;
    const int ch = status & 0x0F;
    const int data1 = MsgData1(msg);
    const int data2 = MsgData2(msg);

    if (kind == kSystem) {
        out.SendNow(msg & 0xFFFFFFu);
        return {};
    }
    const int target = kChannelMap[static_cast<std::size_t>(ch)];
    if (target >= 4) {
        // Pass-through: any kind, at once, never delayed.
        out.SendNow((msg & 0xFFFFF0u) | static_cast<ShortMsg>(target));
        return {};
    }
    if (target == 0)
        return MasterKeyboardInput(kind, ch, data1, data2);
    return DirectInput(target - 1, kind, data1, data2);
}

InputRouter::Outcome InputRouter::MasterKeyboardInput(int kind, int ch, int data1, int data2) noexcept
{
    const MasterKeyboard& keyboard = engine_.keyboard;
    DelayScheduler& out = engine_.Scheduler();
    const int layer = ch & 3; // the layer a capture changes
    switch (kind) {
    case kNoteOn:
        if (data2 != 0)
            keyboard.NoteOn(out, data1, data2);
        else
            keyboard.NoteOff(out, data1, 0);
        break;
    case kNoteOff:
        keyboard.NoteOff(out, data1, data2);
        break;
    case kControlChange:
        if (data1 == kSustain) {
            keyboard.Sustain(out, data2);
        } else if (data1 == kVolume) {
            return CaptureVelocity(layer, data2);
        } else if ((data1 == kBankMsb || data1 == kBankLsb) && engine_.config.bankSelect != 0) {
            return CaptureBank(layer, data1, data2);
        } else if (data1 == kResetAllControllers) {
            resetPending_.store(true, std::memory_order_release);
            return { After::Reset, 0 };
        } else {
            keyboard.Controller(out, data1, data2);
        }
        break;
    case kProgramChange:
        return CaptureProgram(layer, data1);
    case kChannelPressure:
        keyboard.ChannelPressure(out, data1);
        break;
    case kPitchBend:
        keyboard.PitchBend(out, data2); // the LSB is not used
        break;
    default:
        break; // polyphonic pressure
    }
    return {};
}

InputRouter::Outcome InputRouter::DirectInput(int section, int kind, int data1, int data2) noexcept
{
    // A direct channel plays its section whether the section is active or not.
    const Section& s = engine_.keyboard.sections[static_cast<std::size_t>(section)];
    DelayScheduler& out = engine_.Scheduler();
    switch (kind) {
    case kNoteOn:
        if (data2 != 0)
            s.NoteOn(out, data1, data2);
        else
            s.NoteOff(out, data1, 0);
        break;
    case kNoteOff:
        s.NoteOff(out, data1, data2);
        break;
    case kControlChange:
        if (data1 == kResetAllControllers) {
            s.Controller(out, data1, data2);
            resetPending_.store(true, std::memory_order_release);
            return { After::Reset, 0 };
        }
        // Volume, sustain, reverb and chorus always pass (the section's stored mix values
        // stay); the rest only with the option.
        if (data1 == kVolume || data1 == kSustain || data1 == kReverb || data1 == kChorus
            || engine_.config.allControllersThrough != 0)
            s.Controller(out, data1, data2);
        break;
    case kChannelPressure:
        s.ChannelPressure(out, data1);
        break;
    case kPitchBend:
        s.PitchBend(out, data2); // not gated by the section's PB switch
        break;
    default:
        break; // program changes and polyphonic pressure
    }
    return {};
}

InputRouter::Outcome InputRouter::CaptureProgram(int layer, int data1) noexcept
{
    const Config& config = engine_.config;
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].program;
    int p = data1 + (config.programFromOne != 0 ? 1 : 0);
    if (config.lastDigitOnly != 0) {
        // Successive program changes type the number digit by digit into the field.
        int old = EditorModel::ReadNumber(editor_.Text(control).substr(0, 3));
        if (old > 99)
            old = 0;
        p = p % 10 + old * 10;
        if (p > 127)
            p %= 100;
    }
    NumberText text;
    text.Append(p);
    editor_.SetText(control, text.View());
    editor_.CommitAndApply(false);
    return { After::Redraw, control };
}

InputRouter::Outcome InputRouter::CaptureBank(int layer, int controller, int value) noexcept
{
    // Starts from the stored bank, not from the field's text.
    const int old = engine_.keyboard.CurrentSection().instrument.layers[static_cast<std::size_t>(layer)].bank;
    const int bank
        = controller == kBankMsb ? (old & ~0xFF) | (value & 0xFF) : (old & ~0xFF00) | ((value & 0xFF) << 8);
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].bank;
    NumberText text;
    text.Append(bank & 0xFF);
    text.Append(',');
    text.Append((bank >> 8) & 0xFF);
    editor_.SetText(control, text.View());
    editor_.CommitAndApply(false);
    return { After::Redraw, control };
}

InputRouter::Outcome InputRouter::CaptureVelocity(int layer, int value) noexcept
{
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].velocity;
    NumberText text;
    text.Append(value);
    editor_.SetText(control, text.View());
    editor_.CommitAndApply(false);
    return { After::Redraw, control };
}

} // namespace velkor
