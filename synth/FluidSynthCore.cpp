/*
 * Owns FluidSynth's settings, synthesizer and audio driver, loads the SoundFont on a separate
 * thread and feeds the synthesizer MIDI messages. Create comes first, then StartLoading; the
 * loader ends by moving state_ to Ready or Failed. Play goes by that state: while loading, Keep
 * stores the latest channel values in kept_, and once ready ApplyKept sends them before the next
 * message goes to Apply. Render makes the same flush where the caller pulls the audio itself.
 */
#include "FluidSynthCore.h"

#include "MidiBytes.h"
#include "Utf8Path.h"

#include <fluidsynth.h>

#include <utility>

namespace velkor {

FluidSynthCore::~FluidSynthCore()
{
    // The loader uses synth_ and may call Free itself, so it must have ended before Free runs
    // here.
    if (loader_.joinable())
        loader_.join(); // a load cannot be cut short
    Free();
}

bool FluidSynthCore::Create(double sampleRate, const std::filesystem::path& audioFile, std::string& why)
{
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) {
        why = "FluidSynth could not start.";
        return false;
    }
    // Set before new_fluid_synth, which reads it; 0 leaves FluidSynth's own rate.
    if (sampleRate > 0)
        fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
    if (!audioFile.empty()) {
        fluid_settings_setstr(settings_, "audio.file.name", Utf8FromPath(audioFile).c_str());
        fluid_settings_setstr(settings_, "audio.file.type", "wav");
    }
    // FluidSynth's own JACK driver, where it is the one used, is heard at once.
    fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) {
        why = "FluidSynth could not start.";
        Free();
        return false;
    }
    for (Kept& k : kept_)
        k.controller.fill(kNone);
    return true;
}

void FluidSynthCore::StartLoading(const std::filesystem::path& soundFont)
{
    // Call once: assigning to a thread that is still joinable ends the program. The lambda holds
    // its own copy of the file name, so the caller's soundFont need not outlive the call.
    loader_ = std::thread([this, file = Utf8FromPath(soundFont)] {
        const bool loaded = fluid_synth_sfload(synth_, file.c_str(), 1) != FLUID_FAILED;
        if (!loaded)
            Free(); // nothing will ever play: give the memory back now
        {
            // state_ changes under the mutex so that WaitReady cannot miss the notification
            // between testing the state and going to sleep.
            std::lock_guard lock(loadMutex_);
            state_.store(loaded ? State::Ready : State::Failed, std::memory_order_release);
        }
        loadDone_.notify_all();
    });
}

// Returns at once when loading is over. A timeout and a failed load both give false; Loaded()
// tells them apart.
bool FluidSynthCore::WaitReady(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(loadMutex_);
    loadDone_.wait_for(lock, timeout, [this] { return Loaded() != State::Loading; });
    return Loaded() == State::Ready;
}

void FluidSynthCore::Free() noexcept
{
    // Audio stops first, so nothing renders from a synthesizer being freed.
    if (driver_ != nullptr)
        delete_fluid_audio_driver(driver_);
    if (synth_ != nullptr)
        delete_fluid_synth(synth_);
    if (settings_ != nullptr)
        delete_fluid_settings(settings_);
    // Cleared so that the destructor's call after a failed load frees nothing twice.
    driver_ = nullptr;
    synth_ = nullptr;
    settings_ = nullptr;
}

void FluidSynthCore::Play(ShortMsg msg) noexcept
{
    switch (Loaded()) {
    case State::Failed:
        return;
    case State::Loading:
        Keep(msg);
        return;
    case State::Ready:
        // The kept program and controllers must be in force before this message, which may be a
        // note.
        if (keptAny_)
            ApplyKept();
        Apply(msg);
        return;
    }
}

