#include "InputRouter.h"

#include "EditorModel.h"
#include "Engine.h"
#include "MidiBytes.h"
#include "OwnerRequests.h"
#include "SetListPlayer.h"

#include <chrono>
#include <optional>

namespace velkor {
namespace {

using midi::kChannelPressure;
using midi::kControlChange;
using midi::kNoteOff;
using midi::kNoteOn;
using midi::kPitchBend;
using midi::kProgramChange;
using midi::kSystem;

using midi::kBankLsb;
using midi::kBankMsb;
using midi::kChorus;
using midi::kResetAllControllers;
using midi::kReverb;
using midi::kSustain;
using midi::kVolume;

} // namespace

InputRouter::InputRouter(Engine& engine, EditorModel& editor, OwnerRequests& owner)
    : engine_(engine)
    , editor_(editor)
    , owner_(owner)
{
    engine_.SetWaitingInput(this);
}

InputRouter::~InputRouter() { engine_.SetWaitingInput(nullptr); }

void InputRouter::Enqueue(Waiting waiting) noexcept
{
    if (!inbox_.TryPush(waiting))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

void InputRouter::OnMidiInput(ShortMsg msg) noexcept
{
    if (takes_ != nullptr)
        takes_->Input(msg, TakeRecorder::Now());
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    Enqueue({ msg, 0, false, static_cast<std::uint64_t>(now.count()) });
    engine_.Locked([](Engine::Guard&) {}); // plays the inbox
}

void InputRouter::OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept
{
    if (takes_ != nullptr)
        takes_->InputAtFrame(msg, time);
    const Waiting waiting{ msg, time, true, cycles_.load(std::memory_order_relaxed) };
    // One try a cycle; busy, the holder plays the inbox before it lets go, or OnCycle does.
    if (!cycleTried_) {
        cycleTried_ = true;
        if (std::optional<Engine::Guard> engine = engine_.TryLock())
            cycleLock_.emplace(std::move(*engine));
    }
    if (!cycleLock_) {
        Enqueue(waiting);
        deferred_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Now, at this input's frame: straight away when nothing waits before it.
    if (inbox_.Empty() && !ResetPending())
        PlayOne(*cycleLock_, waiting);
    else
        Enqueue(waiting);
    cycleLock_->PlayWaiting();
}

void InputRouter::OnCycle() noexcept
{
    cycles_.store(cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    cycleTried_ = false;
    if (cycleLock_) {
        cycleLock_.reset(); // everything was played at its input
        return;
    }
    if (!inbox_.Empty() && !ResetPending())
        if (std::optional<Engine::Guard> engine = engine_.TryLock())
            engine->PlayWaiting();
}

void InputRouter::OnPcKeyboardInput(ShortMsg msg) noexcept
{
    if (ResetPending())
        return;
    if (takes_ != nullptr)
        takes_->Input(msg, TakeRecorder::Now()); // the take's MIDI IN, as channel 1 input
    engine_.Locked([&](Engine::Guard& engine) { Play(engine, msg, InputSource::PcKeyboard); });
}

void InputRouter::ResetFinished() noexcept
{
    resetPending_.store(false, std::memory_order_release);
    engine_.Locked([](Engine::Guard&) {}); // plays what waited
}

void InputRouter::PlayWaiting(Engine::Guard& engine) noexcept
{
    // Stops at a controller 121: what follows waits for its reset.
    // Each at its own time: played by the holder of the lock or a later cycle, what it
    // schedules is still measured from when it came.
    Waiting waiting;
    while (!ResetPending() && inbox_.TryPop(engine, waiting))
        PlayOne(engine, waiting);
}

void InputRouter::PlayOne(Engine::Guard& engine, const Waiting& waiting) noexcept
{
    if (waiting.timed)
        engine.Scheduler().SetCause(waiting.time);
    // One press per cycle on a real-time port; elsewhere one per 50 ms.
    playing_ = { waiting.when, waiting.timed ? 1u : SetListPlayer::kPressWindowMs };
    Play(engine, waiting.msg, InputSource::MasterKeyboard);
    engine.Scheduler().ClearCause();
}

void InputRouter::Play(Engine::Guard& engine, ShortMsg msg, InputSource source) noexcept
{
    // The owner is only told (flags and a wake-up), so telling it under the lock is safe.
    const Outcome outcome = Route(engine, msg, source);
    switch (outcome.after) {
    case After::Redraw:
        owner_.RedrawField(outcome.control);
        break;
    case After::Reset:
        owner_.RequestReset();
        break;
    case After::SetList:
        owner_.SetListChanged();
        break;
    case After::Select:
        owner_.RedrawEditor();
        owner_.ControlsChanged();
        break;
    case After::Controls:
        owner_.ControlsChanged();
        break;
    case After::Nothing:
        break;
    }
}

InputRouter::Outcome InputRouter::Route(Engine::Guard& engine, ShortMsg msg, InputSource source) noexcept
{
    DelayScheduler& out = engine.Scheduler();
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
    if (setList_ != nullptr && source != InputSource::PcKeyboard) {
        // A switch sends the new state right here, at this input's time, under the lock.
        switch (setList_->OnMidi(engine, status, data1, data2, target == 0, playing_)) {
        case SetListPlayer::Input::NotMine:
            break;
        case SetListPlayer::Input::Consumed:
            return {};
        case SetListPlayer::Input::Stepped:
            if (setList_->LastStep() == SetListPlayer::Step::Unchanged)
                return {};
            // The editor's texts follow now, so that no commit writes the old ones into
            // the new state before the window has redrawn (they keep their capacity).
            editor_.ShowInstrument(engine);
            return { After::SetList, 0 };
        }
    }
    if (controls_ != nullptr && source != InputSource::PcKeyboard)
        if (const std::optional<Outcome> bound = ControlInput(engine, status, data1, data2))
            return *bound;
    if (target >= 4) {
        // Pass-through: any kind, at once, never delayed.
        out.SendNow((msg & 0xFFFFF0u) | static_cast<ShortMsg>(target));
        return {};
    }
    if (target == 0)
        return MasterKeyboardInput(engine, source, kind, ch, data1, data2);
    return DirectInput(engine, target - 1, kind, data1, data2);
}

InputRouter::Outcome InputRouter::MasterKeyboardInput(
    Engine::Guard& engine, InputSource source, int kind, int ch, int data1, int data2) noexcept
{
    const MasterKeyboard& keyboard = engine.Keyboard();
    DelayScheduler& out = engine.Scheduler();
    NoteTracker& notes = engine.Notes();
    const int layer = ch & 3; // the layer a capture changes
    switch (kind) {
    case kNoteOn:
        if (data2 != 0)
            notes.KeyboardNoteOn(out, keyboard, source, ch, data1, data2);
        else
            notes.KeyboardNoteOff(out, keyboard, source, ch, data1, 0);
        break;
    case kNoteOff:
        notes.KeyboardNoteOff(out, keyboard, source, ch, data1, data2);
        break;
    case kControlChange:
        if (data1 == kSustain) {
            notes.KeyboardSustain(out, keyboard, data2);
        } else if (data1 == kVolume) {
            return CaptureVelocity(engine, layer, data2);
        } else if ((data1 == kBankMsb || data1 == kBankLsb) && engine.Configuration().bankSelect != 0) {
            return CaptureBank(engine, layer, data1, data2);
        } else if (data1 == kResetAllControllers) {
            resetPending_.store(true, std::memory_order_release);
            return { After::Reset, 0 };
        } else {
            keyboard.Controller(out, data1, data2);
        }
        break;
    case kProgramChange:
        return CaptureProgram(engine, layer, data1);
    case kChannelPressure:
        keyboard.ChannelPressure(out, data1);
        break;
    case kPitchBend:
        notes.KeyboardPitchBend(out, keyboard, data2); // the LSB is not used
        break;
    default:
        break; // polyphonic pressure
    }
    return {};
}

InputRouter::Outcome InputRouter::DirectInput(
    Engine::Guard& engine, int section, int kind, int data1, int data2) noexcept
{
    // A direct channel plays its section whether the section is active or not.
    const Section& s = engine.Keyboard().sections[static_cast<std::size_t>(section)];
    DelayScheduler& out = engine.Scheduler();
    NoteTracker& notes = engine.Notes();
    switch (kind) {
    case kNoteOn:
        if (data2 != 0)
            notes.DirectNoteOn(out, engine.Keyboard(), section, data1, data2);
        else
            notes.DirectNoteOff(out, engine.Keyboard(), section, data1, 0);
        break;
    case kNoteOff:
        notes.DirectNoteOff(out, engine.Keyboard(), section, data1, data2);
        break;
    case kControlChange:
        if (data1 == kResetAllControllers) {
            s.Controller(out, data1, data2);
            resetPending_.store(true, std::memory_order_release);
            return { After::Reset, 0 };
        }
        // Volume, sustain, reverb and chorus always pass (the section's stored mix values
        // stay); the rest only with the option.
        if (data1 == kSustain)
            notes.DirectSustain(out, engine.Keyboard(), section, data2);
        else if (data1 == kVolume || data1 == kReverb || data1 == kChorus
            || engine.Configuration().allControllersThrough != 0)
            s.Controller(out, data1, data2);
        break;
    case kChannelPressure:
        s.ChannelPressure(out, data1);
        break;
    case kPitchBend:
        notes.DirectPitchBend(out, engine.Keyboard(), section, data2); // not gated by the section's PB switch
        break;
    default:
        break; // program changes and polyphonic pressure
    }
    return {};
}

// The captures store a number in the editor's model and commit it into the record; the
// window makes the field's text from it when it redraws the field.
InputRouter::Outcome InputRouter::CaptureProgram(Engine::Guard& engine, int layer, int data1) noexcept
{
    const Config& config = engine.Configuration();
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].program;
    int p = data1 + (config.programFromOne != 0 ? 1 : 0);
    if (config.lastDigitOnly != 0) {
        // Successive program changes type the number digit by digit into the field.
        int old = editor_.LeadingNumber(control, 3);
        if (old > 99)
            old = 0;
        p = p % 10 + old * 10;
        if (p > 127)
            p %= 100;
    }
    editor_.CaptureNumber(control, p);
    editor_.CommitAndApply(engine, false);
    return { After::Redraw, control };
}

InputRouter::Outcome InputRouter::CaptureBank(
    Engine::Guard& engine, int layer, int controller, int value) noexcept
{
    // Starts from the stored bank, not from the field's text.
    const int old
        = engine.Keyboard().CurrentSection().instrument.layers[static_cast<std::size_t>(layer)].bank;
    const int bank
        = controller == kBankMsb ? (old & ~0xFF) | (value & 0xFF) : (old & ~0xFF00) | ((value & 0xFF) << 8);
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].bank;
    editor_.CaptureBank(control, bank & 0xFF, (bank >> 8) & 0xFF);
    editor_.CommitAndApply(engine, false);
    return { After::Redraw, control };
}

InputRouter::Outcome InputRouter::CaptureVelocity(Engine::Guard& engine, int layer, int value) noexcept
{
    const int control = editor::kLayers[static_cast<std::size_t>(layer)].velocity;
    editor_.CaptureNumber(control, value);
    editor_.CommitAndApply(engine, false);
    return { After::Redraw, control };
}

} // namespace velkor
