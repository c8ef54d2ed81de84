#pragma once

namespace velkor {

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

} // namespace velkor
