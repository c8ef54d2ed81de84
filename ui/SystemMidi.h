#pragma once

#include <MidiPort.h>

#include <memory>

namespace velkor {

// The MIDI service of this platform (ALSA sequencer and JACK on Linux). An API that is
// not there lists no ports; the program runs on with the rest.
std::unique_ptr<MidiService> CreateSystemMidiService();

} // namespace velkor
