#pragma once

#include "JackAudio.h"
#include "JackSlotState.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace velkor {

class JackClient;

// The JACK client's pair of audio ports ("<name>_left", "<name>_right") that a renderer
// (the built-in synthesizer) fills in every cycle, after the cycle's MIDI input was played.
//
// Threads: the owner thread opens and closes (control lock held); the process cycle
// renders (Render). The ports are registered at the first open and kept for the client's
// life: an unregister races libjack's notification thread walking the client's ports.
class JackAudioPort {
public:
    explicit JackAudioPort(JackClient& client) noexcept
        : client_(client)
    {
    }
    JackAudioPort(const JackAudioPort&) = delete;
    JackAudioPort& operator=(const JackAudioPort&) = delete;

    // One pair at a time; false with the reason in why.
    bool Open(const std::string& name, JackAudioRenderer& renderer, std::string& why);
    // Returns once the renderer is called no more: true. The ports are silent for their
    // last cycles, so the playback ends without a click. False when the process callback
    // did not answer in time: the pair is kept out of use and the failure reported.
    bool Close() noexcept;

    void Render(jack_nframes_t frames) noexcept; // process thread

private:
    using enum JackSlotState;

    // Gives the kept port its name for this open, or registers it at the first open.
    bool Name(jack_port_t*& port, const std::string& name) noexcept;

    JackClient& client_;
    std::atomic<JackSlotState> state_{ kFree }; // kActive: rendered; kClosing: silent
    jack_port_t* left_ = nullptr; // set before the state becomes active, kept after a close
    jack_port_t* right_ = nullptr;
    JackAudioRenderer* renderer_ = nullptr;
    std::atomic<std::uint32_t> phase_{ 0 }; // odd while the process thread renders
};

} // namespace velkor
