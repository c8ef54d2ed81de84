#pragma once

#include "MidiPort.h"
#include "PortCatalog.h"
#include "PortListWatch.h"
#include "RtMidiErrors.h"

#include <cstdint>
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
//
// RtMidi says nothing when a port goes away, so a watched service looks at the port list
// twice a second on a thread of its own (PortListWatch, with RtMidi objects of its own):
// an open port that is no longer listed is no longer Connected, and the listener is told
// of every change of the list.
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
    // RtMidi's reason why the last open of that direction failed; empty when the port was
    // simply gone.
    std::string InputOpenError() const override;
    std::string OutputOpenError() const override;

    void Watch(MidiDeviceListener* listener) override;

    // Messages lost because a send through an open port failed, since start.
    std::uint64_t DroppedMessages() const noexcept override;
    // The latest error RtMidi reported for an open port (a send or an input that failed,
    // a close); empty when there was none.
    std::string LastPortError() const override;

private:
    struct Probe;
    std::vector<std::string> List(bool inputs) const; // mutex_ held: the ports now, as listed
    // The watch thread's look, through RtMidi objects of its own (made on the first look).
    static PortListWatch::Listing LookAtPorts(std::shared_ptr<Probe>& probe);

    mutable std::mutex mutex_;
    mutable std::unique_ptr<Probe> probe_;
    mutable PortCatalog ports_; // mutex_
    mutable std::string lastError_;
    std::string inputError_; // mutex_
    std::string outputError_; // mutex_
    std::unique_ptr<PortListWatch> watch_;
    // Shared with the open ports, which may outlive the service.
    std::shared_ptr<RtMidiErrors> errors_ = std::make_shared<RtMidiErrors>();
};

} // namespace velkor
