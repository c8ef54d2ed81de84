#pragma once

#include "ShortMsg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velkor {

// Receives every short message of an open input, on the port's own thread. A backend
// hands over only well-formed messages: the length its status byte asks for, data bytes
// below 0x80; anything else it drops and reports with OnMalformedInput.
class MidiInputHandler {
public:
    virtual ~MidiInputHandler() = default;
    virtual void OnMidiInput(ShortMsg msg) noexcept = 0;
    // The same from a real-time thread (JACK's process callback), which must never wait.
    // time is the event's time on the port's clock (JACK's frame time): the delayed
    // messages it causes are measured from it, however late the message is played.
    virtual void OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept
    {
        (void)time;
        OnMidiInput(msg);
    }
    // Once per real-time cycle, after its input: a chance to play what had to wait.
    virtual void OnCycle() noexcept { }
    // An event that is no short message was dropped.
    virtual void OnMalformedInput() noexcept { }
};

// Packs the bytes of one event into a short message when they are exactly one: a status
// byte (system exclusive excluded) followed by as many data bytes (each below 0x80) as it
// needs. Single-byte real-time messages pass anywhere. False for anything else.
bool PackShortMessage(const unsigned char* bytes, std::size_t size, ShortMsg& msg) noexcept;

// An open MIDI IN port. Delivery runs from Start() until Close() returns; Close() waits
// for a running callback to finish, so it must never be called with the engine lock held
// or from the input thread itself. The destructor closes.
class MidiIn {
public:
    virtual ~MidiIn() = default;
    virtual void Start() = 0;
    virtual void Close() noexcept = 0; // stop, discard pending input, release
    // Owner thread. False once the port lost its device (the device went away, or the
    // whole MIDI service did); it then delivers nothing and should be closed.
    virtual bool Connected() const noexcept { return true; }
};

// An output with a clock of its own (JACK's frame time) that places each delayed message
// at its exact time instead of the tick that takes it from the wheel. Times are in the
// port's units and wrap around; compare them by their signed difference. Every member may
// be called from any thread under the engine lock, never waits (but ReleaseAll) and never
// allocates.
class TimedOutput {
public:
    // The time a message sent now is caused at: inside the port's real-time callback the
    // time of the input event being played, elsewhere the time of the call.
    virtual std::uint32_t CauseTime() noexcept = 0;
    // A delay in ticks of 10 ms in the port's units.
    virtual std::uint32_t TicksToTime(int ticks) noexcept = 0;
    // How many ticks before its time a message must be handed over with SendAt so that it
    // still leaves at that time; at least 1.
    virtual int LeadTicks() noexcept = 0;
    // Leaves at time, or at once when that has passed. A full queue drops and counts. A
    // cancellable message is dropped instead by a CancelQueued that comes before its time.
    virtual void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept = 0;
    // Every cancellable message that SendAt queued so far never leaves (the state that
    // scheduled it was replaced); the others still leave at their time.
    virtual void CancelQueued() noexcept = 0;
    // Whatever SendAt queued leaves at once (the wheel is being flushed); waits at most a
    // few periods for the port to take it.
    virtual void ReleaseAll() noexcept = 0;

protected:
    TimedOutput() = default;
    ~TimedOutput() = default;
    TimedOutput(const TimedOutput&) = default;
    TimedOutput& operator=(const TimedOutput&) = default;
};

// An open MIDI OUT port. Send may be called from any thread (callers serialise it with
// the engine lock), never allocates and ignores errors. Reset sends sustain off and All
// Notes Off on every channel. The destructor closes.
class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual void Send(ShortMsg msg) noexcept = 0;
    virtual void Reset() noexcept = 0;
    virtual void Close() noexcept = 0;
    // Owner thread. As MidiIn::Connected: sends go nowhere once it is false.
    virtual bool Connected() const noexcept { return true; }
    // The port's clock for delayed messages, or nullptr: they leave with their tick.
    virtual TimedOutput* Timed() noexcept { return nullptr; }
};

// Told that ports or the service itself came or went. Called on a thread of the service
// (never JACK's process thread); it must return at once, never allocate and never call
// back into the service.
class MidiDeviceListener {
public:
    virtual ~MidiDeviceListener() = default;
    virtual void OnDevicesChanged() noexcept = 0;
};

// The platform's MIDI service: ports listed by name in a stable order, numbered from 0.
// The program's own ports are never listed. Opening returns nullptr on failure.
class MidiService {
public:
    virtual ~MidiService() = default;
    virtual int InputCount() const = 0;
    virtual std::string InputName(int index) const = 0;
    virtual int OutputCount() const = 0;
    virtual std::string OutputName(int index) const = 0;
    virtual std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) = 0;
    virtual std::unique_ptr<MidiOut> OpenOutput(int index) = 0;
    // Tells listener (nullptr: no one) whenever ports may have come or gone, until told
    // otherwise. A service that never changes does nothing. Remove the listener before it
    // is destroyed.
    virtual void Watch(MidiDeviceListener* listener) { (void)listener; }
    // Why the last OpenInput or OpenOutput that returned nullptr failed, in words for the
    // user; empty when there is nothing to add to "can't open".
    virtual std::string InputOpenError() const { return {}; }
    virtual std::string OutputOpenError() const { return {}; }
};

} // namespace velkor
