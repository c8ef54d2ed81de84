#pragma once

#include <MidiPort.h>

#include <memory>

namespace velkor {

struct BuiltInSynthOptions;

// The MIDI service of this platform (ALSA sequencer and JACK on Linux) with the built-in
// synthesizer, when the program is built with it, as the last MIDI OUT device. An API that
// is not there lists no ports; the program runs on with the rest.
std::unique_ptr<MidiService> CreateSystemMidiService();

#ifdef VELKOR_HAVE_FLUIDSYNTH
// The SoundFont and audio driver a user may name in the program's settings file.
BuiltInSynthOptions SynthOptionsFromSettings();
#endif

} // namespace velkor
