#pragma once

#include "MidiDeviceListener.h"
#include "MidiIn.h"
#include "MidiInputHandler.h"
#include "MidiOut.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velkor {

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
    // Messages the outputs lost since start (a full ring or port buffer, a send the
    // platform refused); read from an atomic counter on any thread.
    virtual std::uint64_t DroppedMessages() const noexcept { return 0; }
    // The latest failures met after an open, one line each, for the user; empty when none.
    virtual std::string LastPortError() const { return {}; }
};

} // namespace velkor
