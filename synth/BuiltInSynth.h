#pragma once

#include "MidiPort.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velkor {

inline constexpr const char* kBuiltInSynthName = "Built-in synthesizer";

struct BuiltInSynthOptions {
    // The SoundFont to load; empty: the first of DefaultSoundFonts() that exists.
    std::filesystem::path soundFont;
    // FluidSynth audio driver; empty: the platform's default, then the others in turn.
    std::string audioDriver;
    // For the file driver: where the rendered audio goes.
    std::filesystem::path audioFile;
};

// The usual places of a General MIDI SoundFont on this platform.
std::vector<std::filesystem::path> DefaultSoundFonts();

// Opens the General MIDI synthesizer; nullptr when no SoundFont or no audio device.
// Its Send reaches the synthesizer at once from any thread, without allocating.
std::unique_ptr<MidiOut> OpenBuiltInSynth(const BuiltInSynthOptions& options);

// Another service's ports with the built-in synthesizer as one more output, listed last.
class WithBuiltInSynth final : public MidiService {
public:
    WithBuiltInSynth(MidiService& inner, BuiltInSynthOptions options);
    // Owns the other service.
    WithBuiltInSynth(std::unique_ptr<MidiService> inner, BuiltInSynthOptions options);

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

    // Index of the built-in synthesizer among the outputs.
    int SynthIndex() const { return inner_.OutputCount(); }

private:
    std::unique_ptr<MidiService> owned_;
    MidiService& inner_;
    BuiltInSynthOptions options_;
};

} // namespace velkor
