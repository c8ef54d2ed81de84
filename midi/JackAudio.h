#pragma once

#include <chrono>
#include <cstdint>

namespace velkor {

// Audio made inside the process callback of the program's JACK client, such as the
// built-in synthesizer's. Render runs once a cycle, after every MIDI input event of the
// cycle was played, so what those events sent can be heard in the same cycle.
class JackAudioRenderer {
public:
    // Process thread; never allocates, locks nor waits. cycleStart is the frame time of
    // frame 0 of this cycle; left and right hold frames samples each.
    virtual void Render(
        std::uint32_t cycleStart, std::uint32_t frames, float* left, float* right) noexcept = 0;

protected:
    JackAudioRenderer() = default;
    ~JackAudioRenderer() = default;
    JackAudioRenderer(const JackAudioRenderer&) = default;
    JackAudioRenderer& operator=(const JackAudioRenderer&) = default;
};

// Two audio output ports of the program's client ("<name>_left", "<name>_right"),
// connected to the system's playback ports, filled by a renderer; and the client's clock,
// for the renderer's MIDI side. Every member may be called from any thread.
class JackAudioOutput {
public:
    virtual ~JackAudioOutput() = default; // closes
    // Inside the process callback: the frame within this cycle of the input event being
    // played (0 outside the input loop); -1 on any other thread.
    virtual int FrameInCycle() const noexcept = 0;
    // The frame time a message sent now is caused at (see TimedOutput::CauseTime).
    virtual std::uint32_t CauseTime() const noexcept = 0;
    virtual std::uint32_t SampleRate() const noexcept = 0; // frames per second
    // Ticks of 10 ms before its time that a delayed message must be handed over.
    virtual int LeadTicks() const noexcept = 0;
    // Any thread but the process thread: returns once a process cycle that began after
    // the call has ended; false when none did by the deadline (or the server went away).
    virtual bool AwaitCycle(std::chrono::steady_clock::time_point deadline) noexcept = 0;
    // The deadline of a reset or a flush that waits for the process cycle (a second at most).
    virtual std::chrono::steady_clock::time_point HandOffDeadline() const noexcept = 0;
    // Once this returns true, Render is not called again. False when the process callback
    // did not answer within a second (a server that stopped calling back): the ports are
    // kept out of use and Render is not called again either, unless the process thread
    // is held inside it.
    virtual bool Close() noexcept = 0;
};

} // namespace velkor
