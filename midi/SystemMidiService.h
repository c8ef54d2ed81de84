#pragma once

#include "MidiPort.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor {

class JackMidiService;

// The service the program uses: the platform's MIDI system through RtMidi (the ALSA
// sequencer on Linux) first, then the JACK server's ports through the native JACK
// backend, numbered on from the last ALSA port. Names tell the API ("ALSA: ...",
// "JACK: ..."); an API that is not there lists nothing and the rest works on.
class SystemMidiService final : public MidiService {
public:
    SystemMidiService();
    // The given backends, listed in this order (tests pass their own).
    explicit SystemMidiService(std::vector<std::unique_ptr<MidiService>> backends);
    ~SystemMidiService() override;
    SystemMidiService(const SystemMidiService&) = delete;
    SystemMidiService& operator=(const SystemMidiService&) = delete;

    // Counting lists every backend anew; names and opens refer to the latest listing.
    int InputCount() const override;
    std::string InputName(int index) const override;
    int OutputCount() const override;
    std::string OutputName(int index) const override;
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override;
    std::unique_ptr<MidiOut> OpenOutput(int index) override;
    // Every backend tells the listener.
    void Watch(MidiDeviceListener* listener) override;
    // The reason of the backend that the last open of that direction went to.
    std::string InputOpenError() const override;
    std::string OutputOpenError() const override;

    // The JACK backend, for what plays inside its client (the built-in synthesizer);
    // nullptr when the program is built without it.
    JackMidiService* Jack() const noexcept { return jack_; }

    // Messages the outputs dropped: a JACK output's ring or buffer that was full, a send
    // through RtMidi that failed.
    std::uint64_t DroppedMessages() const noexcept override;
    // The latest failures the backends met after an open (RtMidi's errors, a close that
    // JACK did not answer), one line each, for the status strip and the log; empty when
    // there were none.
    std::string LastPortError() const override;

private:
    // The backend that holds port index, and the index within it; nullptr when none.
    MidiService* Find(const std::vector<int>& counts, int& index) const; // mutex_ held
    int ListInputs() const; // mutex_ held
    int ListOutputs() const; // mutex_ held

    std::vector<std::unique_ptr<MidiService>> backends_;
    JackMidiService* jack_ = nullptr; // one of backends_
    mutable std::mutex mutex_;
    mutable std::vector<int> inputCounts_;
    mutable std::vector<int> outputCounts_;
    mutable bool inputsListed_ = false; // an open before any listing lists first
    mutable bool outputsListed_ = false;
    const MidiService* lastInput_ = nullptr; // the backend of the last open, if any
    const MidiService* lastOutput_ = nullptr;
};

} // namespace velkor
