#pragma once

namespace velkor {

// Told that ports or the service itself came or went. Called on a thread of the service
// (never JACK's process thread); it must return at once, never allocate and never call
// back into the service.
class MidiDeviceListener {
public:
    virtual ~MidiDeviceListener() = default;
    virtual void OnDevicesChanged() noexcept = 0;
};

} // namespace velkor
