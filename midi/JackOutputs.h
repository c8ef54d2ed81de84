#pragma once

#include "JackSendQueue.h"
#include "JackSlotState.h"
#include "ShortMsg.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velkor {

class JackClient;

// The JACK client's output slots: each open MIDI OUT device is a port "out_<n>" of the
// client connected to the chosen destination, with its hand-off (JackSendQueue) for what
// other threads send, straight or at a frame time.
//
// Threads: the owner thread opens and closes (control lock held). Sends come from any
// thread, the process thread included, and never allocate nor lock: Send and SendAt never
// wait (a full ring or queue drops the message and counts it); SendWaiting and ReleaseAll
// wait for the process cycle a bounded time, never on the process thread. The process
// cycle writes the slots out (Write, WriteTimed).
class JackOutputs {
public:
    static constexpr int kMaxPorts = 16; // per client

    struct Slot {
        std::atomic<JackSlotState> state{ JackSlotState::kFree };
        jack_port_t* port = nullptr;
        std::unique_ptr<JackSendQueue> queue; // allocated at the first open, kept for the client's life
        std::uint32_t generation = 0;
        // Process thread only: this cycle's buffer while the slot is active.
        void* cycleBuffer = nullptr;
        std::uint32_t cycleGeneration = 0;
        jack_nframes_t timedFrame = 0; // the last frame a timed message took in this cycle
    };

    JackOutputs(JackClient& client, std::size_t ringCapacity) noexcept
        : client_(client)
        , ringCapacity_(ringCapacity)
    {
    }
    JackOutputs(const JackOutputs&) = delete;
    JackOutputs& operator=(const JackOutputs&) = delete;

    // Owner thread. Returns the slot or -1; generation tells this opening of the slot apart.
    int Open(const std::string& destination, std::uint32_t& generation);
    // What was sent leaves first (for a few periods at most), then the port is
    // disconnected: true. False when the process callback did not answer in time: the
    // slot is kept out of use and the failure reported.
    bool Close(int slot) noexcept;
    bool Connected(int slot) noexcept;

    // From inside the process callback the message goes into this cycle at the frame of
    // the input event being handled; from elsewhere into the ring.
    void Send(int slot, std::uint32_t generation, ShortMsg msg) noexcept; // JackClient.h
    void SendQueued(int slot, ShortMsg msg) noexcept; // Send from outside the cycle
    // count Sends in order (JackClient.h).
    void SendAll(int slot, std::uint32_t generation, const ShortMsg* msgs, int count) noexcept;
    // Like Send, but waits a little for ring space; false when the message was dropped.
    bool SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept;
    // Delayed messages at their exact frame (JackTimedQueue).
    void SendAt(
        int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time, bool cancellable) noexcept;
    void CancelQueued(int slot, std::uint32_t generation) noexcept;
    // False when the process cycle did not let it go in time.
    bool ReleaseAll(int slot, std::uint32_t generation) noexcept;

    // Process thread.
    void BeginCycle() noexcept;
    // Clears every registered buffer and writes what other threads sent since the last
    // cycle at frame 0 (the outputs phase). True when it took anything from a ring or let
    // a flush go: a sender waiting for room or for the flush may go on.
    bool Write(jack_nframes_t frames) noexcept;
    void WriteTimed(jack_nframes_t upTo) noexcept; // what is due up to this frame
    void EndCycle() noexcept;

private:
    using enum JackSlotState;

    static void Bytes(ShortMsg msg, jack_midi_data_t (&bytes)[3]) noexcept
    {
        bytes[0] = static_cast<jack_midi_data_t>(MsgStatus(msg));
        bytes[1] = static_cast<jack_midi_data_t>(MsgData1(msg));
        bytes[2] = static_cast<jack_midi_data_t>(MsgData2(msg));
    }
    // Into this cycle's buffer at the frame of the input event being handled.
    void WriteNow(void* buffer, jack_nframes_t frame, ShortMsg msg) noexcept;
    bool DrainRing(Slot& s, void* buffer) noexcept; // true when it took anything
    bool TakeTimed(Slot& s) noexcept; // true when it let a flush go

    JackClient& client_;
    const std::size_t ringCapacity_;
    std::array<Slot, kMaxPorts> slots_{};
    std::atomic<std::uint32_t> phase_{ 0 }; // odd while the process thread writes the outputs
    // Process thread only: the outputs whose timed queue may hold a message (a bit a slot).
    std::uint32_t timedOutputs_ = 0;
    // Outputs that SendAt queued for since the process thread last looked, from any thread.
    std::atomic<std::uint32_t> timedQueued_{ 0 };
};

} // namespace velkor