// Call only once the state is Ready: synth_ is used without a test, and a failed load leaves it
// null.
void FluidSynthCore::Render(int frames, float* left, float* right) noexcept
{
    if (keptAny_)
        ApplyKept();
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

void FluidSynthCore::Apply(ShortMsg msg) noexcept
{
    const int status = MsgStatus(msg);
    const int ch = midi::ChannelOf(status);
    const int d1 = MsgData1(msg) & midi::kDataMask;
    const int d2 = MsgData2(msg) & midi::kDataMask;
    switch (midi::KindOf(status)) {
    case midi::kNoteOff:
        fluid_synth_noteoff(synth_, ch, d1);
        break;
    case midi::kNoteOn:
        // In MIDI a note-on with velocity 0 is a note-off.
        if (d2 == 0)
            fluid_synth_noteoff(synth_, ch, d1);
        else
            fluid_synth_noteon(synth_, ch, d1, d2);
        break;
    case midi::kPolyPressure:
        fluid_synth_key_pressure(synth_, ch, d1, d2);
        break;
    case midi::kControlChange:
        fluid_synth_cc(synth_, ch, d1, d2);
        break;
    case midi::kProgramChange:
        fluid_synth_program_change(synth_, ch, d1);
        break;
    case midi::kChannelPressure:
        fluid_synth_channel_pressure(synth_, ch, d1);
        break;
    case midi::kPitchBend:
        // d1 holds the low seven bits: d1 0 and d2 64 give 8192, the centre.
        fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7));
        break;
    default:
        break; // system messages mean nothing to the synthesizer
    }
}

void FluidSynthCore::Keep(ShortMsg msg) noexcept
{
    const int status = MsgStatus(msg);
    Kept& k = kept_[static_cast<std::size_t>(midi::ChannelOf(status))];
    const int d1 = MsgData1(msg) & midi::kDataMask;
    const int d2 = MsgData2(msg) & midi::kDataMask;
    switch (midi::KindOf(status)) {
    case midi::kControlChange:
        if (d1 == midi::kResetAllControllers) { // nothing kept before stands
            k.controller.fill(kNone);
            k.bend = kNone;
        }
        if (d1 == midi::kAllSoundOff || d1 == midi::kAllNotesOff)
            return; // nothing sounds yet
        // A later value replaces an earlier one: volume 100 and then 90 leaves only 90.
        k.controller[static_cast<std::size_t>(d1)] = d2;
        break;
    case midi::kProgramChange:
        k.program = d1;
        break;
    case midi::kPitchBend:
        k.bend = d1 | (d2 << 7);
        break;
    default:
        return; // notes and pressure before the sounds are there are dropped
    }
    keptAny_ = true;
}

// std::exchange empties each slot as it is sent, so the last controller loop skips what went out
// earlier and a second call repeats nothing.
void FluidSynthCore::ApplyKept() noexcept
{
    keptAny_ = false;
    for (int ch = 0; ch < midi::kChannelCount; ++ch) {
        Kept& k = kept_[static_cast<std::size_t>(ch)];
        // Bank before program, parameter numbers before data entry, then the rest.
        for (int c : { midi::kBankMsb, midi::kBankLsb })
            if (const int v = std::exchange(k.controller[static_cast<std::size_t>(c)], kNone); v != kNone)
                fluid_synth_cc(synth_, ch, c, v);
        if (const int p = std::exchange(k.program, kNone); p != kNone)
            fluid_synth_program_change(synth_, ch, p);
        // In plain number order, data entry (6) would go out before the RPN numbers (100 and 101)
        // and reach the wrong parameter.
        for (int c : { midi::kNrpnMsb, midi::kNrpnLsb, midi::kRpnMsb, midi::kRpnLsb })
            if (const int v = std::exchange(k.controller[static_cast<std::size_t>(c)], kNone); v != kNone)
                fluid_synth_cc(synth_, ch, c, v);
        for (int c = 0; c < midi::kControllerCount; ++c)
            if (const int v = std::exchange(k.controller[static_cast<std::size_t>(c)], kNone); v != kNone)
                fluid_synth_cc(synth_, ch, c, v);
        if (const int b = std::exchange(k.bend, kNone); b != kNone)
            fluid_synth_pitch_bend(synth_, ch, b);
    }
}

} // namespace velkor
