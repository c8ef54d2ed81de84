#pragma once

#include "MidiPort.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor {

// The platform's own MIDI system through RtMidi: the ALSA sequencer on Linux, WinMM on
// Windows, CoreMIDI on macOS. Ports are named "<API>: <client>:<port>" ("ALSA: Midi
// Through:Midi Through Port-0") without the sequencer address, which changes between runs;
// the program's own ports (client "velkor") are never listed.
//
// System exclusive input is ignored, timing clock and active sensing are passed on. Each
// open port is an RtMidi object of its own; RtMidi delivers input on its own thread.
//
// Where the API is missing (no /dev/snd/seq, RtMidi built without it) nothing is listed,
// nothing opens, and nothing throws.
class RtMidiService final : public MidiService {
public:
    RtMidiService();
    ~RtMidiService() override;
    RtMidiService(const RtMidiService&) = delete;
    RtMidiService& operator=(const RtMidiService&) = delete;

    // Counting lists the ports anew; names and opens refer to the latest listing.
    int InputCount() const override;
    std::string InputName(int index) const override;
    int OutputCount() const override;
    std::string OutputName(int index) const override;
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override;
    std::unique_ptr<MidiOut> OpenOutput(int index) override;

    // "ALSA", "WinMM" or "CoreMIDI": the prefix of the names.
    static const char* ApiName() noexcept;
    // Whether the API answered at the latest listing.
    bool Available() const;
    // The reason the API did not answer, for a device of it that was chosen and failed.
    std::string LastError() const;

private:
    struct Probe;
    void List(bool inputs) const; // mutex_ held

    mutable std::mutex mutex_;
    mutable std::unique_ptr<Probe> probe_;
    mutable std::vector<std::string> inputs_; // names without the API prefix, as listed
    mutable std::vector<std::string> outputs_;
    mutable std::string lastError_;
};

} // namespace velkor
