#pragma once

#include "MidiPort.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velkor {

inline constexpr const char* kBuiltInSynthName = "Built-in synthesizer";

struct BuiltInSynthOptions {
    // The SoundFont to load; empty: the first of DefaultSoundFonts() that exists.
    std::filesystem::path soundFont;
    // FluidSynth audio driver, tried first; empty or "jack": the program's JACK client
    // while a JACK server runs. Whichever fails, the platform's others are tried in turn.
    std::string audioDriver;
    // For the file driver: where the rendered audio goes.
    std::filesystem::path audioFile;
};

// The usual places of a General MIDI SoundFont on this platform.
std::vector<std::filesystem::path> DefaultSoundFonts();

class JackMidiService;

// The General MIDI synthesizer as a MIDI OUT port. Its SoundFont loads on a thread of its
// own after the port opened. Until it is ready note-ons are dropped; program, bank,
// controller and pitch-wheel values are kept and take effect once the sounds are there.
// Send never allocates and, while loading, never waits.
class BuiltInSynth : public MidiOut {
public:
    enum class SoundFont { Loading, Ready, Failed };
    virtual SoundFont State() const noexcept = 0;
    // Waits until the SoundFont has loaded or failed, at most timeout; true when ready.
    virtual bool WaitReady(std::chrono::milliseconds timeout) = 0;
    // Where the sound goes: "JACK" (the program's own client) or FluidSynth's driver.
    virtual std::string AudioOutput() const = 0;
};

// Opens the synthesizer and its audio output, and starts loading the SoundFont; nullptr
// when no SoundFont is there or no audio output opens, with the reason in *why. When jack
// is given, its server runs and no other driver is named, the synthesizer renders inside
// the program's JACK client, on ports "synth_left" and "synth_right" connected to the
// system's playback; otherwise through FluidSynth's audio drivers, the named one first.
std::unique_ptr<BuiltInSynth> OpenBuiltInSynth(
    const BuiltInSynthOptions& options, std::string* why = nullptr, JackMidiService* jack = nullptr);

// Another service's ports with the built-in synthesizer as one more output, listed last.
class WithBuiltInSynth final : public MidiService {
public:
    // jack: the JACK backend whose client the synthesizer renders in while its server runs.
    WithBuiltInSynth(MidiService& inner, BuiltInSynthOptions options, JackMidiService* jack = nullptr);
    // Owns the other service.
    WithBuiltInSynth(
        std::unique_ptr<MidiService> inner, BuiltInSynthOptions options, JackMidiService* jack = nullptr);

    int InputCount() const override { return inner_.InputCount(); }
    std::string InputName(int index) const override { return inner_.InputName(index); }
    int OutputCount() const override { return inner_.OutputCount() + 1; }
    std::string OutputName(int index) const override;
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override
    {
        return inner_.OpenInput(index, handler);
    }
    std::unique_ptr<MidiOut> OpenOutput(int index) override;
    void Watch(MidiDeviceListener* listener) override { inner_.Watch(listener); }
    std::string InputOpenError() const override { return inner_.InputOpenError(); }

    // Index of the built-in synthesizer among the outputs.
    int SynthIndex() const { return inner_.OutputCount(); }
    // Why the synthesizer (or the other service's port) failed to open last.
    std::string OutputOpenError() const override;

private:
    std::unique_ptr<MidiService> owned_;
    MidiService& inner_;
    BuiltInSynthOptions options_;
    JackMidiService* jack_;
    std::string synthError_; // of the last open, when it was the synthesizer's
    bool lastWasSynth_ = false;
};

} // namespace velkor
